/*
 * Queues decoder work for the embedder and holds the embedder's answers until the playback takes
 * them. Opening, decoding, flushing and closing go through one list in call order, while pictures,
 * sound, errors and the drained mark collect in the output kept under the decoder's id. An entry
 * in open_ is what makes an id live; calls with another id change nothing.
 */
#include "media/platform_decoders.h"

#include <algorithm>

namespace brelvin::media {
namespace {

// Pictures waiting for their time: a playback takes them every update, so
// more than this means nobody is taking them (or the embedder floods us).
constexpr size_t kMaxWaitingFrames = 16;
// Sound waiting to be taken, in samples (about 6 s of 48 kHz stereo).
constexpr size_t kMaxWaitingSamples = 48000 * 2 * 6;

uint32_t g_next_id = 1;

PlatformWork work_for(PlatformWork::Op op, uint32_t id) {
  PlatformWork work;
  work.op = op;
  work.id = id;
  return work;
}

}  // namespace

uint32_t PlatformDecoders::open(PlatformKind kind, std::string codec, ByteSpan config, uint32_t rate,
                                uint8_t channels) {
  if (!available(kind)) return 0;
  uint32_t id = g_next_id++;
  // 0 is what open returns for no decoder, so the counter skips it when it wraps.
  if (g_next_id == 0) g_next_id = 1;
  open_[id] = {};
  PlatformWork work = work_for(PlatformWork::Op::open, id);
  work.kind = kind;
  work.codec = std::move(codec);
  work.rate = rate;
  work.channels = channels;
  work.bytes.assign(config.begin(), config.end());
  work_.push_back(std::move(work));
  return id;
}

void PlatformDecoders::decode(uint32_t id, ByteSpan packet, int64_t time_us, bool key) {
  if (!open_.count(id)) return;
  PlatformWork work = work_for(PlatformWork::Op::decode, id);
  work.bytes.assign(packet.begin(), packet.end());
  work.time_us = time_us;
  work.key = key;
  work_.push_back(std::move(work));
}

void PlatformDecoders::flush(uint32_t id) {
  if (open_.count(id)) work_.push_back(work_for(PlatformWork::Op::flush, id));
}

void PlatformDecoders::close(uint32_t id) {
  if (!open_.erase(id)) return;
  // Work the embedder has not taken yet need not reach it.
  work_.erase(std::remove_if(work_.begin(), work_.end(),
                             [id](const PlatformWork& w) { return w.id == id && w.op != PlatformWork::Op::open; }),
              work_.end());
  // Only this id's open can still be queued here. If it is, the embedder has not seen the decoder,
  // so dropping the open is enough; otherwise it must be told to close.
  auto opened = std::find_if(work_.begin(), work_.end(), [id](const PlatformWork& w) { return w.id == id; });
  if (opened != work_.end()) work_.erase(opened);
  else work_.push_back(work_for(PlatformWork::Op::close, id));
}

PlatformOutput PlatformDecoders::take(uint32_t id) {
  auto it = open_.find(id);
  if (it == open_.end()) return {};
  PlatformOutput out = std::move(it->second);
  // Clears the drained mark too, so one take reports it once.
  it->second = {};
  it->second.error = out.error;  // a failure lasts
  return out;
}

void PlatformDecoders::drained(uint32_t id) {
  auto it = open_.find(id);
  if (it != open_.end()) it->second.drained = true;
}

void PlatformDecoders::frame(uint32_t id, int64_t time_us, int width, int height, ByteSpan rgba) {
  auto it = open_.find(id);
  if (it == open_.end() || width <= 0 || height <= 0 || rgba.size != size_t(width) * size_t(height) * 4) return;
  std::vector<PlatformFrame>& frames = it->second.frames;
  // When full, the oldest picture makes room for the new one.
  if (frames.size() >= kMaxWaitingFrames) frames.erase(frames.begin());
  frames.push_back({time_us, width, height, std::vector<uint8_t>(rgba.begin(), rgba.end())});
}

void PlatformDecoders::sound(uint32_t id, int64_t time_us, uint32_t rate, uint8_t channels, const int16_t* samples,
                             size_t count) {
  auto it = open_.find(id);
  if (it == open_.end() || rate == 0 || channels == 0 || channels > 2 || count % channels) return;
  size_t waiting = 0;
  for (const PlatformSound& s : it->second.sound) waiting += s.samples.size();
  // Here the new block is dropped instead, and what already waits stays whole. Samples of both
  // channels count: with 575000 waiting, a block of 1000 just fits and one of 1002 does not.
  if (waiting + count > kMaxWaitingSamples) return;
  it->second.sound.push_back({time_us, rate, channels, std::vector<int16_t>(samples, samples + count)});
}

void PlatformDecoders::failed(uint32_t id, std::string message) {
  auto it = open_.find(id);
  // The first message stays. An empty one is replaced, since an empty error means the decoder has
  // not failed.
  if (it != open_.end() && it->second.error.empty()) it->second.error = message.empty() ? "decoder failed" : message;
}

}  // namespace brelvin::media
