/*
 * Decodes baseline and progressive Huffman-coded JPEG pictures into an opaque RGBA bitmap. The
 * decoder walks the markers of an optional tables stream and then of the image, both filling the
 * same table members. A frame header sizes the coefficient store, each scan adds to it through the
 * bit reader, and finish dequantises, transforms and colour-converts the lot once parsing is over.
 * Header errors end decoding with a message, while damage inside a scan only ends that scan, so a
 * partly decoded picture is still returned.
 */
#include "media/jpeg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/reader.h"

namespace brelvin::media {
namespace {

// Pictures larger than this are refused: coefficients of every block are kept
// until the last scan (progressive files need them).
constexpr int kMaxSide = 8192;
// Tighter than the side limit alone: 8192 by 2048 just fits, 8192 by 8192 does not.
constexpr uint64_t kMaxPixels = 4096ull * 4096ull;

// Maps a position in the stream to a row-major index: position 2 gives 8, the first column of the
// second row.
const uint8_t kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Canonical codes by length: codes of length n run from mincode[n] to maxcode[n], and valptr[n] is
// where their symbols start in values. A maxcode of -1 means no code has that length.
struct Huffman {
  bool present = false;
  uint8_t values[256] = {};
  int mincode[17] = {}, maxcode[18] = {}, valptr[17] = {};
};

// One colour plane's sampling factors, table choices and coefficients. coef lives for the whole
// decode because progressive scans refine what earlier scans stored; dc_pred is reset at each scan
// and restart.
struct Component {
  int id = 0, h = 1, v = 1, tq = 0;
  int td = 0, ta = 0;  // Huffman table choice of the current scan
  int blocks_w = 0, blocks_h = 0;  // blocks in the padded component
  std::vector<int16_t> coef;        // blocks_w * blocks_h * 64, natural order
  int dc_pred = 0;
};

class Decoder {
 public:
  // The tables go first so that the image can use or redefine them; frames and scans in the tables
  // stream are ignored.
  JpegResult run(ByteSpan tables, ByteSpan data) {
    if (!tables.empty() && !parse(tables, true)) return fail();
    if (!parse(data, false)) return fail();
    if (!frame_seen_) {
      error_ = error_.empty() ? "no image in JPEG data" : error_;
      return fail();
    }
    // A frame header alone declares a size but holds no picture; filling
    // millions of grey pixels for it would only cost time.
    if (scans_done_ == 0) {
      error_ = "no scan in JPEG data";
      return fail();
    }
    return finish();
  }

 private:
  JpegResult fail() { return {nullptr, "JPEG: " + error_}; }
  // Keeps the first reason only, so a later failure cannot hide the original cause.
  bool bad(const char* why) {
    if (error_.empty()) error_ = why;
    return false;
  }

  // Walks markers; stops at EOI only once a frame was decoded (movies put
  // an EOI+SOI pair between the tables and the image).
  bool parse(ByteSpan d, bool tables_only) {
    data_ = d;
    pos_ = 0;
    while (pos_ + 1 < d.size) {
      if (d[pos_] != 0xff) {
        ++pos_;
        continue;
      }
      uint8_t m = d[pos_ + 1];
      pos_ += 2;
      // These markers carry no length. For a run of 0xff fill bytes, stepping back one lets the
      // second 0xff start the next marker.
      if (m == 0xd8 || m == 0x01 || (m >= 0xd0 && m <= 0xd7) || m == 0xff) {
        if (m == 0xff) --pos_;
        continue;
      }
      if (m == 0xd9) {
        if (scans_done_ > 0 && !tables_only) return true;
        continue;
      }
      if (pos_ + 2 > d.size) return bad("segment cut short");
      // The length counts its own two bytes, so a value below 2 is invalid and the payload is len
      // - 2 bytes.
      size_t len = size_t(d[pos_] << 8 | d[pos_ + 1]);
      if (len < 2 || pos_ + len > d.size) return bad("segment length beyond data");
      ByteSpan seg = d.sub(pos_ + 2, len - 2);
      // Must come before the switch: read_sos decodes the bits that follow its header starting
      // from pos_, and moves pos_ on itself.
      pos_ += len;
      bool ok = true;
      switch (m) {
        case 0xdb: ok = read_dqt(seg); break;
        case 0xc4: ok = read_dht(seg); break;
        case 0xdd: ok = read_dri(seg); break;
        case 0xee:
          // APP14 colour-transform segment: its five-byte signature, then
          // the transform code at byte 11.
          read_app14(seg);
          break;
        case 0xc0: case 0xc1: case 0xc2:
          if (tables_only) break;
          ok = read_sof(seg, m == 0xc2);
          break;
        case 0xc3: case 0xc5: case 0xc6: case 0xc7: case 0xc9: case 0xca: case 0xcb: case 0xcd: case 0xce: case 0xcf:
          return bad("lossless, hierarchical or arithmetic-coded JPEG is not supported");
        case 0xda:
          if (tables_only) break;
          ok = read_sos(seg);
          break;
        default:
          break;
      }
      if (!ok) return false;
    }
    // Running out of data without an end marker is accepted; run decides afterwards whether a
    // frame and a scan were found.
    return true;
  }

