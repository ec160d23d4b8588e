// MPEG-1, 2 and 2.5 audio layer III. Packets are any cut of the frame
// stream: a frame split between packets waits for the rest. Output has the
// container's channel count (a mono sound of stereo frames is mixed down).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/simd.h"
#include "media/mp3_frame.h"
#include "media/mp3_layer3.h"
#include "media/mp3_synthesis.h"
#include "media/sound_codecs.h"

namespace brelvin::media {
namespace {

using mp3::FrameHeader;

// Rounds to nearest, ties to even, as nearbyint does: adding and taking
// away 1.5 * 2^23 leaves no fraction bits (IEEE arithmetic keeps the pair
// from being folded away).
constexpr float kShift = 12582912.0f;
int16_t to_pcm(float v) {
  float s = std::max(-32768.0f, std::min(32767.0f, v * 32768.0f));
  return int16_t((s + kShift) - kShift);
}

// 32 samples of one channel into every stride-th output, four at a time
// with the same arithmetic as to_pcm (NaN becomes 32767 there too).
void to_pcm(const float* v, int16_t* out, int stride) {
  using namespace vec;
  for (int q = 0; q < 32; q += 4) {
    f32x4 s = load_f32(v + q) * 32768.0f;
    s = select(s < 32767.0f, s, splat(32767.0f));
    s = select(s > -32768.0f, s, splat(-32768.0f));
    i32x4 pcm = to_int((s + kShift) - kShift);
    for (int j = 0; j < 4; ++j) out[(q + j) * stride] = int16_t(pcm[j]);
  }
}

class Mp3Decoder : public SoundDecoder {
 public:
  explicit Mp3Decoder(const SoundFormat& f) : channels_(f.channels) {}

  bool decode(ByteSpan packet, std::vector<int16_t>& out) override {
    pending_.insert(pending_.end(), packet.data, packet.data + packet.size);
    size_t at = 0;
    bool ok = true;
    while (ok && pending_.size() - at >= 4) {
      const uint8_t* p = pending_.data() + at;
      if (size_t tag = id3_size(p, pending_.size() - at)) {
        if (pending_.size() - at < tag) break;
        at += tag;
        continue;
      }
      FrameHeader h;
      if (!mp3::parse_header(p, h)) {
        // Bytes between frames (padding, a damaged header): resynchronise.
        ++at;
        if (++skipped_ > kMaxSkipped) ok = fail("MP3 data has no frame header");
        continue;
      }
      if (pending_.size() - at < h.frame_bytes) break;
      skipped_ = 0;
      ok = decode_frame(h, p, out);
      at += h.frame_bytes;
    }
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(at));
    return ok;
  }

  bool finish(std::vector<int16_t>&) override {
    bool whole = pending_.size() < 4 || !has_header(pending_.data());
    pending_.clear();
    return whole || fail("MP3 sound ends inside a frame");
  }

  uint32_t stream_rate() const override { return rate_; }

  static constexpr size_t kMaxSkipped = 4096;  // junk tolerated before a header
  static constexpr size_t kReservoir = 511;    // main_data_begin reaches this far back

  // An ID3v2 tag's whole length at p, or 0.
  static size_t id3_size(const uint8_t* p, size_t available) {
    if (available < 10 || std::memcmp(p, "ID3", 3) != 0) return 0;
    size_t size = size_t(p[6] & 0x7f) << 21 | size_t(p[7] & 0x7f) << 14 | size_t(p[8] & 0x7f) << 7 | (p[9] & 0x7f);
    return 10 + size + (p[5] & 0x10 ? 10 : 0);
  }

 private:
  static bool has_header(const uint8_t* p) {
    FrameHeader h;
    return mp3::parse_header(p, h);
  }

  bool decode_frame(const FrameHeader& h, const uint8_t* frame, std::vector<int16_t>& out) {
    if (!rate_) rate_ = h.sample_rate;
    size_t header = 4 + (h.crc ? 2 : 0), side_end = header + h.side_info_bytes();
    if (h.frame_bytes < side_end) return fail("MP3 frame shorter than its side information");
    BitReader side_reader({frame + header, h.side_info_bytes()});
    mp3::SideInfo side;
    if (!mp3::read_side_info(side_reader, h, side)) return fail("MP3 side information out of range");

    // The frame's main data begins main_data_begin bytes back in the
    // reservoir of earlier frames' main data.
    size_t begin = size_t(side.main_data_begin);
    bool complete = begin <= reservoir_.size();
    main_.assign(reservoir_.end() - std::ptrdiff_t(std::min(begin, reservoir_.size())), reservoir_.end());
    main_.insert(main_.end(), frame + side_end, frame + h.frame_bytes);
    reservoir_.insert(reservoir_.end(), frame + side_end, frame + h.frame_bytes);
    if (reservoir_.size() > kReservoir)
      reservoir_.erase(reservoir_.begin(), reservoir_.end() - std::ptrdiff_t(kReservoir));

    size_t first = out.size();
    out.resize(first + size_t(h.samples()) * channels_, 0);
    if (!complete) {
      // A stream entered mid-way: the frame's data went before it. It plays
      // as silence, keeping the timing.
      layer3_.reset();
      return true;
    }
    BitReader main({main_.data(), main_.size()});
    int16_t* pcm = out.data() + first;
    for (int gr = 0; gr < h.granules(); ++gr) {
      if (!layer3_.decode_granule(main, h, side, gr, subbands_)) return fail("MP3 frame data cut off");
      for (int slot = 0; slot < 18; ++slot) {
        float samples[2][32];
        for (int ch = 0; ch < h.channels; ++ch) synthesis_[ch].run(subbands_[ch][slot], samples[ch]);
        if (channels_ == h.channels) {
          for (int ch = 0; ch < channels_; ++ch) to_pcm(samples[ch], pcm + ch, channels_);
          pcm += 32 * channels_;
          continue;
        }
        for (int j = 0; j < 32; ++j, pcm += channels_) {
          if (channels_ == 1) {
            pcm[0] = to_pcm(0.5f * (samples[0][j] + samples[1][j]));
          } else {
            pcm[0] = pcm[1] = to_pcm(samples[0][j]);
          }
        }
      }
    }
    return true;
  }

  int channels_;
  uint32_t rate_ = 0;
  size_t skipped_ = 0;
  std::vector<uint8_t> pending_, reservoir_, main_;
  mp3::Layer3 layer3_;
  mp3::Synthesis synthesis_[2];
  mp3::SubbandSamples subbands_ = {};
};

}  // namespace

int mp3_file_channels(ByteSpan file) {
  size_t at = 0;
  while (file.size - at >= 4) {
    const uint8_t* p = file.data + at;
    FrameHeader h;
    if (size_t tag = Mp3Decoder::id3_size(p, file.size - at)) {
      at += tag;
    } else if (mp3::parse_header(p, h)) {
      return h.channels;
    } else {
      ++at;
    }
  }
  return 0;
}

std::unique_ptr<SoundDecoder> make_mp3_decoder(const SoundFormat& format) {
  return std::make_unique<Mp3Decoder>(format);
}

}  // namespace brelvin::media
