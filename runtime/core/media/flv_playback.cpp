#include "media/flv_playback.h"

namespace brelvin::media {
namespace {

// Sound is decoded this far ahead of the clock, so the mixer never starves
// between two updates (a frame at 10 fps is 100 ms).
constexpr uint32_t kSoundLeadMs = 500;
// Packets for the embedder's video decoder go out this far ahead, so their
// pictures are back when they are due (its decoding is asynchronous).
constexpr uint32_t kPlatformVideoLeadMs = 150;

// A clock reading in whole milliseconds, held inside the range of tag times
// (a movie may seek anywhere; tag times reach 2^32 - 1).
uint32_t whole_ms(double ms) {
  if (!(ms > 0)) return 0;
  return ms < double(UINT32_MAX) ? uint32_t(ms) : UINT32_MAX;
}

// Why a track cannot be decoded: the platform's reason when it was asked
// and has no decoder, else ours.
std::string missing_decoder(const PlatformDecoders* platform, const char* track) {
  std::string why = platform ? platform->unavailable_reason() : std::string();
  return why.empty() ? std::string("not supported yet: ") + track : std::string(track) + ": " + why;
}

}  // namespace

FlvPlayback::~FlvPlayback() {
  close_voice();
  close_avc_decoder();
}

void FlvPlayback::unsupported(PlaybackEvent::Kind kind, const std::string& message) {
  for (const std::string& told : told_)
    if (told == message) return;
  told_.push_back(message);
  events_.push_back({kind, message, {}});
}

void FlvPlayback::close_avc_decoder() {
  if (avc_decoder_) platform_->close(avc_decoder_);
  avc_decoder_ = 0;
  avc_flushed_ = avc_drained_ = false;
}

void FlvPlayback::close_aac_decoder() {
  if (aac_decoder_) platform_->close(aac_decoder_);
  aac_decoder_ = 0;
  aac_flushed_ = aac_drained_ = false;
}


void FlvPlayback::append(ByteSpan bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  scan();
}

void FlvPlayback::finish() {
  finished_ = true;
  scan();
  if (error_.empty() && scanner_ && scanner_->position() < bytes_.size())
    error_ = "file ends inside the FLV tag at byte " + std::to_string(base_ + scanner_->position());
}

void FlvPlayback::restart_at(size_t file_offset, double seconds) {
  if (!scanner_) return;
  bytes_.clear();
  index_.clear();
  base_ = file_offset;
  finished_ = false;
  scanner_->seek(0);
  flush_to(seconds > 0 ? uint32_t(seconds * 1000) : 0);
  next_video_ = next_script_ = next_audio_ = 0;
  buffering_ = true;
  event(PlaybackEvent::Kind::seek_notify);
}

// Tags are indexed by file offset; the scanner works on bytes_, which begin
// at base_.
flv::Tag FlvPlayback::tag_at(size_t entry) const {
  flv::TagScanner at(header_);
  at.seek(index_[entry].offset - base_);
  flv::Tag tag;
  at.next({bytes_.data(), bytes_.size()}, tag);
  tag.offset += base_;
  return tag;
}

void FlvPlayback::scan() {
  ByteSpan all(bytes_.data(), bytes_.size());
  if (!scanner_) {
    if (bytes_.size() < 13 && !finished_) return;
    Result<flv::Header> header = flv::read_header(all);
    if (!header.ok()) {
      error_ = header.error();
      return;
    }
    header_ = header.value();
    scanner_ = std::make_unique<flv::TagScanner>(header_);
  }
  flv::Tag tag;
  flv::Step step;
  while ((step = scanner_->next(all, tag)) == flv::Step::tag) {
    bool key = false;
    if (tag.kind == flv::TagKind::video && !tag.body.empty()) key = (tag.body[0] >> 4) == flv::kKeyFrame;
    if (tag.kind == flv::TagKind::script && !has_metadata_) {
      Result<flv::ScriptData> script = flv::parse_script(tag);
      if (script.ok() && script->name == "onMetaData") {
        has_metadata_ = true;
        metadata_ = flv::read_metadata(script->value);
        events_.push_back({PlaybackEvent::Kind::metadata, script->name, script->value});
      }
    }
    index_.push_back({tag.kind, tag.timestamp_ms, tag.offset + base_, key});
  }
  if (step == flv::Step::error) error_ = scanner_->error();
}

double FlvPlayback::clock_ms() const {
  if (voice_ && mixer_) return base_ms_ + double(mixer_->played(voice_)) * 1000.0 / kMixRate;
  return base_ms_ + elapsed_ms_;
}

double FlvPlayback::time() const { return clock_ms() / 1000.0; }

double FlvPlayback::buffer_length() const {
  if (index_.empty()) return 0;
  double ahead = (double(index_.back().time_ms) - clock_ms()) / 1000.0;
  return ahead > 0 ? ahead : 0;
}

// The sound's decoder goes with its voice: what it still holds belongs to
// the old position.
void FlvPlayback::close_voice() {
  if (voice_ && mixer_) mixer_->stop(voice_);
  voice_ = 0;
  close_aac_decoder();
}

void FlvPlayback::pause() {
  if (paused_) return;
  base_ms_ = clock_ms();
  elapsed_ms_ = 0;
  close_voice();
  paused_ = true;
}

void FlvPlayback::resume() {
  if (!paused_) return;
  paused_ = false;
  // The sound restarts from the first tag at or after the paused time.
  next_audio_ = 0;
  while (next_audio_ < index_.size() && index_[next_audio_].time_ms < whole_ms(base_ms_)) ++next_audio_;
}

double FlvPlayback::seek(double seconds) {
  uint32_t target = whole_ms(seconds * 1000);
  size_t key = 0;
  bool found = false;
  // The metadata's index first: its positions name tags by file offset.
  for (size_t k = 0; k < metadata_.keyframe_times.size(); ++k) {
    if (metadata_.keyframe_times[k] * 1000 > target) break;
    for (size_t i = 0; i < index_.size(); ++i) {
      if (index_[i].offset == size_t(metadata_.keyframe_positions[k])) {
        key = i;
        found = true;
      }
    }
  }
  if (!found) {
    for (size_t i = 0; i < index_.size() && index_[i].time_ms <= target; ++i)
      if (index_[i].kind == flv::TagKind::video && index_[i].key) key = i;
  }
  uint32_t key_ms = index_.empty() ? 0 : index_[key].time_ms;
  flush_to(key_ms);
  next_video_ = next_script_ = key;
  next_audio_ = 0;
  while (next_audio_ < index_.size() && index_[next_audio_].time_ms < key_ms) ++next_audio_;
  event(PlaybackEvent::Kind::seek_notify);
  return key_ms / 1000.0;
}

void FlvPlayback::flush_to(uint32_t ms) {
  close_voice();
  decoder_.reset();
  close_avc_decoder();
  avc_frames_.clear();
  sound_.reset();  // a codec's state (MP3's bit reservoir) belongs to the old position
  samples_.clear();
  base_ms_ = ms;
  elapsed_ms_ = 0;
  stopped_ = false;
}

void FlvPlayback::feed_audio_until(uint32_t ms) {
  for (; next_audio_ < index_.size() && index_[next_audio_].time_ms <= ms; ++next_audio_) {
    if (index_[next_audio_].kind != flv::TagKind::audio || no_sound_ || !mixer_ || !sound_output_) continue;
    flv::Tag tag = tag_at(next_audio_);
    flv::AudioPacket packet;
    if (!flv::parse_audio(tag, packet)) continue;
    if (packet.format == flv::kAac) {
      send_aac(packet, index_[next_audio_].time_ms);
      continue;
    }
    if (!sound_) {
      sound_flags_ = tag.body[0];
      SoundFormat format = flv_sound_format(packet);
      DecoderChoice choice = make_sound_decoder(format);
      if (!choice.decoder) {
        // Played without sound: the video keeps the wall clock.
        no_sound_ = true;
        error_ = choice.error;
        continue;
      }
      sound_ = std::move(choice.decoder);
      voice_rate_ = format.rate;
      voice_channels_ = format.channels;
    }
    if (tag.body[0] != sound_flags_) continue;
    samples_.clear();
    sound_->decode(packet.payload, samples_);
    if (!voice_) {
      base_ms_ = clock_ms();
      elapsed_ms_ = 0;
      // MP3 frames name their own rate, which the tag's rate field may not hold.
      if (sound_->stream_rate()) voice_rate_ = sound_->stream_rate();
      voice_ = mixer_->open_stream(voice_rate_, voice_channels_);
      voice_fed_ = 0;
    }
    mixer_->feed(voice_, samples_);
    voice_fed_ += samples_.size() / voice_channels_;
  }
}

void FlvPlayback::decode_video_until(uint32_t ms) {
  size_t last = index_.size();
  for (size_t i = next_video_; i < index_.size() && index_[i].time_ms <= ms; ++i)
    if (index_[i].kind == flv::TagKind::video) last = i;
  bool decoded = false;
  for (; next_video_ < index_.size() && index_[next_video_].time_ms <= ms; ++next_video_) {
    if (index_[next_video_].kind != flv::TagKind::video) continue;
    flv::VideoPacket packet;
    if (!flv::parse_video(tag_at(next_video_), packet) || packet.frame_type == flv::kInfoFrame) continue;
    // A late disposable frame is no reference for others: dropped outright.
    if (packet.frame_type == flv::kDisposableFrame && next_video_ != last) continue;
    if (packet.codec == flv::kAvc) {
      video_codec_ = packet.codec;
      decoder_.reset();
      send_avc(packet, index_[next_video_].time_ms);
      continue;
    }
    if (!decoder_ || packet.codec != video_codec_) {
      video_codec_ = packet.codec;
      decoder_ = create_video_decoder(packet.codec);
      decoded = false;  // the last decoder's picture went with it
      if (!decoder_) unsupported(PlaybackEvent::Kind::video_unsupported,
                                 "not supported yet: " + flv::video_codec_name(packet.codec) + " video");
    }
    if (decoder_ && decoder_->decode(packet.payload)) decoded = true;
  }
  if (!decoded) return;
  Picture picture = decoder_->picture();
  if (picture.empty()) return;
  ConvertOptions options = convert_;
  options.stream_deblocking = decoder_->wants_deblocking();
  picture_to_rgba(picture, options, rgba_);
  width_ = picture.width;
  height_ = picture.height;
  new_frame_ = true;
}

void FlvPlayback::send_avc(const flv::VideoPacket& packet, uint32_t dts_ms) {
  if (packet.avc_packet_type == 0) {
    Result<std::string> codec = avc_codec_string(packet.payload);
    if (!codec.ok()) {
      error_ = codec.error();
      return;
    }
    // A new configuration needs a new decoder, from the next key frame on.
    close_avc_decoder();
    avc_codec_ = codec.value();
    avc_config_.assign(packet.payload.begin(), packet.payload.end());
    return;
  }
  if (packet.avc_packet_type != 1 || avc_failed_ || avc_codec_.empty()) return;
  if (!avc_decoder_) {
    if (!packet.key()) return;
    avc_decoder_ = platform_ ? platform_->open(PlatformKind::video, avc_codec_, {avc_config_.data(), avc_config_.size()}) : 0;
    if (!avc_decoder_) {
      avc_failed_ = true;
      unsupported(PlaybackEvent::Kind::video_unsupported, missing_decoder(platform_, "H.264 video"));
      return;
    }
  }
  platform_->decode(avc_decoder_, packet.payload, (int64_t(dts_ms) + packet.composition_time) * 1000, packet.key());
}

// The newest picture that has come back and is due; older ones are dropped.
void FlvPlayback::show_platform_frame(uint32_t ms) {
  if (!avc_decoder_) return;
  PlatformOutput out = platform_->take(avc_decoder_);
  if (!out.error.empty()) {
    close_avc_decoder();
    avc_failed_ = true;
    unsupported(PlaybackEvent::Kind::video_unsupported, "H.264 video: " + out.error);
    return;
  }
  for (PlatformFrame& frame : out.frames) avc_frames_.push_back(std::move(frame));
  avc_drained_ = avc_drained_ || out.drained;
  size_t due = 0;
  while (due < avc_frames_.size() && avc_frames_[due].time_us <= int64_t(ms) * 1000) ++due;
  if (due == 0) return;
  PlatformFrame& frame = avc_frames_[due - 1];
  rgba_ = std::move(frame.rgba);
  width_ = frame.width;
  height_ = frame.height;
  new_frame_ = true;
  avc_frames_.erase(avc_frames_.begin(), avc_frames_.begin() + long(due));
}

void FlvPlayback::send_aac(const flv::AudioPacket& packet, uint32_t ms) {
  if (packet.aac_packet_type == 0) {
    Result<AacConfig> config = read_aac_config(packet.payload);
    if (!config.ok()) {
      error_ = config.error();
      return;
    }
    aac_ = config.value();
    if (aac_.channels == 0) aac_.channels = packet.channels;
    aac_config_.assign(packet.payload.begin(), packet.payload.end());
    return;
  }
  if (aac_.codec.empty()) return;
  if (!aac_decoder_) {
    aac_decoder_ = platform_ ? platform_->open(PlatformKind::audio, aac_.codec, {aac_config_.data(), aac_config_.size()},
                                               aac_.rate, aac_.channels)
                             : 0;
    if (!aac_decoder_) {
      // Played without sound: the video keeps the wall clock.
      no_sound_ = true;
      unsupported(PlaybackEvent::Kind::sound_unsupported, missing_decoder(platform_, "AAC sound"));
      return;
    }
  }
  platform_->decode(aac_decoder_, packet.payload, int64_t(ms) * 1000, true);
}

void FlvPlayback::mix_platform_sound() {
  if (!aac_decoder_) return;
  PlatformOutput out = platform_->take(aac_decoder_);
  if (!out.error.empty()) {
    close_aac_decoder();
    no_sound_ = true;
    unsupported(PlaybackEvent::Kind::sound_unsupported, "AAC sound: " + out.error);
    return;
  }
  aac_drained_ = aac_drained_ || out.drained;
  for (const PlatformSound& sound : out.sound) {
    if (voice_ && (sound.rate != voice_rate_ || sound.channels != voice_channels_)) continue;
    if (!voice_) {
      // The clock follows the sound from the time of its first samples.
      base_ms_ = double(sound.time_us) / 1000.0;
      elapsed_ms_ = 0;
      voice_rate_ = sound.rate;
      voice_channels_ = sound.channels;
      voice_ = mixer_->open_stream(voice_rate_, voice_channels_);
      voice_fed_ = 0;
    }
    mixer_->feed(voice_, sound.samples);
    voice_fed_ += sound.samples.size() / voice_channels_;
  }
}

void FlvPlayback::update(double elapsed_ms) {
  if (stopped_ || !scanner_) return;
  if (buffering_) {
    if (buffer_length() < buffer_time_ && !finished_) return;
    buffering_ = false;
    event(PlaybackEvent::Kind::buffer_full);
    if (!started_) event(PlaybackEvent::Kind::play_start);
    started_ = true;
  }
  if (paused_) return;
  // A sound that has ended hands the clock back to the wall clock, from
  // where the sound ended: it played everything it was fed (the mixer
  // knows the voice no more).
  if (voice_ && mixer_ && !mixer_->playing(voice_)) {
    base_ms_ += double(voice_fed_) * 1000.0 / voice_rate_;
    elapsed_ms_ = 0;
    voice_ = 0;
  }
  if (!voice_) elapsed_ms_ += elapsed_ms;
  uint32_t now = whole_ms(clock_ms());
  feed_audio_until(now < UINT32_MAX - kSoundLeadMs ? now + kSoundLeadMs : UINT32_MAX);
  bool all_sent = finished_ && next_audio_ >= index_.size();
  if (aac_decoder_ && all_sent && !aac_flushed_) {
    platform_->flush(aac_decoder_);
    aac_flushed_ = true;
  }
  if (mixer_ && sound_output_) mix_platform_sound();
  // A platform decoder may still hold sound it has not given back.
  if (voice_ && all_sent && (!aac_decoder_ || aac_drained_)) mixer_->end_stream(voice_);
  bool platform_video = video_codec_ == flv::kAvc;
  decode_video_until(platform_video && now < UINT32_MAX - kPlatformVideoLeadMs ? now + kPlatformVideoLeadMs : now);
  if (avc_decoder_ && finished_ && next_video_ >= index_.size() && !avc_flushed_) {
    platform_->flush(avc_decoder_);
    avc_flushed_ = true;
  }
  show_platform_frame(now);
  for (; next_script_ < index_.size() && index_[next_script_].time_ms <= now; ++next_script_) {
    if (index_[next_script_].kind != flv::TagKind::script) continue;
    Result<flv::ScriptData> script = flv::parse_script(tag_at(next_script_));
    if (script.ok() && script->name != "onMetaData")
      events_.push_back({PlaybackEvent::Kind::cue_point, script->name, script->value});
  }
  bool all_played = next_video_ >= index_.size() && next_script_ >= index_.size() &&
                    avc_frames_.empty() && (!avc_decoder_ || avc_drained_);
  if (finished_ && all_played && !(voice_ && mixer_->playing(voice_))) {
    stopped_ = true;
    event(PlaybackEvent::Kind::play_stop);
  } else if (!finished_ && buffer_length() <= 0) {
    buffering_ = true;
    event(PlaybackEvent::Kind::buffer_empty);
  }
}

bool FlvPlayback::take_new_frame() {
  bool v = new_frame_;
  new_frame_ = false;
  return v;
}

std::vector<PlaybackEvent> FlvPlayback::take_events() {
  std::vector<PlaybackEvent> out;
  out.swap(events_);
  return out;
}

}  // namespace brelvin::media