  bool read_dri(ByteSpan s) {
    if (s.size < 2) return false;
    // Counted in MCUs, or in blocks for a scan of one component; zero turns restarts off.
    restart_interval_ = Reader(s).u16_be();
    return true;
  }

  void read_app14(ByteSpan s) {
    static const uint8_t kApp14[5] = {0x41, 0x64, 0x6f, 0x62, 0x65};
    Reader r(s);
    ByteSpan signature = r.bytes(5);
    r.skip(6);
    uint8_t transform = r.u8();
    // The reader's state is tested first, so memcmp runs only when all five signature bytes were
    // there.
    if (!r.ok() || std::memcmp(signature.data, kApp14, 5) != 0) return;
    app14_ = true;
    colour_transform_ = transform;
  }

  bool read_dqt(ByteSpan s) {
    Reader r(s);
    // One segment may hold several tables. Entries are stored in natural order, the same as the
    // coefficients, so idct can multiply them index by index.
    while (!r.at_end()) {
      uint8_t pq_tq = r.u8();
      int pq = pq_tq >> 4, tq = pq_tq & 15;
      if (tq > 3) return bad("bad quantisation table id");
      for (int i = 0; i < 64; ++i) quant_[tq][kZigzag[i]] = pq ? r.u16_be() : r.u8();
      if (!r.ok()) return bad("quantisation table cut short");
    }
    return true;
  }

  bool read_dht(ByteSpan s) {
    Reader r(s);
    while (r.remaining() >= 17) {
      uint8_t tc_th = r.u8();
      int tc = tc_th >> 4, th = tc_th & 15;
      if (tc > 1 || th > 3) return bad("bad Huffman table id");
      Huffman& h = tc ? ac_[th] : dc_[th];
      uint8_t counts[17] = {};
      int total = 0;
      for (int i = 1; i <= 16; ++i) total += counts[i] = r.u8();
      // Checked before copying, since values holds 256 symbols and the counts could add up to far
      // more.
      if (total > 256 || size_t(total) > r.remaining()) return bad("Huffman table cut short");
      ByteSpan values = r.bytes(size_t(total));
      std::memcpy(h.values, values.data, values.size);
      // Codes are numbered upwards within a length and doubled on moving to the next. With two
      // codes of length 2 and one of length 3, they are 00, 01 and 100, and valptr[3] is 2.
      int code = 0, k = 0;
      for (int len = 1; len <= 16; ++len) {
        h.valptr[len] = k;
        h.mincode[len] = code;
        code += counts[len];
        k += counts[len];
        h.maxcode[len] = counts[len] ? code - 1 : -1;
        code <<= 1;
      }
      h.maxcode[17] = 0x7fffffff;
      h.present = true;
    }
    return true;
  }

