/*
 * Adds the playing voices together on a float stereo bus and writes the sum as 16-bit samples.
 * play and open_stream pass a new voice to add, which gives it the id that later calls look up; an
 * id no longer held is ignored or answered with zero. mix has render add each voice to the bus and
 * drops a voice once render reports its end, leaving its id for take_finished. The bus is kept in
 * a ring for recent before volume and mute apply. No lock guards this state, so calls from several
 * threads need one outside.
 */
#include "media/mixer.h"

#include <algorithm>
#include <cmath>

namespace brelvin::media {

// An event voice reads a range of a shared sound, a stream voice its own queue; samples hides the
// difference from render.
struct Mixer::Voice {
  VoiceId id = 0;
  uint32_t tag = 0;
  std::shared_ptr<const DecodedSound> sound;  // an event voice's samples
  std::vector<int16_t> queue;                 // a stream voice's samples
  size_t queue_read = 0;                      // frames of queue already played
  bool is_stream = false, stream_ended = false;
  uint32_t rate = kMixRate;
  uint8_t channels = 1;
  uint32_t begin = 0, end = 0;  // the event sound's frames each loop plays
  uint32_t loops_left = 1;
  uint64_t phase = 0;  // 32.32 fixed point frames into the loop or the queue
  uint64_t played = 0, played_in_loop = 0;
  std::vector<EnvelopeLevel> envelope;
  ChannelGains gains;
  float peak_left = 0, peak_right = 0;

  const int16_t* samples(size_t& frames) const {
    if (is_stream) {
      frames = queue.size() / channels - queue_read;
      return queue.data() + queue_read * channels;
    }
    frames = end - begin;
    return sound->samples.data() + size_t(begin) * channels;
  }

