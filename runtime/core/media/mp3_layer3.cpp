/*
 * Turns one granule of main data into 18 time slots of 32 subband samples per channel.
 * decode_granule reads each channel's scale factors and Huffman codes and scales them to spectral
 * lines, then joint_stereo rebuilds left and right, and hybrid runs the inverse transforms. Two
 * things in channels_ outlive a granule: the scale factors, which granule 1 may reuse, and the
 * overlap that hybrid adds to the next granule. Granules therefore have to arrive in stream order,
 * with reset called where the stream breaks.
 */
#include "media/mp3_layer3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/simd.h"
#include "media/mp3_huffman.h"
#include "media/mp3_tables.h"

namespace brelvin::media::mp3 {
namespace {

constexpr double kPi = 3.14159265358979323846;

// |q|^(4/3) for every quantised magnitude a stream can code (15 + 2^13 - 1).
constexpr int kMaxQuantized = 8206;
const float* power_four_thirds() {
  static const std::vector<float> table = [] {
    std::vector<float> t(kMaxQuantized + 1);
    for (int i = 0; i <= kMaxQuantized; ++i) t[size_t(i)] = float(std::pow(double(i), 4.0 / 3.0));
    return t;
  }();
  return table.data();
}

// Extra steps that requantize adds to the long-band scale factors when preflag is set.
const uint8_t kPretab[22] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 3, 2, 0};

// Bits of the MPEG-1 scale factors of bands 0-10 and 11-20 by scalefac_compress.
const uint8_t kSlen[2][16] = {{0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4},
                              {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3}};

// MPEG-2 scale factor counts of the four groups, by partition table and
// block kind (long, short, mixed); short counts are bands times windows.
const uint8_t kLsfBandCounts[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},     {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}}, {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},     {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}}};

struct Transforms {
  // DCT-IV, [k][n]: cos((2n + 1)(2k + 1) pi / 72); rows padded with zeros
  // to whole vectors.
  float long_cos[18][20];
  float short_cos[6][6];   // [k][n]: cos((2n + 1)(2k + 1) pi / 24)
  float window[4][36];  // by block type; type 2 holds the short window in 0-11
  float alias_cs[8], alias_ca[8];
};

const Transforms& transforms() {
  static const Transforms t = [] {
    Transforms x{};
    for (int n = 0; n < 18; ++n)
      for (int k = 0; k < 18; ++k) x.long_cos[k][n] = float(std::cos(kPi / 72 * (2 * n + 1) * (2 * k + 1)));
    for (int n = 0; n < 6; ++n)
      for (int k = 0; k < 6; ++k) x.short_cos[k][n] = float(std::cos(kPi / 24 * (2 * n + 1) * (2 * k + 1)));
    for (int i = 0; i < 36; ++i) {
      double normal = std::sin(kPi / 36 * (i + 0.5));
      x.window[0][i] = float(normal);
      // A start block has the long slope in its first half and a short slope in its second, to
      // match the short block after it; type 3 is its mirror image.
      x.window[1][i] = float(i < 18 ? normal : i < 24 ? 1 : i < 30 ? std::sin(kPi / 12 * (i - 18 + 0.5)) : 0);
      x.window[3][i] = float(i < 6 ? 0 : i < 12 ? std::sin(kPi / 12 * (i - 6 + 0.5)) : i < 18 ? 1 : normal);
      x.window[2][i] = float(i < 12 ? std::sin(kPi / 12 * (i + 0.5)) : 0);
    }
    const double c[8] = {-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
    for (int i = 0; i < 8; ++i) {
      // The squares of each pair add up to 1, which makes the alias step a rotation: c = -0.6
      // gives cs 0.857 and ca -0.514.
      x.alias_cs[i] = float(1 / std::sqrt(1 + c[i] * c[i]));
      x.alias_ca[i] = float(c[i] / std::sqrt(1 + c[i] * c[i]));
    }
    return x;
  }();
  return t;
}

// The IMDCT outputs x[i] = sum of X[k] cos((2i + 1 + n/2)(2k + 1) pi / 2n)
// from the n/2-point DCT-IV y of X, by the cosine's symmetries.
float imdct_36(const float y[18], int i) { return i < 9 ? y[i + 9] : i < 27 ? -y[26 - i] : -y[i - 27]; }
float imdct_12(const float y[6], int i) { return i < 3 ? y[i + 3] : i < 9 ? -y[8 - i] : -y[i - 9]; }

bool short_blocks(const GranuleInfo& g) { return g.block_type == 2; }

// The first line of the short-block part: none of it in a long granule,
// above the two long subbands of a mixed one.
int short_start_band(const GranuleInfo& g) { return g.mixed ? 3 : 0; }

}  // namespace