  bool read_sof(ByteSpan s, bool progressive) {
    // A second frame would resize comps_ and drop the coefficients gathered so far.
    if (frame_seen_) return bad("second frame in one JPEG");
    Reader r(s);
    uint8_t precision = r.u8();
    height_ = r.u16_be();
    width_ = r.u16_be();
    int n = r.u8();
    if (!r.ok() || precision != 8) return bad("only 8-bit JPEG is supported");
    if (width_ <= 0 || height_ <= 0 || width_ > kMaxSide || height_ > kMaxSide ||
        uint64_t(width_) * uint64_t(height_) > kMaxPixels)
      return bad("picture size out of range");
    if (n != 1 && n != 3 && n != 4) return bad("unsupported number of components");
    if (r.remaining() < size_t(n * 3)) return bad("frame header cut short");
    progressive_ = progressive;
    comps_.resize(size_t(n));
    for (Component& c : comps_) {
      c.id = r.u8();
      uint8_t sampling = r.u8();
      c.h = sampling >> 4;
      c.v = sampling & 15;
      // Masked to stay inside the four tables of quant_.
      c.tq = r.u8() & 3;
      if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return bad("bad sampling factors");
      hmax_ = std::max(hmax_, c.h);
      vmax_ = std::max(vmax_, c.v);
    }
    // Rounds up to whole MCUs. A width of 100 with hmax_ 2 gives 115 / 16 = 7 MCUs, so a component
    // with h = 2 gets 14 blocks per row and one with h = 1 gets 7.
    mcus_x_ = (width_ + 8 * hmax_ - 1) / (8 * hmax_);
    mcus_y_ = (height_ + 8 * vmax_ - 1) / (8 * vmax_);
    for (Component& c : comps_) {
      c.blocks_w = mcus_x_ * c.h;
      c.blocks_h = mcus_y_ * c.v;
      // Zero is a meaningful start: blocks that no scan reaches become flat grey, and AC
      // refinement tells new coefficients from known ones by testing for zero.
      c.coef.assign(size_t(c.blocks_w) * size_t(c.blocks_h) * 64, 0);
    }
    frame_seen_ = true;
    return true;
  }

  // --- entropy-coded data ---
  void reset_bits() {
    bits_ = 0;
    nbits_ = 0;
    marker_hit_ = false;
  }
  // Bits come out highest first. A data byte 0xff is followed by a stuffed 0x00, which is skipped
  // with it. At a marker pos_ stays put so that the marker can still be found, and zeros are fed
  // instead; overrun_ counts the zero bytes supplied after that or past the end of the data.
  int bit() {
    if (nbits_ == 0) {
      uint8_t b = 0;
      if (!marker_hit_ && pos_ < data_.size) {
        b = data_[pos_];
        if (b == 0xff) {
          uint8_t next = pos_ + 1 < data_.size ? data_[pos_ + 1] : 0;
          if (next == 0) {
            pos_ += 2;
          } else {
            marker_hit_ = true;  // a marker: feed zeros until the scan ends
            b = 0;
          }
        } else {
          ++pos_;
        }
      } else {
        overrun_++;
      }
      bits_ = b;
      nbits_ = 8;
    }
    --nbits_;
    return (bits_ >> nbits_) & 1;
  }
  int receive(int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) v = v << 1 | bit();
    return v;
  }
  // Values with a clear top bit stand for negatives: with n = 3, 5 stays 5 but 2 becomes 2 - 8 + 1
  // = -5.
  static int extend(int v, int n) { return n == 0 ? 0 : (v < (1 << (n - 1)) ? v - (1 << n) + 1 : v); }
  // Lengthens the code a bit at a time until it falls in the range for its length. Sixteen bits
  // without a match set corrupt_, which callers must check because the returned 0 is also a valid
  // symbol.
  int decode(const Huffman& h) {
    int code = 0;
    for (int len = 1; len <= 16; ++len) {
      code = code << 1 | bit();
      if (h.maxcode[len] >= 0 && code <= h.maxcode[len] && code >= h.mincode[len])
        return h.values[(h.valptr[len] + code - h.mincode[len]) & 0xff];
    }
    corrupt_ = true;
    return 0;
  }

