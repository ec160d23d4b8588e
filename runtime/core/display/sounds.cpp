/*
 * Turns sound definitions and stream blocks into mixer voices and keeps each voice's volume in
 * step with the display tree. An event sound goes from start through decoded and play to the
 * mixer, and keep_owned records the voice so that a later transform change can reach it. A stream
 * needs stream_head before stream_block, which decodes a block and feeds the timeline's voice.
 * end_frame then ends the streams that got no block. Voice 0 means no voice throughout.
 */
#include "display/sounds.h"

#include <algorithm>

#include "display/movie_clip.h"
#include "display/stage.h"

namespace brelvin::display {

// Results are kept by the definition's address, null ones too, so a bad definition is decoded and
// warned about once. A definition must keep its address while this object lives.
std::shared_ptr<const media::DecodedSound> Sounds::decoded(const swf::SoundDef& def) {
  auto it = decoded_.find(&def);
  if (it != decoded_.end()) return it->second;
  media::SoundFormat format = media::sound_format(def.format, def.rate, def.sixteen_bit, def.stereo);
  auto sound = std::make_shared<media::DecodedSound>(media::decode_sound(format, def.data, def.sample_count, def.seek_samples));
  std::shared_ptr<const media::DecodedSound> result = sound;
  if (!sound->error.empty()) {
    stage_.warn("sound " + std::to_string(def.id) + ": " + sound->error);
    // An error that still left samples is only warned about, and the part that decoded is played.
    if (sound->samples.empty()) result = nullptr;
  }
  decoded_[&def] = result;
  return result;
}

media::VoiceId Sounds::start(const DisplayObject* owner, const swf::SoundDef& def, const swf::SoundInfo& info) {
  if (info.sync_stop) {
    mixer_.stop_tagged(def.id);
    return 0;
  }
  // The test goes by the definition's id alone, so a voice started by another owner also blocks
  // this one.
  if (info.sync_no_multiple && mixer_.playing_tagged(def.id)) return 0;
  std::shared_ptr<const media::DecodedSound> sound = decoded(def);
  if (!sound) return 0;
  media::VoiceOptions options;
  options.tag = def.id;
  options.loops = info.loops;
  if (info.has_in_point) options.in_point = info.in_point;
  if (info.has_out_point) options.out_point = info.out_point;
  for (const swf::EnvelopePoint& p : info.envelope) options.envelope.push_back({p.position, p.left, p.right});
  return play(owner, std::move(sound), std::move(options));
}

media::VoiceId Sounds::play(const DisplayObject* owner, std::shared_ptr<const media::DecodedSound> sound,
                            media::VoiceOptions options, const SoundTransform& own) {
  // The gains are worked out before the voice starts, so its first samples already have the right
  // volume.
  options.gains = gains_for(owner, own);
  media::VoiceId voice = mixer_.play(std::move(sound), options);
  keep_owned(voice, owner, own);
  return voice;
}

media::VoiceId Sounds::open_generated(const SoundTransform& own) {
  media::VoiceId voice = mixer_.open_stream(media::kMixRate, 2, gains_for(nullptr, own));
  keep_owned(voice, nullptr, own);
  return voice;
}

void Sounds::keep_owned(media::VoiceId voice, const DisplayObject* owner, const SoundTransform& transform) {
  if (!voice) return;
  Owned o;
  o.voice = voice;
  // An owner that has died and an owner that was never given both lock to null later; this flag
  // tells them apart.
  o.movie_owned = !owner;
  o.transform = transform;
  if (owner) o.owner = owner->weak_from_this();
  // Voices that ended are dropped here rather than on every mix.
  if (owned_.size() > 64)
    owned_.erase(std::remove_if(owned_.begin(), owned_.end(), [&](const Owned& x) { return !mixer_.playing(x.voice); }),
                 owned_.end());
  owned_.push_back(o);
}

void Sounds::set_voice_transform(media::VoiceId voice, const SoundTransform& own) {
  for (Owned& o : owned_) {
    if (o.voice != voice) continue;
    o.transform = own;
    auto owner = o.owner.lock();
    if (owner || o.movie_owned) mixer_.set_gains(voice, gains_for(owner.get(), own));
  }
}

bool Sounds::finished(media::VoiceId voice) const {
  return std::find(finished_.begin(), finished_.end(), voice) != finished_.end();
}

void Sounds::stop_owned(const DisplayObject* owner) {
  if (!owner) {
    mixer_.stop_all();
    owned_.clear();
    // Only the voice numbers are cleared: heads and decoders stay, so a later block opens a new
    // voice.
    for (auto& [timeline, s] : streams_) s.voice = 0;
    return;
  }
  for (const Owned& o : owned_)
    if (o.owner.lock().get() == owner) mixer_.stop(o.voice);
  stop_stream(owner);
}

SoundTransform Sounds::transform(const DisplayObject* owner) const {
  auto it = transforms_.find(owner);
  return it == transforms_.end() ? SoundTransform{} : it->second;
}

void Sounds::set_transform(const DisplayObject* owner, const SoundTransform& transform) {
  transforms_[owner] = transform;
  refresh_gains();
}

void Sounds::forget(const DisplayObject* object) {
  // This sets the stream's voice to 0, so refresh_gains no longer walks up from the stored owner
  // pointer.
  stop_stream(object);
  // The key is a bare address, which a new object could get; a leftover entry would give it this
  // transform.
  transforms_.erase(object);
}

// The voice's own transform, the owner's, then each parent's, then the
// movie's, as one 2x2 gain matrix.
media::ChannelGains Sounds::gains_for(const DisplayObject* owner, const SoundTransform& own) const {
  double g[2][2] = {{1, 0}, {0, 1}};  // g[out][in]
  auto apply = [&](const SoundTransform& t) {
    // Rows are outputs and columns inputs, and each new transform multiplies from the left, so it
    // works on what the earlier ones put out. With an own volume of 0.5 and an owner volume of
    // 0.5, left to left becomes 0.5 * 0.5 = 0.25.
    double m[2][2] = {{t.left_to_left * t.volume, t.right_to_left * t.volume},
                      {t.left_to_right * t.volume, t.right_to_right * t.volume}};
    double r[2][2];
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) r[i][j] = m[i][0] * g[0][j] + m[i][1] * g[1][j];
    std::copy(&r[0][0], &r[0][0] + 4, &g[0][0]);
  };
  apply(own);
  for (const DisplayObject* o = owner; o; o = o->parent()) {
    auto it = transforms_.find(o);
    if (it != transforms_.end()) apply(it->second);
  }
  // The parent walk stops before null, so the movie's entry is applied here, once and last.
  auto movie = transforms_.find(nullptr);
  if (movie != transforms_.end()) apply(movie->second);
  media::ChannelGains gains;
  gains.left_to_left = float(g[0][0]);
  gains.right_to_left = float(g[0][1]);
  gains.left_to_right = float(g[1][0]);
  gains.right_to_right = float(g[1][1]);
  return gains;
}