// Drops the saved half of the last granule, so it is not added to audio that does not follow it.
void Layer3::reset() {
  for (Channel& c : channels_) std::memset(c.overlap, 0, sizeof c.overlap);
}

bool Layer3::decode_granule(BitReader& main, const FrameHeader& h, const SideInfo& side, int gr, SubbandSamples& out) {
  for (int ch = 0; ch < h.channels; ++ch) {
    const GranuleInfo& g = side.granule[gr][ch];
    Channel& c = channels_[ch];
    // part2_3_length counts the scale factors and the Huffman codes together, so end is fixed
    // before either is read.
    size_t start = main.position(), end = start + size_t(g.part2_3_length);
    if (h.lsf)
      read_factors_lsf(main, h, g, ch);
    else
      read_factors(main, h, side, gr, ch);
    if (main.position() > end) return false;
    read_spectrum(main, h, g, end, c);
    // The codes may stop short of end, where the next channel's data starts, so the leftover bits
    // are stepped over.
    main.skip(end - main.position());
    if (main.overrun()) return false;
    requantize(h, g, c);
  }
  // Needs the scaled lines of both channels, so it waits for the loop to finish, and it must
  // precede the transforms.
  if (h.channels == 2) joint_stereo(h, side.granule[gr][1]);
  for (int ch = 0; ch < h.channels; ++ch) hybrid(side.granule[gr][ch], channels_[ch], out[ch]);
  return true;
}

void Layer3::read_factors(BitReader& in, const FrameHeader&, const SideInfo& side, int gr, int ch) {
  const GranuleInfo& g = side.granule[gr][ch];
  ScaleFactors& f = channels_[ch].factors;
  channels_[ch].preflag = g.preflag;
  int slen1 = kSlen[0][g.scalefac_compress], slen2 = kSlen[1][g.scalefac_compress];
  if (short_blocks(g)) {
    int first = 0;
    if (g.mixed) {
      for (int sfb = 0; sfb < 8; ++sfb) f.l[sfb] = uint8_t(in.bits(slen1));
      first = 3;
    }
    for (int sfb = first; sfb < 12; ++sfb)
      for (int w = 0; w < 3; ++w) f.s[sfb][w] = uint8_t(in.bits(sfb < 6 ? slen1 : slen2));
    for (int w = 0; w < 3; ++w) f.s[12][w] = 0;
    return;
  }
  static const int kGroups[5] = {0, 6, 11, 16, 21};
  for (int group = 0; group < 4; ++group) {
    // The top bit of scfsi stands for the first group: 8 keeps bands 0 to 5. This reuse is why the
    // factors are not cleared between granules here.
    if (gr == 1 && (side.scfsi[ch] & (8 >> group))) continue;  // kept from granule 0
    for (int sfb = kGroups[group]; sfb < kGroups[group + 1]; ++sfb) f.l[sfb] = uint8_t(in.bits(group < 2 ? slen1 : slen2));
  }
  f.l[21] = 0;
}