  bool read_sos(ByteSpan s) {
    if (!frame_seen_) return bad("scan before frame header");
    if (s.size < 1) return bad("scan header cut short");
    Reader r(s);
    int n = r.u8();
    if (n < 1 || n > 4 || r.remaining() < size_t(n * 2 + 3)) return bad("bad scan header");
    // Pointers into comps_ stay valid because its size is fixed once the frame header has been
    // read.
    std::vector<Component*> scan;
    for (int i = 0; i < n; ++i) {
      int id = r.u8();
      uint8_t tables = r.u8();
      Component* c = nullptr;
      for (Component& k : comps_)
        if (k.id == id) c = &k;
      if (!c) return bad("scan names an unknown component");
      // Two bits each, so the choice always fits the four DC and four AC tables.
      c->td = tables >> 4 & 3;
      c->ta = tables & 3;
      scan.push_back(c);
    }
    ss_ = r.u8();
    se_ = r.u8();
    uint8_t approximation = r.u8();
    ah_ = approximation >> 4;
    al_ = approximation & 15;
    // Baseline scans always cover the whole block, so whatever the header says here is overridden.
    if (!progressive_) {
      ss_ = 0, se_ = 63, ah_ = al_ = 0;
    } else if (ss_ > se_ || se_ > 63 || (ss_ == 0 && se_ != 0) || (ss_ > 0 && n != 1) || al_ > 13) {
      return bad("bad progressive scan parameters");
    }
    for (Component* c : scan) {
      // A DC refinement scan reads plain bits and needs no table, hence the test of ah_.
      if (ss_ == 0 && !dc_[c->td].present && ah_ == 0) return bad("missing DC table");
      if (se_ > 0 && !ac_[c->ta].present) return bad("missing AC table");
    }
    decode_scan(scan);
    ++scans_done_;
    return true;
  }

  int16_t* block(Component& c, int bx, int by) { return &c.coef[(size_t(by) * size_t(c.blocks_w) + size_t(bx)) * 64]; }

