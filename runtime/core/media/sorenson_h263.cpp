/*
 * Decodes block-based video into two bordered frames, one being written and one serving as
 * reference. decode reads the picture header, then builds each macroblock in work_ from
 * motion-compensated prediction, coefficients or both. A finished picture gets its edges extended
 * and, unless disposable, is swapped into reference_ for the next inter picture. The running
 * quantiser and the motion vectors carry over between the macroblocks of a picture, so these must
 * be decoded in raster order. Pictures must arrive in order as well, beginning with an intra
 * picture.
 */
#include "media/sorenson_h263.h"

#include <cstring>

#include "base/bit_reader.h"
#include "media/block_frame.h"
#include "media/idct.h"
#include "media/vlc.h"

namespace brelvin::media {
namespace {

// Motion vectors reach 16.5 pixels beyond a macroblock that itself may lie
// up to 15 pixels past the visible edge.
constexpr int kLumaBorder = 48;
// Custom sizes can be coded in 16 bits, up to 65535; this limit rejects such headers before any
// frame is allocated.
constexpr int kMaxDimension = 4096;
// One past the last kRunLevel index, so it has to be tested before that table is read.
constexpr int kEscape = 102;
// The highest real code is 4 * 4 + 3 = 19, so 20 cannot be mistaken for a macroblock type.
constexpr int kStuffing = 20;
// Differences stay within -32..32, so this value can only signal a failed read.
constexpr int kBadVector = 1000;

enum PictureType { kIntra = 0, kInter = 1, kDisposable = 2 };
// These equal mcbpc >> 2: a code value of 14 gives type 3, intra, with chroma bits 14 & 3 = 2.
enum MacroblockType { kMbInter = 0, kMbInterQ = 1, kMbInter4v = 2, kMbIntra = 3, kMbIntraQ = 4 };

// MCBPC values are macroblock type * 4 + CBPC; 20 is stuffing.
const VlcCode kIntraMcbpc[] = {
    {0b1, 1, 12}, {0b001, 3, 13}, {0b010, 3, 14}, {0b011, 3, 15}, {0b0001, 4, 16},
    {0b000001, 6, 17}, {0b000010, 6, 18}, {0b000011, 6, 19}, {0b000000001, 9, kStuffing},
};
const VlcCode kInterMcbpc[] = {
    {0b1, 1, 0}, {0b0011, 4, 1}, {0b0010, 4, 2}, {0b000101, 6, 3},
    {0b011, 3, 4}, {0b0000111, 7, 5}, {0b0000110, 7, 6}, {0b000000101, 9, 7},
    {0b010, 3, 8}, {0b0000101, 7, 9}, {0b0000100, 7, 10}, {0b00000101, 8, 11},
    {0b00011, 5, 12}, {0b00000100, 8, 13}, {0b00000011, 8, 14}, {0b0000011, 7, 15},
    {0b000100, 6, 16}, {0b000000100, 9, 17}, {0b000000011, 9, 18}, {0b000000010, 9, 19},
    {0b000000001, 9, kStuffing},
};
// Values are the intra CBPY; inter macroblocks use 15 minus it.
const VlcCode kCbpy[] = {
    {0b0011, 4, 0}, {0b00101, 5, 1}, {0b00100, 5, 2}, {0b1001, 4, 3}, {0b00011, 5, 4}, {0b0111, 4, 5},
    {0b000010, 6, 6}, {0b1011, 4, 7}, {0b00010, 5, 8}, {0b000011, 6, 9}, {0b0101, 4, 10}, {0b1010, 4, 11},
    {0b0100, 4, 12}, {0b1000, 4, 13}, {0b0110, 4, 14}, {0b11, 2, 15},
};
// Magnitudes of motion vector differences in half pixels; a sign bit follows
// every non-zero one.
const VlcCode kMvdMagnitude[] = {
    {0b1, 1, 0}, {0b01, 2, 1}, {0b001, 3, 2}, {0b0001, 4, 3}, {0b000011, 6, 4}, {0b0000101, 7, 5},
    {0b0000100, 7, 6}, {0b0000011, 7, 7}, {0b000001011, 9, 8}, {0b000001010, 9, 9}, {0b000001001, 9, 10},
    {0b0000010001, 10, 11}, {0b0000010000, 10, 12}, {0b0000001111, 10, 13}, {0b0000001110, 10, 14},
    {0b0000001101, 10, 15}, {0b0000001100, 10, 16}, {0b0000001011, 10, 17}, {0b0000001010, 10, 18},
    {0b0000001001, 10, 19}, {0b0000001000, 10, 20}, {0b0000000111, 10, 21}, {0b0000000110, 10, 22},
    {0b0000000101, 10, 23}, {0b0000000100, 10, 24}, {0b00000000111, 11, 25}, {0b00000000110, 11, 26},
    {0b00000000101, 11, 27}, {0b00000000100, 11, 28}, {0b00000000011, 11, 29}, {0b00000000010, 11, 30},
    {0b000000000011, 12, 31}, {0b000000000010, 12, 32},
};
// Transform coefficients (sign bit follows), indexed into kRunLevel.
const VlcCode kTcoef[] = {
    {0b10, 2, 0},
    {0b1111, 4, 1},
    {0b010101, 6, 2},
    {0b0010111, 7, 3},
    {0b00011111, 8, 4},
    {0b000100101, 9, 5},
    {0b000100100, 9, 6},
    {0b0000100001, 10, 7},
    {0b0000100000, 10, 8},
    {0b00000000111, 11, 9},
    {0b00000000110, 11, 10},
    {0b00000100000, 11, 11},
    {0b110, 3, 12},
    {0b010100, 6, 13},
    {0b00011110, 8, 14},
    {0b0000001111, 10, 15},
    {0b00000100001, 11, 16},
    {0b000001010000, 12, 17},
    {0b1110, 4, 18},
    {0b00011101, 8, 19},
    {0b0000001110, 10, 20},
    {0b000001010001, 12, 21},
    {0b01101, 5, 22},
    {0b000100011, 9, 23},
    {0b0000001101, 10, 24},
    {0b01100, 5, 25},
    {0b000100010, 9, 26},
    {0b000001010010, 12, 27},
    {0b01011, 5, 28},
    {0b0000001100, 10, 29},
    {0b000001010011, 12, 30},
    {0b010011, 6, 31},
    {0b0000001011, 10, 32},
    {0b000001010100, 12, 33},
    {0b010010, 6, 34},
    {0b0000001010, 10, 35},
    {0b010001, 6, 36},
    {0b0000001001, 10, 37},
    {0b010000, 6, 38},
    {0b0000001000, 10, 39},
    {0b0010110, 7, 40},
    {0b000001010101, 12, 41},
    {0b0010101, 7, 42},
    {0b0010100, 7, 43},
    {0b00011100, 8, 44},
    {0b00011011, 8, 45},
    {0b000100001, 9, 46},
    {0b000100000, 9, 47},
    {0b000011111, 9, 48},
    {0b000011110, 9, 49},
    {0b000011101, 9, 50},
    {0b000011100, 9, 51},
    {0b000011011, 9, 52},
    {0b000011010, 9, 53},
    {0b00000100010, 11, 54},
    {0b00000100011, 11, 55},
    {0b000001010110, 12, 56},
    {0b000001010111, 12, 57},
    {0b0111, 4, 58},
    {0b000011001, 9, 59},
    {0b00000000101, 11, 60},
    {0b001111, 6, 61},
    {0b00000000100, 11, 62},
    {0b001110, 6, 63},
    {0b001101, 6, 64},
    {0b001100, 6, 65},
    {0b0010011, 7, 66},
    {0b0010010, 7, 67},
    {0b0010001, 7, 68},
    {0b0010000, 7, 69},
    {0b00011010, 8, 70},
    {0b00011001, 8, 71},
    {0b00011000, 8, 72},
    {0b00010111, 8, 73},
    {0b00010110, 8, 74},
    {0b00010101, 8, 75},
    {0b00010100, 8, 76},
    {0b00010011, 8, 77},
    {0b000011000, 9, 78},
    {0b000010111, 9, 79},
    {0b000010110, 9, 80},
    {0b000010101, 9, 81},
    {0b000010100, 9, 82},
    {0b000010011, 9, 83},
    {0b000010010, 9, 84},
    {0b000010001, 9, 85},
    {0b0000000111, 10, 86},
    {0b0000000110, 10, 87},
    {0b0000000101, 10, 88},
    {0b0000000100, 10, 89},
    {0b00000100100, 11, 90},
    {0b00000100101, 11, 91},
    {0b00000100110, 11, 92},
    {0b00000100111, 11, 93},
    {0b000001011000, 12, 94},
    {0b000001011001, 12, 95},
    {0b000001011010, 12, 96},
    {0b000001011011, 12, 97},
    {0b000001011100, 12, 98},
    {0b000001011101, 12, 99},
    {0b000001011110, 12, 100},
    {0b000001011111, 12, 101},
    {0b0000011, 7, kEscape},
};
// run is the number of zero coefficients skipped before this one, level its magnitude without
// sign, and last marks the end of the block.
struct RunLevel {
  uint8_t last, run, level;
};
// The position here is the value stored in kTcoef, so the two tables must be changed together.
// Entries 0 to 57 continue a block, while those from 58 on end it.
const RunLevel kRunLevel[102] = {{0,0,1}, {0,0,2}, {0,0,3}, {0,0,4}, {0,0,5}, {0,0,6}, {0,0,7}, {0,0,8}, {0,0,9}, {0,0,10}, {0,0,11}, {0,0,12}, {0,1,1}, {0,1,2}, {0,1,3}, {0,1,4}, {0,1,5}, {0,1,6}, {0,2,1}, {0,2,2}, {0,2,3}, {0,2,4}, {0,3,1}, {0,3,2}, {0,3,3}, {0,4,1}, {0,4,2}, {0,4,3}, {0,5,1}, {0,5,2}, {0,5,3}, {0,6,1}, {0,6,2}, {0,6,3}, {0,7,1}, {0,7,2}, {0,8,1}, {0,8,2}, {0,9,1}, {0,9,2}, {0,10,1}, {0,10,2}, {0,11,1}, {0,12,1}, {0,13,1}, {0,14,1}, {0,15,1}, {0,16,1}, {0,17,1}, {0,18,1}, {0,19,1}, {0,20,1}, {0,21,1}, {0,22,1}, {0,23,1}, {0,24,1}, {0,25,1}, {0,26,1}, {1,0,1}, {1,0,2}, {1,0,3}, {1,1,1}, {1,1,2}, {1,2,1}, {1,3,1}, {1,4,1}, {1,5,1}, {1,6,1}, {1,7,1}, {1,8,1}, {1,9,1}, {1,10,1}, {1,11,1}, {1,12,1}, {1,13,1}, {1,14,1}, {1,15,1}, {1,16,1}, {1,17,1}, {1,18,1}, {1,19,1}, {1,20,1}, {1,21,1}, {1,22,1}, {1,23,1}, {1,24,1}, {1,25,1}, {1,26,1}, {1,27,1}, {1,28,1}, {1,29,1}, {1,30,1}, {1,31,1}, {1,32,1}, {1,33,1}, {1,34,1}, {1,35,1}, {1,36,1}, {1,37,1}, {1,38,1}, {1,39,1}, {1,40,1}};

// Maps scan position to row-major index: position 2 is index 8, the first coefficient of the
// second row.
const uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

#define TABLE(name) VlcTable(name, sizeof(name) / sizeof(name[0]))
// Each table is built on first use and then shared by all decoders; initialisation of a local
// static is thread-safe in C++.
const VlcTable& intra_mcbpc() { static const VlcTable t = TABLE(kIntraMcbpc); return t; }
const VlcTable& inter_mcbpc() { static const VlcTable t = TABLE(kInterMcbpc); return t; }
const VlcTable& cbpy_table() { static const VlcTable t = TABLE(kCbpy); return t; }
const VlcTable& mvd_table() { static const VlcTable t = TABLE(kMvdMagnitude); return t; }
const VlcTable& tcoef_table() { static const VlcTable t = TABLE(kTcoef); return t; }
#undef TABLE

struct PictureHeader {
  int version = 0;
  int width = 0;
  int height = 0;
  int type = kIntra;
  bool deblocking = false;
  // Only the starting value; macroblocks may change the running copy in quant_.
  int quant = 1;
};

struct MotionVector {
  int x = 0, y = 0;  // half pixels
};

int median(int a, int b, int c) {
  // With a and b in order, the median is c clamped between them: for 5, -3 and 9 the pair becomes
  // -3 and 5, and 9 is cut to 5.
  if (a > b) std::swap(a, b);
  return c < a ? a : c > b ? b : c;
}

// Half-pixel prediction of a Size x Size block, rounding halves up; one loop
// per case so each one vectorises.
template <int Size>
void predict(const uint8_t* src, int src_stride, uint8_t* dst, int dst_stride, int hx, int hy) {
  // Whole-pixel positions read just the block itself. The half-pixel cases below also read one
  // column to the right, one row below, or both, so the source needs readable pixels there.
  if (!hx && !hy) {
    for (int r = 0; r < Size; ++r, src += src_stride, dst += dst_stride) std::memcpy(dst, src, Size);
  } else if (!hy) {
    for (int r = 0; r < Size; ++r, src += src_stride, dst += dst_stride)
      for (int c = 0; c < Size; ++c) dst[c] = uint8_t((src[c] + src[c + 1] + 1) >> 1);
  } else if (!hx) {
    for (int r = 0; r < Size; ++r, src += src_stride, dst += dst_stride)
      for (int c = 0; c < Size; ++c) dst[c] = uint8_t((src[c] + src[c + src_stride] + 1) >> 1);
  } else {
    // The +2 rounds the average of four: 10, 11, 12 and 12 sum to 45, and 47 >> 2 is 11.
    for (int r = 0; r < Size; ++r, src += src_stride, dst += dst_stride)
      for (int c = 0; c < Size; ++c)
        dst[c] = uint8_t((src[c] + src[c + 1] + src[c + src_stride] + src[c + src_stride + 1] + 2) >> 2);
  }
}

class SorensonDecoder final : public VideoDecoder {
 public:
  bool decode(ByteSpan payload) override;
  Picture picture() const override { return shown_ ? shown_->picture() : Picture{}; }
  bool wants_deblocking() const override { return deblocking_; }

