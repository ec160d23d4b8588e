// media-decode FILE [--video OUT.y4m] [--audio OUT.wav]
// Decodes an FLV file, a plain MP3 file, or the first embedded video stream
// of a SWF movie,
// with the runtime's own decoders: the video frames as
// YUV4MPEG2 (4:2:0; screen video converted from RGB, alpha planes dropped),
// the sound as 16-bit PCM WAV. Damaged input is reported on stderr with exit
// status 1; what decoded before the damage is still written.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "media/flv.h"
#include "media/sound_decoder.h"
#include "media/video_decoder.h"
#include "swf/movie.h"

using namespace brelvin;

namespace {

// Status 2 sets a wrong command line apart from status 1 for input or output that failed.
int usage() {
  std::fprintf(stderr, "usage: media-decode FILE [--video OUT.y4m] [--audio OUT.wav]\n");
  return 2;
}

uint8_t clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Planes of a picture as tight 4:2:0 rows; RGB pictures through BT.601.
void picture_planes(const media::Picture& p, std::vector<uint8_t>& out) {
  // Chroma sizes round up so an odd last column or row keeps its colour: a 5x3 picture has 3x2
  // chroma planes and takes 15 + 2 * 6 = 27 bytes.
  int cw = (p.width + 1) / 2, ch = (p.height + 1) / 2;
  out.assign(size_t(p.width) * p.height + 2 * size_t(cw) * ch, 0);
  uint8_t* y_out = out.data();
  uint8_t* u_out = y_out + size_t(p.width) * p.height;
  uint8_t* v_out = u_out + size_t(cw) * ch;
  if (!p.is_rgb) {
    // Rows are copied one at a time because the source stride may differ from the width, while the
    // output has no padding.
    for (int y = 0; y < p.height; ++y) std::memcpy(y_out + size_t(y) * p.width, p.y.data + y * p.y.stride, p.width);
    for (int y = 0; y < ch; ++y) {
      std::memcpy(u_out + size_t(y) * cw, p.u.data + y * p.u.stride, cw);
      std::memcpy(v_out + size_t(y) * cw, p.v.data + y * p.v.stride, cw);
    }
    return;
  }
  // Each chroma sample is the average of the pixels in its 2x2 block. The count is kept per block
  // because blocks at an odd edge hold two pixels or one.
  std::vector<int> u_sum(size_t(cw) * ch), v_sum(size_t(cw) * ch), count(size_t(cw) * ch);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const uint8_t* px = p.rgb.data + y * p.rgb.stride + x * 3;
      int r = px[0], g = px[1], b = px[2];
      // The weights are scaled by 256; 128 rounds the shift and 4096 adds the offset of 16. Black
      // gives 4224 >> 8 = 16 and white 60324 >> 8 = 235.
      y_out[size_t(y) * p.width + x] = clamp255((66 * r + 129 * g + 25 * b + 128 + 4096) >> 8);
      size_t c = size_t(y / 2) * cw + x / 2;
      // Both sets of weights add up to 0, so a grey pixel adds nothing to either sum.
      u_sum[c] += -38 * r - 74 * g + 112 * b;
      v_sum[c] += 112 * r - 94 * g - 18 * b;
      ++count[c];
    }
  }
  for (size_t c = 0; c < u_sum.size(); ++c) {
    // Scale and count are divided out together, so there is a single rounding, and 128 moves the
    // zero point to mid-range. Pure blue averages 111.56, which gives 112 + 128 = 240.
    u_out[c] = clamp255(int(std::lround(u_sum[c] / (256.0 * count[c]))) + 128);
    v_out[c] = clamp255(int(std::lround(v_sum[c] / (256.0 * count[c]))) + 128);
  }
}

struct Y4mWriter {
  std::FILE* file = nullptr;
  int width = 0, height = 0;
  double fps = 25;
  int frames = 0;
  std::vector<uint8_t> planes;