  // Envelope levels at the voice's current output sample, 0 to 1.
  void levels(float& left, float& right) const {
    if (envelope.empty()) {
      left = right = 1;
      return;
    }
    // Finds the points on either side of the current sample, so positions must ascend. Before the
    // first point or past the last, both are the same point and t stays 0. With full level at 0
    // and silence at 44100, sample 22050 gives t = 0.5 and level 0.5.
    size_t next = 0;
    while (next < envelope.size() && envelope[next].position <= played) ++next;
    const EnvelopeLevel& a = envelope[next ? next - 1 : 0];
    const EnvelopeLevel& b = envelope[next < envelope.size() ? next : envelope.size() - 1];
    float t = 0;
    if (b.position > a.position && played > a.position)
      t = std::min(1.0f, float(played - a.position) / float(b.position - a.position));
    left = (a.left + (float(b.left) - a.left) * t) / 32768.0f;
    right = (a.right + (float(b.right) - a.right) * t) / 32768.0f;
  }
};

// Defined here because destroying a unique_ptr to Voice needs the complete type, which the header
// only declares.
Mixer::Mixer() = default;
Mixer::~Mixer() = default;

VoiceId Mixer::add(std::unique_ptr<Voice> voice) {
  voice->id = next_id_++;
  // Zero means no voice, so the counter steps over it when it wraps.
  if (next_id_ == 0) next_id_ = 1;
  VoiceId id = voice->id;
  voices_.push_back(std::move(voice));
  return id;
}

VoiceId Mixer::play(std::shared_ptr<const DecodedSound> sound, const VoiceOptions& options) {
  if (!sound || sound->channels == 0 || sound->rate == 0) return 0;
  auto v = std::make_unique<Voice>();
  v->tag = options.tag;
  v->rate = sound->rate;
  v->channels = sound->channels;
  uint32_t frames = uint32_t(sound->frames());
  // A range outside the sound is pulled in: with 1000 frames, in 1200 and out 800, both ends
  // become 800 and render finishes the empty voice at its first frame.
  v->end = options.out_point && options.out_point < frames ? options.out_point : frames;
  v->begin = std::min(options.in_point, v->end);
  // At least 1, because render decrements before it compares and 0 would wrap.
  v->loops_left = std::max<uint32_t>(options.loops, 1);
  v->envelope = options.envelope;
  v->gains = options.gains;
  v->sound = std::move(sound);
  return add(std::move(v));
}

VoiceId Mixer::open_stream(uint32_t rate, uint8_t channels, ChannelGains gains) {
  if (rate == 0 || channels == 0 || channels > 2) return 0;
  auto v = std::make_unique<Voice>();
  v->is_stream = true;
  v->rate = rate;
  v->channels = channels;
  v->gains = gains;
  return add(std::move(v));
}

void Mixer::feed(VoiceId stream, const std::vector<int16_t>& samples) {
  Voice* v = find(stream);
  if (!v || !v->is_stream) return;
  // Played samples are dropped in bulk, not one block at a time.
  if (v->queue_read > 8192 && v->queue_read * 2 > v->queue.size() / v->channels) {
    v->queue.erase(v->queue.begin(), v->queue.begin() + ptrdiff_t(v->queue_read * v->channels));
    v->queue_read = 0;
  }
  // Cuts a trailing part frame so the channels stay in step: 5 samples fed to a stereo stream add
  // 4.
  v->queue.insert(v->queue.end(), samples.begin(), samples.end() - ptrdiff_t(samples.size() % v->channels));
}

void Mixer::end_stream(VoiceId stream) {
  if (Voice* v = find(stream)) v->stream_ended = true;
}

size_t Mixer::queued(VoiceId stream) const {
  const Voice* v = find(stream);
  if (!v || !v->is_stream) return 0;
  size_t frames;
  v->samples(frames);
  // phase can step past the last queued frame when a stream starves, so the result is held at 0.
  size_t done = size_t(v->phase >> 32);
  return frames > done ? frames - done : 0;
}

Mixer::Voice* Mixer::find(VoiceId id) {
  for (auto& v : voices_)
    if (v->id == id) return v.get();
  return nullptr;
}

const Mixer::Voice* Mixer::find(VoiceId id) const {
  for (auto& v : voices_)
    if (v->id == id) return v.get();
  return nullptr;
}

// Voices removed by the stop calls do not enter finished_, so take_finished does not report them.
void Mixer::stop(VoiceId voice) {
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [&](auto& v) { return v->id == voice; }),
                voices_.end());
}

void Mixer::stop_tagged(uint32_t tag) {
  voices_.erase(std::remove_if(voices_.begin(), voices_.end(), [&](auto& v) { return v->tag == tag; }),
                voices_.end());
}

void Mixer::stop_all() { voices_.clear(); }
bool Mixer::playing(VoiceId voice) const { return find(voice) != nullptr; }

bool Mixer::playing_tagged(uint32_t tag) const {
  for (auto& v : voices_)
    if (v->tag == tag) return true;
  return false;
}

void Mixer::set_gains(VoiceId voice, const ChannelGains& gains) {
  if (Voice* v = find(voice)) v->gains = gains;
}

uint64_t Mixer::played(VoiceId voice) const {
  const Voice* v = find(voice);
  return v ? v->played : 0;
}

uint64_t Mixer::played_in_loop(VoiceId voice) const {
  const Voice* v = find(voice);
  return v ? v->played_in_loop : 0;
}

void Mixer::peaks(VoiceId voice, float& left, float& right) const {
  const Voice* v = find(voice);
  left = v ? v->peak_left : 0;
  right = v ? v->peak_right : 0;
}