void Sounds::refresh_gains() {
  for (const Owned& o : owned_) {
    if (!mixer_.playing(o.voice)) continue;
    auto owner = o.owner.lock();
    if (owner || o.movie_owned) mixer_.set_gains(o.voice, gains_for(owner.get(), o.transform));
  }
  for (const auto& [timeline, s] : streams_)
    if (s.voice) mixer_.set_gains(s.voice, gains_for(s.owner));
}

void Sounds::stream_head(const DisplayObject* timeline, const swf::StreamHead& head) {
  Stream& s = streams_[timeline];
  if (s.voice) mixer_.stop(s.voice);
  s = Stream{};
  s.head = head;
  s.owner = timeline;
  media::DecoderChoice choice = media::make_sound_decoder(head.format);
  if (!choice.decoder) {
    stage_.warn("stream sound: " + choice.error);
    s.failed = true;
  }
  s.decoder = std::move(choice.decoder);
}

void Sounds::stream_block(const DisplayObject* timeline, ByteSpan block) {
  auto it = streams_.find(timeline);
  if (it == streams_.end() || it->second.failed) return;
  Stream& s = it->second;
  s.fed = true;
  bool starting = !s.voice || !mixer_.playing(s.voice);
  size_t skip = 0;
  if (s.head.format.codec == media::SoundCodec::Mp3) {
    swf::Mp3StreamBlock mp3 = swf::read_mp3_stream_block(block);
    block = mp3.frames;
    // After a jump the decoder's bit reservoir holds another part of the stream.
    if (s.jumped) s.decoder = media::make_sound_decoder(s.head.format).decoder;
    // Counted per channel, while block_ holds one value for each channel: 100 samples of stereo
    // drop 200 values. Only a new voice skips; in a running one it would cut a gap.
    if (starting) skip = size_t(mp3.seek_samples) * s.head.format.channels;
  }
  s.jumped = false;
  block_.clear();
  if (!s.decoder->decode(block, block_)) {
    stage_.warn("stream sound: " + s.decoder->error());
    // Values decoded before the error are still fed below; later blocks are ignored until a new
    // head.
    s.failed = true;
  }
  block_.erase(block_.begin(), block_.begin() + std::ptrdiff_t(std::min(skip, block_.size())));
  if (starting) s.voice = mixer_.open_stream(s.head.format.rate, s.head.format.channels, gains_for(s.owner));
  mixer_.feed(s.voice, block_);
}

void Sounds::stop_stream(const void* timeline) {
  auto it = streams_.find(timeline);
  if (it == streams_.end()) return;
  it->second.jumped = true;
  if (!it->second.voice) return;
  mixer_.stop(it->second.voice);
  it->second.voice = 0;
}

// The queue length is divided by the rate: 4410 queued at 44100 per second is 100 ms.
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
  // The list is replaced, not added to, so an ended voice is reported for one frame only.
  finished_ = mixer_.take_finished();
  for (auto& [timeline, s] : streams_) {
    if (!s.fed && s.voice) {
      // Giving up the voice number here lets the queued sound play out while a later block opens a
      // fresh voice.
      mixer_.end_stream(s.voice);
      s.voice = 0;
    }
    s.fed = false;
  }
}

void Sounds::mix(int16_t* out, size_t frames) {
  output_live_ = true;
  mixer_.mix(out, frames);
}

}  // namespace brelvin::display