  // The header waits for the first picture, as the size isn't known earlier. It holds one size for
  // the whole file, so a picture of another size returns false and the caller stops.
  bool write(const media::Picture& p) {
    if (frames == 0) {
      width = p.width;
      height = p.height;
      // The rate is written in thousandths to keep fractions: 23.976 becomes 23976:1000.
      std::fprintf(file, "YUV4MPEG2 W%d H%d F%ld:1000 Ip A1:1 C420jpeg\n", width, height, std::lround(fps * 1000));
    } else if (p.width != width || p.height != height) {
      std::fprintf(stderr, "media-decode: the picture size changes at frame %d; later frames are left out\n", frames);
      return false;
    }
    picture_planes(p, planes);
    std::fputs("FRAME\n", file);
    std::fwrite(planes.data(), 1, planes.size(), file);
    ++frames;
    return true;
  }
};

// Writes the low byte first by shifting, so the result doesn't depend on the byte order of the
// machine.
void put_le(std::FILE* f, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(int(v >> (8 * i)) & 0xff, f);
}

// All samples are in memory already, so the sizes in the header are known up front and the file is
// written in one pass.
bool write_wav(const std::string& path, uint32_t rate, int channels, const std::vector<int16_t>& samples) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  uint32_t data_size = uint32_t(samples.size() * 2);
  std::fputs("RIFF", f);
  // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
  // data chunk's header make 36.
  put_le(f, 36 + data_size, 4);
  std::fputs("WAVEfmt ", f);
  put_le(f, 16, 4);
  put_le(f, 1, 2);  // PCM
  put_le(f, uint32_t(channels), 2);
  put_le(f, rate, 4);
  // Bytes per second, then bytes per sample frame: 44100 Hz stereo gives 176400 and 4.
  put_le(f, rate * uint32_t(channels) * 2, 4);
  put_le(f, uint32_t(channels) * 2, 2);
  put_le(f, 16, 2);
  std::fputs("data", f);
  put_le(f, data_size, 4);
  for (int16_t s : samples) put_le(f, uint16_t(s), 2);
  return std::fclose(f) == 0;
}

int write_sound(const std::string& out_path, const media::SoundFormat& format, const media::SoundDecoder& decoder,
                const std::vector<int16_t>& samples, int status);

// The first audio track's format decides the decoder; tags in another
// format (a damaged flags byte) are skipped with a warning.
int decode_audio(const flv::File& file, const std::string& out_path) {
  std::unique_ptr<media::SoundDecoder> decoder;
  media::SoundFormat format;
  uint8_t flags = 0;
  std::vector<int16_t> samples;
  int status = 0, skipped = 0;
  for (const flv::Tag& tag : file.tags) {
    flv::AudioPacket packet;
    if (tag.kind != flv::TagKind::audio || !flv::parse_audio(tag, packet)) continue;
    if (!decoder) {
      flags = tag.body[0];
      format = media::flv_sound_format(packet);
      media::DecoderChoice choice = media::make_sound_decoder(format);
      if (!choice.decoder) {
        std::fprintf(stderr, "media-decode: audio: %s\n", choice.error.c_str());
        return 1;
      }
      decoder = std::move(choice.decoder);
    }
    // The first body byte packs codec, rate, sample size and channels, so one comparison catches a
    // change in any of them.
    if (tag.body[0] != flags) {
      ++skipped;
      continue;
    }
    // A packet that fails marks the run as failed, but the same decoder goes on with the next tag.
    if (!decoder->decode(packet.payload, samples)) {
      std::fprintf(stderr, "media-decode: audio at %u ms: %s\n", tag.timestamp_ms, decoder->error().c_str());
      status = 1;
    }
  }
  if (skipped) std::fprintf(stderr, "media-decode: %d audio tags in another format skipped\n", skipped);
  // No decoder means no audio tag could be parsed; returning here leaves the output file
  // uncreated.
  if (!decoder) {
    std::fprintf(stderr, "media-decode: the file has no audio\n");
    return 1;
  }
  return write_sound(out_path, format, *decoder, samples, status);
}