void Layer3::read_factors_lsf(BitReader& in, const FrameHeader& h, const GranuleInfo& g, int ch) {
  Channel& c = channels_[ch];
  int sfc = g.scalefac_compress, slen[4] = {0, 0, 0, 0}, table;
  c.preflag = false;
  if (ch == 1 && h.intensity_stereo()) {
    // The low bit is not part of the widths; joint_stereo reads it as the intensity scale. With
    // 300, isc is 150 and the widths are 4, 1 and 0.
    int isc = sfc >> 1;
    if (isc < 180) {
      slen[0] = isc / 36, slen[1] = isc % 36 / 6, slen[2] = isc % 36 % 6, table = 3;
    } else if (isc < 244) {
      isc -= 180;
      slen[0] = isc % 64 >> 4, slen[1] = isc % 16 >> 2, slen[2] = isc % 4, table = 4;
    } else {
      isc -= 244;
      slen[0] = isc / 3, slen[1] = isc % 3, table = 5;
    }
  } else if (sfc < 400) {
    // One number packs the four bit widths: 100 gives 1, 1, 1 and 0.
    slen[0] = (sfc >> 4) / 5, slen[1] = (sfc >> 4) % 5, slen[2] = (sfc & 15) >> 2, slen[3] = sfc & 3, table = 0;
  } else if (sfc < 500) {
    sfc -= 400;
    slen[0] = (sfc >> 2) / 5, slen[1] = (sfc >> 2) % 5, slen[2] = sfc & 3, table = 1;
  } else {
    sfc -= 500;
    slen[0] = sfc / 3, slen[1] = sfc % 3, table = 2;
    // No preflag bit is sent in this format; the top range of values implies it.
    c.preflag = true;
  }
  int kind = short_blocks(g) ? (g.mixed ? 2 : 1) : 0;
  // The factors in stream order, then spread over bands (and windows).
  uint8_t values[54] = {}, limits[54] = {};
  int n = 0;
  for (int group = 0; group < 4; ++group) {
    for (int i = 0; i < kLsfBandCounts[table][kind][group]; ++i, ++n) {
      values[n] = uint8_t(in.bits(slen[group]));
      // The largest value of a width marks an illegal intensity position: 7 for 3 bits.
      limits[n] = uint8_t((1 << slen[group]) - 1);
    }
  }
  ScaleFactors& f = c.factors;
  f = ScaleFactors{};
  int k = 0, first_short = 0;
  if (kind == 2) {
    for (int sfb = 0; sfb < 6; ++sfb, ++k) f.l[sfb] = values[k], c.intensity_limit_l[sfb] = limits[k];
    first_short = 3;
  }
  if (kind == 0) {
    for (int sfb = 0; sfb < 21; ++sfb, ++k) f.l[sfb] = values[k], c.intensity_limit_l[sfb] = limits[k];
    c.intensity_limit_l[21] = c.intensity_limit_l[20];
    f.l[21] = f.l[20];
    return;
  }
  for (int sfb = first_short; sfb < 12; ++sfb) {
    for (int w = 0; w < 3; ++w, ++k) f.s[sfb][w] = values[k];
    // The three windows of a band lie in one group, so the last one's limit serves them all.
    c.intensity_limit_s[sfb] = limits[k - 1];
  }
  for (int w = 0; w < 3; ++w) f.s[12][w] = f.s[11][w];
  c.intensity_limit_s[12] = c.intensity_limit_s[11];
}