// Adds the voice's next frames to the bus; false once it has ended.
bool Mixer::render(Voice& v, float* bus, size_t frames) {
  // Input frames per output frame in 32.32 fixed point: 22050 Hz gives 0x80000000, half a frame,
  // so each input frame spans two outputs.
  const uint64_t step = (uint64_t(v.rate) << 32) / kMixRate;
  const int right = v.channels > 1 ? 1 : 0;
  size_t available;
  const int16_t* data = v.samples(available);
  v.peak_left = v.peak_right = 0;
  for (size_t f = 0; f < frames; ++f) {
    size_t i = size_t(v.phase >> 32);
    if (i >= available) {
      if (v.is_stream) {
        // A starved stream waits for its next block; an ended one is done.
        if (v.stream_ended) return false;
        // phase and played stand still while starved, and the rest of the block gets nothing from
        // this voice.
        break;
      }
      if (--v.loops_left == 0 || available == 0) return false;
      // Taking off the loop's length instead of zeroing keeps the overshoot: 100.25 in a 100-frame
      // loop becomes 0.25.
      v.phase -= uint64_t(available) << 32;
      v.played_in_loop = 0;
      i = size_t(v.phase >> 32);
    }
    const int16_t* s0 = data + i * v.channels;
    // The last frame blends with itself, as no frame follows it in the data.
    const int16_t* s1 = i + 1 < available ? s0 + v.channels : s0;
    float frac = float(uint32_t(v.phase)) * (1.0f / 4294967296.0f);
    float in_left = s0[0] + (s1[0] - s0[0]) * frac;
    float in_right = s0[right] + (s1[right] - s0[right]) * frac;
    float env_left, env_right;
    // Uses played, which loops do not reset, so the envelope spans the whole voice.
    v.levels(env_left, env_right);
    in_left *= env_left;
    in_right *= env_right;
    const ChannelGains& g = v.gains;
    float out_left = in_left * g.left_to_left + in_right * g.right_to_left;
    float out_right = in_left * g.left_to_right + in_right * g.right_to_right;
    bus[2 * f] += out_left;
    bus[2 * f + 1] += out_right;
    v.peak_left = std::max(v.peak_left, std::fabs(out_left) / 32768.0f);
    v.peak_right = std::max(v.peak_right, std::fabs(out_right) / 32768.0f);
    v.phase += step;
    ++v.played;
    ++v.played_in_loop;
  }
  return true;
}

void Mixer::mix(int16_t* out, size_t frames) {
  bus_.assign(frames * 2, 0.0f);
  for (size_t i = 0; i < voices_.size();) {
    if (render(*voices_[i], bus_.data(), frames)) {
      ++i;
      continue;
    }
    // An ended voice has already added its last frames to the bus. The next voice slides into
    // index i, so i does not advance.
    finished_.push_back(voices_[i]->id);
    voices_.erase(voices_.begin() + ptrdiff_t(i));
  }
  for (size_t f = 0; f < frames; ++f) {
    for (int c = 0; c < 2; ++c) recent_[2 * recent_next_ + c] = std::clamp(bus_[2 * f + c] / 32768.0f, -1.0f, 1.0f);
    recent_next_ = (recent_next_ + 1) % kRecentFrames;
  }
  float gain = muted_ ? 0.0f : volume_;
  for (size_t i = 0; i < frames * 2; ++i) {
    float s = std::nearbyint(bus_[i] * gain);
    // Clamped before the cast, since a float outside the int16_t range has no defined conversion.
    out[i] = int16_t(s > 32767.0f ? 32767 : s < -32768.0f ? -32768 : s);
  }
}

void Mixer::recent(float* out, size_t frames) const {
  frames = std::min(frames, kRecentFrames);
  // Adding kRecentFrames first keeps the unsigned difference from wrapping: next 10 and 512 frames
  // asked gives 3594.
  size_t from = (recent_next_ + kRecentFrames - frames) % kRecentFrames;
  for (size_t f = 0; f < frames; ++f) {
    size_t at = (from + f) % kRecentFrames;
    out[2 * f] = recent_[2 * at];
    out[2 * f + 1] = recent_[2 * at + 1];
  }
}

std::vector<VoiceId> Mixer::take_finished() {
  std::vector<VoiceId> done;
  done.swap(finished_);
  return done;
}

}  // namespace brelvin::media
