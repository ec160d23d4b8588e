// The one mixer: every playing sound is a voice, resampled to 44.1 kHz
// stereo, shaped by its envelope and transform, summed, then scaled by the
// global volume. Event voices play a decoded sound (with in/out points and
// loops); stream voices play what the timeline feeds them, block by block.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "media/sound_decoder.h"

namespace brelvin::media {

constexpr uint32_t kMixRate = 44100;

using VoiceId = uint32_t;  // 0 is no voice

struct EnvelopeLevel {
  uint32_t position = 0;  // output samples (44.1 kHz) from the voice's start
  uint16_t left = 32768, right = 32768;  // 32768 is full level
};

// How a voice's channels reach the speakers: the four gains of a sound
// transform with its volume folded in.
struct ChannelGains {
  float left_to_left = 1, left_to_right = 0, right_to_left = 0, right_to_right = 1;
  bool operator==(const ChannelGains& o) const {
    return left_to_left == o.left_to_left && left_to_right == o.left_to_right &&
           right_to_left == o.right_to_left && right_to_right == o.right_to_right;
  }
};

struct VoiceOptions {
  uint32_t in_point = 0;   // first sample frame played, at the sound's rate
  uint32_t out_point = 0;  // frame where each loop ends; 0 is the sound's end
  uint32_t loops = 1;      // times through; 0 plays once
  std::vector<EnvelopeLevel> envelope;
  ChannelGains gains;
  uint32_t tag = 0;  // the caller's mark (a sound's id), for stop_tagged
};

class Mixer {
 public:
  Mixer();
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  VoiceId play(std::shared_ptr<const DecodedSound> sound, const VoiceOptions& options);
  VoiceId open_stream(uint32_t rate, uint8_t channels, ChannelGains gains = {});
  // Appends samples (interleaved, the stream's channels) to a stream voice.
  void feed(VoiceId stream, const std::vector<int16_t>& samples);
  // A stream voice whose feed ended finishes once it has played what it has.
  void end_stream(VoiceId stream);
  // Samples a stream voice holds and has not played yet, per channel, at its rate.
  size_t queued(VoiceId stream) const;

  void stop(VoiceId voice);
  void stop_tagged(uint32_t tag);
  void stop_all();
  bool playing(VoiceId voice) const;
  bool playing_tagged(uint32_t tag) const;
  void set_gains(VoiceId voice, const ChannelGains& gains);
  // Output samples played since the voice started, and within its current loop.
  uint64_t played(VoiceId voice) const;
  uint64_t played_in_loop(VoiceId voice) const;
  // The loudest sample of the voice in the last mix call, 0 to 1 per side.
  void peaks(VoiceId voice, float& left, float& right) const;

  // The last `frames` frames mixed (at most kRecentFrames), oldest first,
  // interleaved stereo from -1 to 1, before the page's volume and mute: what
  // the movie itself sounds like, for its spectrum.
  static constexpr size_t kRecentFrames = 4096;
  void recent(float* out, size_t frames) const;

  void set_volume(float volume) { volume_ = volume; }
  void set_muted(bool muted) { muted_ = muted; }
  bool muted() const { return muted_; }

  // Writes frames of interleaved stereo output. Voices that ended are
  // reported once by take_finished.
  void mix(int16_t* out, size_t frames);
  std::vector<VoiceId> take_finished();
  size_t voice_count() const { return voices_.size(); }

 private:
  struct Voice;
  Voice* find(VoiceId id);
  const Voice* find(VoiceId id) const;
  VoiceId add(std::unique_ptr<Voice> voice);
  bool render(Voice& v, float* bus, size_t frames);

  std::vector<std::unique_ptr<Voice>> voices_;
  std::vector<VoiceId> finished_;
  std::vector<float> bus_;
  std::vector<float> recent_ = std::vector<float>(kRecentFrames * 2, 0.0f);
  size_t recent_next_ = 0;  // frame of recent_ the next mix writes
  VoiceId next_id_ = 1;
  float volume_ = 1;
  bool muted_ = false;
};

}  // namespace brelvin::media