 private:
  bool read_header(BitReader& in, PictureHeader& h);
  bool decode_macroblock(BitReader& in, const PictureHeader& h, int mb_x, int mb_y);
  bool read_coefficients(BitReader& in, int version, bool intra, int quant, int32_t block[64]);
  int read_mvd(BitReader& in);
  MotionVector predict_vector(int mb_x, int mb_y) const;
  void copy_macroblock(int mb_x, int mb_y, MotionVector mv);

  // work_ receives the picture being decoded, and reference_ holds the last complete one that was
  // not disposable.
  BlockFrame reference_, work_;
  // Points at one of the two frames above, or is null before there is anything to show. Swapping
  // the frames exchanges their contents but not this pointer, so decode sets it again after each
  // picture.
  const BlockFrame* shown_ = nullptr;
  bool have_reference_ = false;
  bool deblocking_ = false;
  int quant_ = 1;
  int mb_cols_ = 0, mb_rows_ = 0;
  // This picture's vectors, zero for intra and skipped macroblocks.
  std::vector<MotionVector> vectors_;
};

bool SorensonDecoder::read_header(BitReader& in, PictureHeader& h) {
  // Indexed by the 3-bit size code; codes 0 and 1 carry explicit dimensions, so their rows are
  // never used.
  static constexpr int kSizes[7][2] = {{0, 0}, {0, 0}, {352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}};
  // The start code is sixteen zero bits followed by a one.
  if (in.bits(17) != 1) return fail("Sorenson H.263: no picture start code");
  h.version = int(in.bits(5));
  if (h.version > 1) return fail("Sorenson H.263: unknown version " + std::to_string(h.version));
  in.skip(8);  // temporal reference
  int size = int(in.bits(3));
  if (size == 0 || size == 1) {
    int bits = size == 0 ? 8 : 16;
    h.width = int(in.bits(bits));
    h.height = int(in.bits(bits));
  } else if (size < 7) {
    h.width = kSizes[size][0];
    h.height = kSizes[size][1];
  } else {
    return fail("Sorenson H.263: reserved picture size");
  }
  h.type = int(in.bits(2));
  h.deblocking = in.bit();
  h.quant = int(in.bits(5));
  while (!in.overrun() && in.bit()) in.skip(8);  // extra information, unused
  // Tested before the field values, so that a truncated header is reported as such and not as a
  // bad type or size.
  if (in.overrun()) return fail("Sorenson H.263: picture header cut short");
  if (h.type > kDisposable) return fail("Sorenson H.263: reserved picture type");
  if (h.quant == 0) return fail("Sorenson H.263: quantiser 0");
  if (h.width == 0 || h.height == 0 || h.width > kMaxDimension || h.height > kMaxDimension)
    return fail("Sorenson H.263: impossible picture size");
  return true;
}

bool SorensonDecoder::decode(ByteSpan payload) {
  clear_error();
  BitReader in(payload);
  PictureHeader h;
  if (!read_header(in, h)) return false;
  if (h.type == kIntra) {
    // The frames are always allocated together and at the same size, so looking at one is enough.
    // New buffers hold no usable picture, hence the reset of shown_ and have_reference_.
    if (work_.width != h.width || work_.height != h.height) {
      reference_.allocate(h.width, h.height, kLumaBorder);
      work_.allocate(h.width, h.height, kLumaBorder);
      shown_ = nullptr;
      have_reference_ = false;
    }
  } else if (!have_reference_) {
    // Also reached after a damaged key frame, which clears the flag: inter pictures are refused
    // until an intra picture decodes completely.
    return fail("Sorenson H.263: inter frame without a key frame before it");
  } else if (h.width != reference_.width || h.height != reference_.height) {
    return fail("Sorenson H.263: inter frame of another size than its key frame");
  }
  // Rounds up to cover partial macroblocks: a height of 120 gives 135 / 16 = 8 rows, or 128
  // pixels.
  mb_cols_ = (h.width + 15) / 16;
  mb_rows_ = (h.height + 15) / 16;
  // Starting from zero lets intra and skipped macroblocks leave their entry alone, and keeps the
  // previous picture's vectors out of the prediction.
  vectors_.assign(size_t(mb_cols_) * size_t(mb_rows_), MotionVector{});
  quant_ = h.quant;
  for (int mb_y = 0; mb_y < mb_rows_; ++mb_y) {
    for (int mb_x = 0; mb_x < mb_cols_; ++mb_x) {
      if (!decode_macroblock(in, h, mb_x, mb_y)) {
        // A damaged key frame must not become the reference.
        if (h.type == kIntra) have_reference_ = false;
        return false;
      }
    }
  }
  // Vectors may point outside the picture, so the border has to be filled before this frame is
  // used as a reference.
  work_.extend_edges();
  deblocking_ = h.deblocking;
  if (h.type == kDisposable) {
    // reference_ stays untouched, so the next inter picture predicts from the same frame as this
    // one did.
    shown_ = &work_;
  } else {
    // The old reference becomes the next work frame. It needs no clearing, since each macroblock
    // of a complete picture is fully overwritten.
    std::swap(reference_, work_);
    shown_ = &reference_;
    have_reference_ = true;
  }
  return true;
}

int SorensonDecoder::read_mvd(BitReader& in) {
  int magnitude = mvd_table().read(in);
  if (magnitude < 0) return kBadVector;
  // A zero magnitude has no sign bit; reading one anyway would shift every code after it.
  if (magnitude > 0 && in.bit()) return -magnitude;
  return magnitude;
}

// Uses only neighbours decoded earlier in raster order: left, above and above right. Positions
// beyond the left or right edge count as zero vectors.
MotionVector SorensonDecoder::predict_vector(int mb_x, int mb_y) const {
  auto at = [&](int x, int y) { return vectors_[size_t(y) * size_t(mb_cols_) + size_t(x)]; };
  MotionVector left = mb_x > 0 ? at(mb_x - 1, mb_y) : MotionVector{};
  // The first row has no neighbours above, so the left vector is taken as it is instead of through
  // a median with zeros.
  if (mb_y == 0) return left;
  MotionVector above = at(mb_x, mb_y - 1);
  MotionVector above_right = mb_x + 1 < mb_cols_ ? at(mb_x + 1, mb_y - 1) : MotionVector{};
  return {median(left.x, above.x, above_right.x), median(left.y, above.y, above_right.y)};
}

// Prediction from the reference picture into the work picture.
void SorensonDecoder::copy_macroblock(int mb_x, int mb_y, MotionVector mv) {
  int x = mb_x * 16, y = mb_y * 16;
  const BlockPlane& ry = reference_.y;
  // The shift rounds down and the low bit adds the half: -3 becomes -2 whole pixels plus one half,
  // which is -1.5.
  predict<16>(ry.origin() + (y + (mv.y >> 1)) * ry.stride + x + (mv.x >> 1), ry.stride,
              work_.y.origin() + y * work_.y.stride + x, work_.y.stride, mv.x & 1, mv.y & 1);
  // Chroma vectors are the luma ones halved, quarter positions taken to halves.
  int cx = (mv.x >> 1) | (mv.x & 1), cy = (mv.y >> 1) | (mv.y & 1);
  const BlockPlane* refs[2] = {&reference_.u, &reference_.v};
  BlockPlane* outs[2] = {&work_.u, &work_.v};
  for (int p = 0; p < 2; ++p) {
    const BlockPlane& r = *refs[p];
    // cx and cy count half chroma pixels. A luma x of 5, or 2.5 pixels, gives 2 | 1 = 3, so the
    // block moves by 1 whole pixel plus a half.
    predict<8>(r.origin() + (mb_y * 8 + (cy >> 1)) * r.stride + mb_x * 8 + (cx >> 1), r.stride,
               outs[p]->origin() + mb_y * 8 * outs[p]->stride + mb_x * 8, outs[p]->stride, cx & 1, cy & 1);
  }
}

bool SorensonDecoder::read_coefficients(BitReader& in, int version, bool intra, int quant, int32_t block[64]) {
  // An intra block has its DC value at position 0, stored by decode_macroblock, so the coded
  // coefficients begin at 1.
  int i = intra ? 1 : 0;
  for (;;) {
    int index = tcoef_table().read(in);
    if (index < 0) return fail("Sorenson H.263: damaged coefficient code");
    int last, run, level;
    if (index == kEscape) {
      if (version == 0) {
        last = int(in.bits(1));
        run = int(in.bits(6));
        level = in.signed_bits(8);
        if (level == 0 || level == -128) return fail("Sorenson H.263: forbidden escape level");
      } else {
        // Version 1 puts a flag first that selects 11 or 7 bits for the level. A level of 0 is not
        // refused in this branch; it stores nothing below but still takes up a position.
        bool long_level = in.bit();
        last = int(in.bits(1));
        run = int(in.bits(6));
        level = in.signed_bits(long_level ? 11 : 7);
      }
    } else {
      const RunLevel& rl = kRunLevel[index];
      last = rl.last;
      run = rl.run;
      level = in.bit() ? -rl.level : rl.level;
    }
    i += run;
    // Has to precede the kZigzag lookup, because an escape can carry a run of up to 63 from any
    // position.
    if (i > 63) return fail("Sorenson H.263: coefficients run past the block");
    if (level != 0) {
      int magnitude = level < 0 ? -level : level;
      // Rebuilds the magnitude from the quantiser, less 1 when that is even: level 3 gives 4 * 7 -
      // 1 = 27 at quantiser 4, and 5 * 7 = 35 at quantiser 5. The sign is applied afterwards, so
      // both signs round alike.
      int value = quant * (2 * magnitude + 1) - ((quant & 1) ? 0 : 1);
      if (level < 0) value = -value;
      block[kZigzag[i]] = value < -2048 ? -2048 : value > 2047 ? 2047 : value;
    }
    ++i;
    if (last) return !in.overrun() || fail("Sorenson H.263: picture cut short");
    if (in.overrun()) return fail("Sorenson H.263: picture cut short");
  }
}

bool SorensonDecoder::decode_macroblock(BitReader& in, const PictureHeader& h, int mb_x, int mb_y) {
  int mcbpc;
  for (;;) {
    // The flag exists only in inter pictures and is read again after each stuffing code, which is
    // why it sits inside the loop. The vector of a skipped macroblock stays zero.
    if (h.type != kIntra && in.bit()) {  // not coded: the reference, unmoved
      copy_macroblock(mb_x, mb_y, MotionVector{});
      return !in.overrun() || fail("Sorenson H.263: picture cut short");
    }
    mcbpc = (h.type == kIntra ? intra_mcbpc() : inter_mcbpc()).read(in);
    if (mcbpc < 0 || in.overrun()) return fail("Sorenson H.263: damaged macroblock header");
    if (mcbpc != kStuffing) break;
  }
  int type = mcbpc >> 2;
  bool intra = type == kMbIntra || type == kMbIntraQ;
  int cbpy = cbpy_table().read(in);
  if (cbpy < 0) return fail("Sorenson H.263: damaged block pattern");
  // Inter macroblocks use the complement, so the two-bit code for 15 means all four luma blocks
  // coded in intra and none in inter.
  if (!intra) cbpy = 15 - cbpy;
  // Six flags, luma blocks first: cbpy 9 with chroma bits 2 gives 38, binary 100110, so blocks 0,
  // 3 and 4 have coefficients.
  int cbp = cbpy << 2 | (mcbpc & 3);
  if (type == kMbInterQ || type == kMbIntraQ) {
    static constexpr int kDquant[4] = {-1, -2, 1, 2};
    // The change stays in force for the following macroblocks until decode sets quant_ from the
    // next header.
    quant_ += kDquant[in.bits(2)];
    quant_ = quant_ < 1 ? 1 : quant_ > 31 ? 31 : quant_;
  }
  if (type == kMbInter4v) return fail("Sorenson H.263: four motion vectors per macroblock are not part of this codec");
  if (!intra) {
    MotionVector mv = predict_vector(mb_x, mb_y);
    // Declarators are evaluated from left to right, so the horizontal difference is read first, as
    // the stream has it.
    int dx = read_mvd(in), dy = read_mvd(in);
    if (dx == kBadVector || dy == kBadVector) return fail("Sorenson H.263: damaged motion vector");
    // Vectors wrap into -16..15.5 pixels.
    mv.x += dx;
    mv.y += dy;
    // One correction is enough, as the prediction lies in -32..31 and the difference in -32..32:
    // 30 + 5 = 35 wraps to -29.
    mv.x = mv.x < -32 ? mv.x + 64 : mv.x > 31 ? mv.x - 64 : mv.x;
    mv.y = mv.y < -32 ? mv.y + 64 : mv.y > 31 ? mv.y - 64 : mv.y;
    // Stored before the next macroblock starts, since that one uses it as its left neighbour.
    vectors_[size_t(mb_y) * size_t(mb_cols_) + size_t(mb_x)] = mv;
    copy_macroblock(mb_x, mb_y, mv);
  }
  for (int b = 0; b < 6; ++b) {
    BlockPlane& plane = b < 4 ? work_.y : b == 4 ? work_.u : work_.v;
    // Blocks 0 to 3 are the luma quarters, left to right and then down; block 3 lies 8 pixels
    // right and 8 down. Blocks 4 and 5 are the two chroma planes.
    int x = b < 4 ? mb_x * 16 + (b & 1) * 8 : mb_x * 8;
    int y = b < 4 ? mb_y * 16 + (b >> 1) * 8 : mb_y * 8;
    uint8_t* dst = plane.origin() + y * plane.stride + x;
    bool coded = cbp & (32 >> b);
    int32_t block[64] = {};
    if (intra) {
      int dc = int(in.bits(8));
      if (dc == 0 || dc == 128) return fail("Sorenson H.263: forbidden intra DC value");
      // 128 is a forbidden code and is written as 255 instead, so 255 yields 128 * 8 = 1024.
      block[0] = (dc == 255 ? 128 : dc) * 8;
    }
    if (coded && !read_coefficients(in, h.version, intra, quant_, block)) return false;
    // The prediction already in work_ is the final result here. An intra block without
    // coefficients still goes on, because its DC value must be drawn.
    if (!intra && !coded) continue;
    inverse_dct(block);
    if (intra) {
      put_block(block, dst, plane.stride);
    } else {
      // Adds to the prediction that copy_macroblock wrote, so the copy has to happen before this
      // loop.
      add_block(block, dst, plane.stride);
    }
  }
  return !in.overrun() || fail("Sorenson H.263: picture cut short");
}

}  // namespace

std::unique_ptr<VideoDecoder> create_sorenson_h263_decoder() { return std::make_unique<SorensonDecoder>(); }

// Looks at the header alone and needs no decoder state. The explicit dimensions are skipped
// according to the size code, two of 8 bits or two of 16, to reach the picture type.
bool sorenson_h263_is_key_frame(ByteSpan payload) {
  BitReader in(payload);
  if (in.bits(17) != 1) return false;
  in.skip(5 + 8);  // version, temporal reference
  int size = int(in.bits(3));
  if (size == 0) in.skip(16);
  if (size == 1) in.skip(32);
  return in.bits(2) == kIntra && !in.overrun();
}

}  // namespace brelvin::media