  // Reads one block's share of the current scan in one of five ways: baseline, or the first or
  // refining pass over DC or AC. It relies on dc_pred and eobrun_ carrying over from the block
  // before, so blocks must be visited in stream order.
  void decode_block(Component& c, int16_t* b) {
    if (!progressive_) {
      int t = decode(dc_[c.td]);
      if (t > 16) {  // a size no encoder writes: the tables are damaged
        corrupt_ = true;
        return;
      }
      int diff = t ? extend(receive(t), t) : 0;
      // The stream holds only the difference from the component's previous block, so the running
      // sum is the actual value.
      c.dc_pred = std::clamp(c.dc_pred + diff, -(1 << 20), 1 << 20);  // damaged data cannot overflow it
      b[0] = int16_t(c.dc_pred);
      for (int k = 1; k < 64;) {
        // The high four bits count zeros to skip, the low four give the value's size: 0x23 skips
        // two and reads a 3-bit value. 0xf0 skips sixteen, and other symbols of size zero end the
        // block.
        int rs = decode(ac_[c.ta]);
        int r = rs >> 4, sz = rs & 15;
        if (sz == 0) {
          if (r != 15) break;
          k += 16;
          continue;
        }
        k += r;
        // A damaged run can pass the end of the block; stopping here keeps the kZigzag index in
        // range.
        if (k > 63) break;
        b[kZigzag[k++]] = int16_t(extend(receive(sz), sz));
      }
      return;
    }
    if (ss_ == 0) {  // DC scans
      if (ah_ == 0) {
        int t = decode(dc_[c.td]);
        if (t > 16) {
          corrupt_ = true;
          return;
        }
        int diff = t ? extend(receive(t), t) : 0;
        c.dc_pred = std::clamp(c.dc_pred + diff, -(1 << 20), 1 << 20);  // damaged data cannot overflow it
        // The scan leaves out the low al_ bits, so the value is scaled up; refinement scans fill
        // those bits in.
        b[0] = int16_t(c.dc_pred * (1 << al_));
      } else if (bit()) {
        b[0] = int16_t(b[0] | (1 << al_));
      }
      return;
    }
    if (ah_ == 0) {  // AC first
      // An earlier block announced that this one has nothing new in the band, so no bits are read.
      if (eobrun_ > 0) {
        --eobrun_;
        return;
      }
      for (int k = ss_; k <= se_;) {
        int rs = decode(ac_[c.ta]);
        int r = rs >> 4, sz = rs & 15;
        if (sz == 0) {
          if (r < 15) {
            // The run includes this block, hence the 1 taken off. With r = 3 and extra bits 101,
            // it is 8 + 5 = 13 blocks, leaving 12 after this one.
            eobrun_ = (1 << r) - 1;
            if (r) eobrun_ += receive(r);
            break;
          }
          k += 16;
          continue;
        }
        k += r;
        if (k > 63) break;
        b[kZigzag[k++]] = int16_t(extend(receive(sz), sz) * (1 << al_));
      }
      return;
    }
    // AC refinement.
    int p1 = 1 << al_, m1 = -1 * (1 << al_);
    int k = ss_;
    if (eobrun_ <= 0) {
      for (; k <= se_;) {
        int rs = decode(ac_[c.ta]);
        int r = rs >> 4, sz = rs & 15;
        int value = 0;
        if (sz == 0) {
          if (r < 15) {
            // Not reduced by one here, unlike in the first pass, because the tail loop below still
            // has to handle this block and then takes it off.
            eobrun_ = (1 << r);
            if (r) eobrun_ += receive(r);
            break;
          }
        } else {
          // The sign bit comes straight after the symbol, ahead of the correction bits read in the
          // loop below, so it must be fetched now.
          value = bit() ? p1 : m1;
        }
        // Only zero coefficients use up the run. Nonzero ones passed on the way each take a
        // correction bit, which moves them away from zero: with p1 = 1, 6 becomes 7 and -6 becomes
        // -7. For a symbol of sixteen zeros, value is 0 and the last place is passed unchanged.
        while (k <= se_) {
          int16_t& coef = b[kZigzag[k]];
          if (coef != 0) {
            if (bit() && (coef & p1) == 0) coef = int16_t(coef >= 0 ? coef + p1 : coef + m1);
          } else {
            if (r == 0) {
              if (value) coef = int16_t(value);
              ++k;
              break;
            }
            --r;
          }
          ++k;
        }
        if (corrupt_) return;
      }
    }
    // Even with no new coefficients, those already nonzero in the rest of the band have correction
    // bits in the stream; skipping them would shift all later reads.
    if (eobrun_ > 0) {
      for (; k <= se_; ++k) {
        int16_t& coef = b[kZigzag[k]];
        if (coef != 0 && bit() && (coef & p1) == 0) coef = int16_t(coef >= 0 ? coef + p1 : coef + m1);
      }
      --eobrun_;
    }
  }

  void restart() {
    // Skip to just after the RSTn marker.
    while (pos_ + 1 < data_.size && !(data_[pos_] == 0xff && data_[pos_ + 1] >= 0xd0 && data_[pos_ + 1] <= 0xd7)) ++pos_;
    if (pos_ + 1 < data_.size) pos_ += 2;
    // Leftover bits are thrown away since coding starts afresh on a byte boundary, with DC
    // prediction from zero.
    reset_bits();
    for (Component& c : comps_) c.dc_pred = 0;
    eobrun_ = 0;
  }