int write_sound(const std::string& out_path, const media::SoundFormat& format, const media::SoundDecoder& decoder,
                const std::vector<int16_t>& samples, int status) {
  // The rate the decoder reports wins over the one in the container; 0 means it has none to
  // report.
  uint32_t rate = decoder.stream_rate() ? decoder.stream_rate() : format.rate;
  if (!write_wav(out_path, rate, format.channels, samples)) {
    std::fprintf(stderr, "media-decode: cannot write %s\n", out_path.c_str());
    return 1;
  }
  // Channels are interleaved in one vector, so 2000 stereo values count as 1000 per channel.
  std::fprintf(stderr, "media-decode: %zu audio samples per channel written\n", samples.size() / format.channels);
  return status;
}

// A plain MP3 file: its first frame header gives the channels.
int decode_mp3_file(const std::vector<uint8_t>& bytes, const std::string& out_path) {
  media::SoundFormat format;
  format.codec = media::SoundCodec::Mp3;
  // Codec and channels are all that is set here; write_sound() asks the decoder for the rate.
  format.channels = uint8_t(media::mp3_file_channels({bytes.data(), bytes.size()}));
  if (!format.channels) {
    std::fprintf(stderr, "media-decode: no MP3 frame in the file\n");
    return 1;
  }
  std::unique_ptr<media::SoundDecoder> decoder = media::make_sound_decoder(format).decoder;
  std::vector<int16_t> samples;
  int status = 0;
  // The whole file goes in as one packet, and finish() may add samples still held back. It isn't
  // called after a failed decode, but what was decoded by then is still written.
  if (!decoder->decode({bytes.data(), bytes.size()}, samples) || !decoder->finish(samples)) {
    std::fprintf(stderr, "media-decode: audio: %s\n", decoder->error().c_str());
    status = 1;
  }
  return write_sound(out_path, format, *decoder, samples, status);
}

// Packets of one codec through its decoder into the Y4M file.
int write_video(const std::string& path, double fps, int codec, const std::vector<std::pair<uint32_t, ByteSpan>>& packets) {
  Y4mWriter out;
  out.fps = fps;
  std::unique_ptr<media::VideoDecoder> decoder = media::create_video_decoder(codec);
  // The decoder is checked before the output is opened, so an unsupported codec doesn't truncate
  // an existing file.
  if (!decoder) {
    std::fprintf(stderr, "media-decode: not supported yet: %s video\n", flv::video_codec_name(uint8_t(codec)).c_str());
    return 1;
  }
  out.file = std::fopen(path.c_str(), "wb");
  if (!out.file) {
    std::fprintf(stderr, "media-decode: cannot write %s\n", path.c_str());
    return 1;
  }
  int status = 0, damaged = 0;
  for (const auto& [ms, payload] : packets) {
    if (!decoder->decode(payload)) {
      // Messages stop after ten damaged frames, but the count goes on for the summary.
      if (damaged++ < 10) std::fprintf(stderr, "media-decode: frame at %u ms: %s\n", ms, decoder->error().c_str());
      status = 1;
      // Nothing is written in place of a damaged frame, so the output is shorter by that frame.
      continue;
    }
    if (!out.write(decoder->picture())) {
      status = 1;
      break;
    }
  }
  std::fclose(out.file);
  std::fprintf(stderr, "media-decode: %d frames written, %d damaged\n", out.frames, damaged);
  return status;
}

