#include "display/sounds.h"

#include "display/stage.h"

namespace brelvin::display {

std::shared_ptr<const media::DecodedSound> Sounds::decoded(const swf::SoundDef& def) {
  auto it = decoded_.find(&def);
  if (it != decoded_.end()) return it->second;
  media::SoundFormat format = media::sound_format(def.format, def.rate, def.sixteen_bit, def.stereo);
  auto sound = std::make_shared<media::DecodedSound>(media::decode_sound(format, def.data, def.sample_count));
  std::shared_ptr<const media::DecodedSound> result = sound;
  if (!sound->error.empty()) {
    stage_.warn("sound " + std::to_string(def.id) + ": " + sound->error);
    if (sound->samples.empty()) result = nullptr;
  }
  decoded_[&def] = result;
  return result;
}

media::VoiceId Sounds::start(const swf::SoundDef& def, const swf::SoundInfo& info) {
  if (info.sync_stop) {
    mixer_.stop_tagged(def.id);
    return 0;
  }
  if (info.sync_no_multiple && mixer_.playing_tagged(def.id)) return 0;
  std::shared_ptr<const media::DecodedSound> sound = decoded(def);
  if (!sound) return 0;
  media::VoiceOptions options;
  options.tag = def.id;
  options.loops = info.loops;
  if (info.has_in_point) options.in_point = info.in_point;
  if (info.has_out_point) options.out_point = info.out_point;
  for (const swf::EnvelopePoint& p : info.envelope) options.envelope.push_back({p.position, p.left, p.right});
  return mixer_.play(std::move(sound), options);
}

void Sounds::stream_head(const void* timeline, const swf::StreamHead& head) {
  Stream& s = streams_[timeline];
  if (s.voice) mixer_.stop(s.voice);
  s = Stream{};
  s.head = head;
  media::DecoderChoice choice = media::make_sound_decoder(head.format);
  if (!choice.decoder) {
    stage_.warn("stream sound: " + choice.error);
    s.failed = true;
  }
  s.decoder = std::move(choice.decoder);
}

void Sounds::stream_block(const void* timeline, ByteSpan block) {
  auto it = streams_.find(timeline);
  if (it == streams_.end() || it->second.failed) return;
  Stream& s = it->second;
  s.fed = true;
  block_.clear();
  if (!s.decoder->decode(block, block_)) {
    stage_.warn("stream sound: " + s.decoder->error());
    s.failed = true;
  }
  if (!s.voice || !mixer_.playing(s.voice)) s.voice = mixer_.open_stream(s.head.format.rate, s.head.format.channels);
  mixer_.feed(s.voice, block_);
}

void Sounds::stop_stream(const void* timeline) {
  auto it = streams_.find(timeline);
  if (it == streams_.end() || !it->second.voice) return;
  mixer_.stop(it->second.voice);
  it->second.voice = 0;
}

double Sounds::stream_lead_ms() const {
  double lead = 0;
  for (const auto& [timeline, s] : streams_) {
    if (!s.voice || !mixer_.playing(s.voice)) continue;
    lead = std::max(lead, mixer_.queued(s.voice) * 1000.0 / s.head.format.rate);
  }
  return lead;
}

bool Sounds::has_stream() const {
  for (const auto& [timeline, s] : streams_)
    if (s.voice && mixer_.playing(s.voice)) return true;
  return false;
}

void Sounds::end_frame() {
  for (auto& [timeline, s] : streams_) {
    if (!s.fed && s.voice) {
      mixer_.end_stream(s.voice);
      s.voice = 0;
    }
    s.fed = false;
  }
}

void Sounds::mix(int16_t* out, size_t frames) { mixer_.mix(out, frames); }

}  // namespace brelvin::display