void Layer3::read_spectrum(BitReader& in, const FrameHeader& h, const GranuleInfo& g, size_t end, Channel& c) {
  int* q = c.quantized;
  std::fill(q, q + 576, 0);
  int big_end = g.big_values * 2, region1, region2;
  if (g.block_type != 0) {
    // With window switching the first split is fixed, and the third region is empty.
    region1 = g.block_type == 2 && !g.mixed ? kShortBands[h.rate_index][3] * 3 : kLongBands[h.rate_index][8];
    region2 = 576;
  } else {
    // The stored counts are one less than the bands they cover: 3 and 2 put the splits at bands 4
    // and 7. Large counts are capped at edge 22, the end of the last band.
    region1 = kLongBands[h.rate_index][std::min(g.region0_count + 1, 22)];
    region2 = kLongBands[h.rate_index][std::min(g.region0_count + g.region1_count + 2, 22)];
  }
  region1 = std::min(region1, big_end);
  region2 = std::min(region2, big_end);
  int i = 0;
  for (int region = 0; region < 3; ++region) {
    int stop = region == 0 ? region1 : region == 1 ? region2 : big_end;
    const HuffmanTable& table = huffman_table(g.table_select[region]);
    // An empty table takes no bits from the stream: its region keeps the zeros filled in above.
    if (table.empty()) {
      i = std::max(i, stop);
      continue;
    }
    int linbits = table.linbits();
    for (; i < stop; i += 2) {
      int v = table.read(in);
      int x = v >> 4, y = v & 15;
      // Where the table has linbits, 15 is an escape: with 4 extra bits reading 9, x becomes 24.
      // Each value's extra bits come before its sign, and a zero has no sign bit.
      if (linbits && x == 15) x += int(in.bits(linbits));
      if (x && in.bit()) x = -x;
      if (linbits && y == 15) y += int(in.bits(linbits));
      if (y && in.bit()) y = -y;
      q[i] = x, q[i + 1] = y;
    }
  }
  const HuffmanTable& quads = huffman_table(32 + g.count1_table);
  // The side information gives no count of quadruples, so they run until the granule's bits or the
  // 576 lines give out.
  while (i + 4 <= 576 && in.position() < end) {
    int v = quads.read(in);
    int values[4] = {v >> 3 & 1, v >> 2 & 1, v >> 1 & 1, v & 1};
    for (int& x : values)
      if (x && in.bit()) x = -x;
    if (in.position() > end) break;  // a quadruple past the granule's bits is padding
    std::copy(values, values + 4, q + i);
    i += 4;
  }
  c.nonzero_end = i;
  while (c.nonzero_end > 0 && q[c.nonzero_end - 1] == 0) --c.nonzero_end;
}

void Layer3::requantize(const FrameHeader& h, const GranuleInfo& g, Channel& c) {
  const float* pow43 = power_four_thirds();
  const uint16_t* long_bands = kLongBands[h.rate_index];
  const uint16_t* short_bands = kShortBands[h.rate_index];
  // Each line is sign(q) |q|^(4/3) 2^e, where e is the gain less the scale factor's share. Global
  // gain 214, factor 2 and scalefac_scale off, with no preflag, give e = 1 - 0.5 * 2 = 0, so q =
  // -8 becomes -16.
  double gain = 0.25 * (g.global_gain - 210);
  double multiplier = g.scalefac_scale ? 1 : 0.5;
  auto value = [&](int q, float scale) {
    int magnitude = std::min(std::abs(q), kMaxQuantized);
    return q < 0 ? -pow43[magnitude] * scale : pow43[magnitude] * scale;
  };
  std::fill(c.lines, c.lines + 576, 0.0f);
  int long_end = !short_blocks(g) ? 576 : g.mixed ? 36 : 0;
  for (int sfb = 0; sfb < 22 && long_bands[sfb] < long_end; ++sfb) {
    int pre = c.preflag ? kPretab[sfb] : 0;
    float scale = float(std::exp2(gain - multiplier * (c.factors.l[sfb] + pre)));
    int stop = std::min(int(long_bands[sfb + 1]), std::min(long_end, c.nonzero_end));
    for (int i = long_bands[sfb]; i < stop; ++i) c.lines[i] = value(c.quantized[i], scale);
  }
  if (!short_blocks(g)) return;
  // Short bands come band by band, each window's lines in a run; they are
  // stored interleaved (line f of window w at 3f + w) as the IMDCT reads them.
  for (int sfb = short_start_band(g); sfb < 13; ++sfb) {
    int start = short_bands[sfb], width = short_bands[sfb + 1] - start;
    if (start * 3 >= c.nonzero_end) break;
    for (int w = 0; w < 3; ++w) {
      // Each step of subblock_gain quarters the window's level.
      float scale = float(std::exp2(gain - 2.0 * g.subblock_gain[w] - multiplier * c.factors.s[sfb][w]));
      int first = start * 3 + w * width;
      for (int i = 0; i < width; ++i) {
        int q = c.quantized[first + i];
        // With start 4 and width 4, the value at i = 2 of window 1 is read from 18 and stored at
        // 19.
        if (q) c.lines[3 * (start + i) + w] = value(q, scale);
      }
    }
  }
  c.nonzero_end = 576;  // interleaving moves lines up; be safe for what follows
}