  void decode_scan(std::vector<Component*>& scan) {
    reset_bits();
    for (Component& c : comps_) c.dc_pred = 0;
    eobrun_ = 0;
    corrupt_ = false;
    overrun_ = 0;
    int todo = restart_interval_;
    auto tick = [&] {
      if (restart_interval_ && --todo == 0) {
        restart();
        todo = restart_interval_;
      }
    };
    if (scan.size() == 1) {
      // A single component scan covers its blocks in raster order.
      Component& c = *scan[0];
      int bw = (width_ * c.h / hmax_ + 7) / 8, bh = (height_ * c.v / vmax_ + 7) / 8;
      bw = std::min(bw, c.blocks_w);
      bh = std::min(bh, c.blocks_h);
      for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
          decode_block(c, block(c, bx, by));
          // Stopping keeps what was decoded. The allowance of 1024 made-up bytes lets a slightly
          // short scan finish but bounds the time spent on a badly cut one.
          if (corrupt_ || overrun_ > 1024) return;
          tick();
        }
    } else {
      // Interleaved scans go MCU by MCU, each component giving h * v blocks, row by row. With 2x2
      // luma and 1x1 chroma that is four Y blocks, then one Cb and one Cr.
      for (int my = 0; my < mcus_y_; ++my)
        for (int mx = 0; mx < mcus_x_; ++mx) {
          for (Component* c : scan)
            for (int v = 0; v < c->v; ++v)
              for (int h = 0; h < c->h; ++h) decode_block(*c, block(*c, mx * c->h + h, my * c->v + v));
          if (corrupt_ || overrun_ > 1024) return;
          tick();
        }
    }
    // The scan's data ends at the next marker; parsing resumes there.
    while (pos_ + 1 < data_.size && !(data_[pos_] == 0xff && data_[pos_ + 1] != 0 &&
                                      !(data_[pos_ + 1] >= 0xd0 && data_[pos_ + 1] <= 0xd7)))
      ++pos_;
  }

  // --- reconstruction ---
  struct Cosines {
    // c[x][u] is the weight of frequency u at sample x, with the transform's scale built in;
    // c[0][0] is about 0.3536, so two passes divide a lone DC term by 8.
    float c[8][8];
    Cosines() {
      for (int x = 0; x < 8; ++x)
        for (int u = 0; u < 8; ++u)
          c[x][u] = float((u == 0 ? std::sqrt(0.5) : 1.0) * std::cos((2 * x + 1) * u * 3.14159265358979 / 16) / 2);
    }
  };