int decode_movie(const std::vector<uint8_t>& bytes, const std::string& video_out, const std::string& audio_out) {
  auto movie = swf::load_movie({bytes.data(), bytes.size()});
  if (!movie.ok()) {
    std::fprintf(stderr, "media-decode: %s\n", movie.error().c_str());
    return 1;
  }
  if (!audio_out.empty()) std::fprintf(stderr, "media-decode: not supported yet: --audio for SWF movies\n");
  // With --audio alone there is nothing to produce, so the status is 1; with --video as well, the
  // message above is a warning and decoding goes on.
  if (video_out.empty()) return 1;
  for (const auto& [id, def] : movie.value()->dictionary) {
    if (def->kind != swf::DefKind::Video) continue;
    const auto& stream = static_cast<const swf::VideoStreamDef&>(*def);
    double fps = movie.value()->header().frame_rate;
    std::vector<std::pair<uint32_t, ByteSpan>> packets;
    // Times come from the frame's index, and empty frames are skipped without renumbering: at 25
    // frames a second, index 10 stays at 400 ms. A rate of 0 is replaced by 1 here to avoid
    // dividing by zero, and by 25 for the output.
    for (size_t n = 0; n < stream.frames.size(); ++n)
      if (!stream.frames[n].empty()) packets.emplace_back(uint32_t(n * 1000 / (fps > 0 ? fps : 1)), stream.frames[n]);
    // The return inside the loop ends the search at the first video stream. The movie, which owns
    // the frame list, stays alive until the packets are written.
    return write_video(video_out, fps > 0 ? fps : 25, stream.codec, packets);
  }
  std::fprintf(stderr, "media-decode: the movie holds no video stream\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string input = argv[1], video_out, audio_out;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    // An option that ends the line without a file name fails this test and falls through to the
    // usage message.
    if (arg == "--video" && i + 1 < argc) {
      video_out = argv[++i];
    } else if (arg == "--audio" && i + 1 < argc) {
      audio_out = argv[++i];
    } else {
      return usage();
    }
  }
  if (video_out.empty() && audio_out.empty()) return usage();
  std::vector<uint8_t> bytes;
  std::string error;
  if (!tools::read_file(input, bytes, error)) {
    std::fprintf(stderr, "media-decode: %s\n", error.c_str());
    return 1;
  }
  // The first byte of a SWF file varies with its compression (F, C or Z), so the two after it
  // decide. This has to come before the next test, which would take a movie for MP3.
  if (bytes.size() >= 3 && bytes[1] == 'W' && bytes[2] == 'S') return decode_movie(bytes, video_out, audio_out);
  // Anything that is neither SWF nor FLV is tried as MP3, which has no fixed signature. Input
  // under 3 bytes goes on to the FLV demuxer.
  if (bytes.size() >= 3 && (bytes[0] != 'F' || bytes[1] != 'L' || bytes[2] != 'V')) {
    if (audio_out.empty()) return usage();
    return decode_mp3_file(bytes, audio_out);
  }
  flv::File file = flv::demux({bytes.data(), bytes.size()});
  int status = 0;
  // An error here doesn't end the run: the tags found are still decoded and the status reports the
  // damage.
  if (!file.error.empty()) {
    std::fprintf(stderr, "media-decode: %s\n", file.error.c_str());
    status = 1;
  }
  // A failure in the sound is remembered but doesn't keep the video from being written.
  if (!audio_out.empty() && decode_audio(file, audio_out) != 0) status = 1;
  if (video_out.empty()) return status;
  // The first video tag's codec is the stream's; tags of another (damage) are left out.
  int codec = -1;
  std::vector<std::pair<uint32_t, ByteSpan>> packets;
  for (const flv::Tag& tag : file.tags) {
    flv::VideoPacket packet;
    // Info frames carry a command instead of a picture, so they neither choose the codec nor reach
    // the decoder.
    if (tag.kind != flv::TagKind::video || !flv::parse_video(tag, packet) || packet.frame_type == flv::kInfoFrame) continue;
    if (codec < 0) codec = packet.codec;
    if (packet.codec == codec) packets.emplace_back(tag.timestamp_ms, packet.payload);
  }
  if (codec < 0) {
    std::fprintf(stderr, "media-decode: the file has no video\n");
    return 1;
  }
  // The output runs at one fixed rate, 25 if the metadata gives none; the tags' timestamps serve
  // just for messages in write_video().
  double fps = file.metadata.framerate > 0 ? file.metadata.framerate : 25;
  if (write_video(video_out, fps, codec, packets) != 0) status = 1;
  return status;
}