void Layer3::joint_stereo(const FrameHeader& h, const GranuleInfo& right) {
  float* left_lines = channels_[0].lines;
  float* right_lines = channels_[1].lines;
  Channel& r = channels_[1];
  // Marks lines already split by intensity. The middle/side step must pass over them, as their
  // right value is no longer a side signal. A band with an illegal position stays unmarked and
  // goes through that step with a right value of zero.
  bool intensity_line[576] = {};
  if (h.intensity_stereo()) {
    const uint16_t* long_bands = kLongBands[h.rate_index];
    const uint16_t* short_bands = kShortBands[h.rate_index];
    // An intensity band carries the left value, split by the right channel's
    // scale factor (the position); an illegal position leaves it as it is.
    auto apply = [&](int position, int illegal, int intensity_scale, int index) {
      if (position == illegal) return;
      float kl, kr;
      if (!h.lsf) {
        // Position 3 gives half to each side, 6 gives all to the left. Dividing by s + c instead
        // of using the tangent avoids its infinity at 6.
        double angle = position * kPi / 12;
        double s = std::sin(angle), c = std::cos(angle);
        kl = float(s / (s + c)), kr = float(c / (s + c));
      } else {
        // An odd position lowers the left and an even one the right, by io for every two steps:
        // with the scale bit set, 3 gives kl 0.5 and 4 gives kr 0.5.
        double io = intensity_scale ? std::sqrt(0.5) : std::pow(2.0, -0.25);
        kl = position & 1 ? float(std::pow(io, (position + 1) / 2)) : 1.0f;
        kr = position & 1 ? 1.0f : float(std::pow(io, position / 2));
      }
      float x = left_lines[index];
      left_lines[index] = x * kl;
      right_lines[index] = x * kr;
      intensity_line[index] = true;
    };
    int intensity_scale = right.scalefac_compress & 1;
    auto long_part = [&](int end_sfb, int end_line) {
      int last = end_line;
      while (last > 0 && right_lines[last - 1] == 0) --last;
      for (int sfb = 0; sfb < end_sfb; ++sfb) {
        // Intensity applies to bands that lie wholly above the right channel's last nonzero line;
        // lower bands hold right-channel data of their own.
        if (long_bands[sfb] < last) continue;
        // MPEG-1 sends no position for band 21, so it borrows band 20's.
        int band = h.lsf ? sfb : std::min(sfb, 20);
        int illegal = h.lsf ? r.intensity_limit_l[sfb] : 7;
        for (int i = long_bands[sfb]; i < std::min(int(long_bands[sfb + 1]), end_line); ++i)
          apply(r.factors.l[band], illegal, intensity_scale, i);
      }
    };
    if (!short_blocks(right)) {
      long_part(22, 576);
    } else {
      bool short_part_silent = true;
      // Each window finds its own bound, so one may use intensity in a band where another does
      // not.
      for (int w = 0; w < 3; ++w) {
        int top = -1;  // highest nonzero line of this window
        for (int f = 191; f >= short_bands[short_start_band(right)] && top < 0; --f)
          if (right_lines[3 * f + w] != 0) top = f;
        if (top >= 0) short_part_silent = false;
        for (int sfb = short_start_band(right); sfb < 13; ++sfb) {
          if (short_bands[sfb] <= top) continue;
          int band = h.lsf ? sfb : std::min(sfb, 11);
          int illegal = h.lsf ? r.intensity_limit_s[sfb] : 7;
          for (int f = short_bands[sfb]; f < short_bands[sfb + 1]; ++f)
            apply(r.factors.s[band][w], illegal, intensity_scale, 3 * f + w);
        }
      }
      // The long bands lie below the short ones, so they can be intensity coded only if the right
      // channel is zero in all three windows.
      if (right.mixed && short_part_silent) long_part(h.lsf ? 6 : 8, 36);
    }
  }
  if (h.ms_stereo()) {
    // The factor keeps the pair's energy: m = s = 1 gives left 1.414 and right 0.
    const float half = float(std::sqrt(0.5));
    for (int i = 0; i < 576; ++i) {
      if (intensity_line[i]) continue;
      float m = left_lines[i], s = right_lines[i];
      left_lines[i] = (m + s) * half;
      right_lines[i] = (m - s) * half;
    }
  }
}