  // Separable floating-point inverse DCT of one dequantised block.
  static void idct(const int16_t* in, const uint16_t* q, uint8_t* out, int stride) {
    static const Cosines table;
    const auto& cosines = table.c;
    float tmp[64];
    for (int i = 0; i < 64; ++i) tmp[i] = float(in[i]) * q[i];
    bool flat = true;
    for (int i = 1; i < 64 && flat; ++i) flat = in[i] == 0;
    if (flat) {
      // Only the DC term: every sample is the same, worked out as the two
      // passes below would (all their other products are zero). The blocks
      // a cut-short scan never reached are all such blocks.
      float s = cosines[0][0] * (cosines[0][0] * tmp[0]);
      int p = int(std::lround(s + 128));
      uint8_t value = uint8_t(p < 0 ? 0 : p > 255 ? 255 : p);
      for (int y = 0; y < 8; ++y) std::memset(out + y * stride, value, 8);
      return;
    }
    float rows[64];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        float s = 0;
        for (int u = 0; u < 8; ++u) s += cosines[x][u] * tmp[y * 8 + u];
        rows[y * 8 + x] = s;
      }
    for (int x = 0; x < 8; ++x)
      for (int y = 0; y < 8; ++y) {
        float s = 0;
        for (int v = 0; v < 8; ++v) s += cosines[y][v] * rows[v * 8 + x];
        // Samples are coded centred on zero, so 128 brings them back to 0..255 before clamping.
        int p = int(std::lround(s + 128));
        out[y * stride + x] = uint8_t(p < 0 ? 0 : p > 255 ? 255 : p);
      }
  }

  JpegResult finish() {
    // Planes per component at their own resolution.
    std::vector<std::vector<uint8_t>> planes(comps_.size());
    for (size_t i = 0; i < comps_.size(); ++i) {
      Component& c = comps_[i];
      int pw = c.blocks_w * 8;
      // Sized for the padded blocks, so idct can write full 8x8 squares past the picture's right
      // and bottom edges.
      planes[i].assign(size_t(pw) * size_t(c.blocks_h) * 8, 0);
      for (int by = 0; by < c.blocks_h; ++by)
        for (int bx = 0; bx < c.blocks_w; ++bx)
          idct(block(c, bx, by), quant_[c.tq], &planes[i][(size_t(by) * 8 * size_t(pw)) + size_t(bx) * 8], pw);
    }
    auto bmp = std::make_shared<Bitmap>(width_, height_);
    // Three components count as YCbCr unless an APP14 segment says 0; four are converted only when
    // the code is 2.
    bool ycc = comps_.size() == 3 ? !(app14_ && colour_transform_ == 0) : (comps_.size() == 4 && colour_transform_ == 2);
    // The column of each component's plane that every output column samples,
    // worked out once rather than per pixel.
    std::vector<std::vector<uint32_t>> columns(comps_.size());
    for (size_t i = 0; i < comps_.size(); ++i) {
      columns[i].resize(size_t(width_));
      // Picks the nearest stored sample without blending: with h = 1 and hmax_ = 2, output columns
      // 6 and 7 both read column 3.
      for (int x = 0; x < width_; ++x) columns[i][size_t(x)] = uint32_t(x * comps_[i].h / hmax_);
    }
    const uint8_t* rows[4] = {};
    for (int y = 0; y < height_; ++y) {
      uint8_t* d = bmp->row(y);
      for (size_t i = 0; i < comps_.size(); ++i) {
        const Component& c = comps_[i];
        rows[i] = &planes[i][size_t(y * c.v / vmax_) * size_t(c.blocks_w) * 8];
      }
      for (int x = 0; x < width_; ++x, d += 4) {
        int v[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < comps_.size(); ++i) v[i] = rows[i][columns[i][size_t(x)]];
        int r, g, b;
        if (comps_.size() == 1) {
          r = g = b = v[0];
        } else if (ycc) {
          float Y = float(v[0]), cb = float(v[1]) - 128, cr = float(v[2]) - 128;
          r = int(std::lround(Y + 1.402f * cr));
          g = int(std::lround(Y - 0.344136f * cb - 0.714136f * cr));
          b = int(std::lround(Y + 1.772f * cb));
        } else {
          r = v[0], g = v[1], b = v[2];
        }
        // Clamped before the K step, since the conversion can leave 0..255 and the scaling below
        // expects it not to.
        r = std::clamp(r, 0, 255), g = std::clamp(g, 0, 255), b = std::clamp(b, 0, 255);
        if (comps_.size() == 4) {
          // CMYK with an APP14 segment is stored inverted; K scales the result.
          int k = v[3];
          if (!app14_) k = 255 - k, r = 255 - r, g = 255 - g, b = 255 - b;
          // Here k = 255 means no black: a red of 200 with k = 128 becomes 200 * 128 / 255 = 100.
          r = r * k / 255, g = g * k / 255, b = b * k / 255;
        }
        d[0] = uint8_t(r), d[1] = uint8_t(g), d[2] = uint8_t(b), d[3] = 255;
      }
    }
    return {bmp, {}};
  }

  ByteSpan data_;
  size_t pos_ = 0;
  uint32_t bits_ = 0;
  int nbits_ = 0;
  bool marker_hit_ = false, corrupt_ = false;
  int overrun_ = 0;
  std::string error_;
  // Zero until defined, so a component whose table never arrives comes out flat grey.
  uint16_t quant_[4][64] = {};
  Huffman dc_[4], ac_[4];
  std::vector<Component> comps_;
  bool frame_seen_ = false, progressive_ = false, app14_ = false;
  // Only consulted where app14_ or a code of 2 matters; the default of 1 keeps four-component
  // pictures without the segment unconverted.
  int colour_transform_ = 1;
  int width_ = 0, height_ = 0, hmax_ = 1, vmax_ = 1, mcus_x_ = 0, mcus_y_ = 0;
  int restart_interval_ = 0, scans_done_ = 0;
  // Parameters of the current scan: the first and last coefficient of its band, then the previous
  // and current bit position; eobrun_ counts blocks still covered by an end-of-band run.
  int ss_ = 0, se_ = 63, ah_ = 0, al_ = 0, eobrun_ = 0;
};

}  // namespace

JpegResult decode_jpeg(ByteSpan tables, ByteSpan data) {
  // A fresh decoder for each call, so no tables or errors carry over from one picture to the next.
  Decoder d;
  return d.run(tables, data);
}

}  // namespace brelvin::media