void Layer3::hybrid(const GranuleInfo& g, Channel& c, float out[18][32]) {
  const Transforms& t = transforms();
  float* x = c.lines;
  // Alias reduction between long-block subbands.
  int alias_limit = !short_blocks(g) ? 32 : g.mixed ? 2 : 0;
  for (int sb = 1; sb < alias_limit; ++sb) {
    for (int i = 0; i < 8; ++i) {
      float& lo = x[18 * sb - 1 - i];
      float& hi = x[18 * sb + i];
      float a = lo, b = hi;
      lo = a * t.alias_cs[i] - b * t.alias_ca[i];
      hi = b * t.alias_cs[i] + a * t.alias_ca[i];
    }
  }
  int active = 32;  // subbands above the last nonzero line only run out their overlap
  while (active > 0) {
    bool silent = true;
    for (int i = 0; i < 18 && silent; ++i) silent = x[18 * (active - 1) + i] == 0;
    if (!silent) break;
    --active;
  }
  for (int sb = 0; sb < 32; ++sb) {
    float samples[36] = {};
    // The two lowest subbands of a mixed granule are long blocks with the normal window.
    int type = g.mixed && sb < 2 ? 0 : g.block_type;
    const float* in = x + 18 * sb;
    if (sb >= active) {
      // no input: the output is the overlap alone
    } else if (type == 2) {
      for (int w = 0; w < 3; ++w) {
        float y[6] = {};
        for (int k = 0; k < 6; ++k)
          for (int n = 0; n < 6; ++n) y[n] += in[3 * k + w] * t.short_cos[k][n];
        // The windows start at 6, 12 and 18, each overlapping the next by half; samples 0 to 5 and
        // 30 to 35 stay 0.
        float* window_out = samples + 6 + 6 * w;
        for (int i = 0; i < 12; ++i) window_out[i] += imdct_12(y, i) * t.window[2][i];
      }
    } else {
      // y[n] = sum over k of in[k] cos[k][n], in order of k, four n at a time.
      vec::f32x4 sums[5] = {};
      for (int k = 0; k < 18; ++k)
        for (int q = 0; q < 5; ++q) sums[q] += vec::splat(in[k]) * vec::load_f32(t.long_cos[k] + 4 * q);
      float y[20];
      // The last two of the 20 sums come from the zero padding; imdct_36 reads y[0] to y[17].
      for (int q = 0; q < 5; ++q) vec::store(y + 4 * q, sums[q]);
      for (int i = 0; i < 36; ++i) samples[i] = imdct_36(y, i) * t.window[type][i];
    }
    // The first half is completed by the half saved from the last granule, and the second half is
    // saved for the next. Subbands without input pass through here too, so their saved half still
    // sounds.
    for (int i = 0; i < 18; ++i) {
      float v = samples[i] + c.overlap[sb][i];
      c.overlap[sb][i] = samples[18 + i];
      // Frequency inversion: odd subbands' odd samples change sign.
      out[i][sb] = (sb & 1) && (i & 1) ? -v : v;
    }
  }
}

}  // namespace brelvin::media::mp3
