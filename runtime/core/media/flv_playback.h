// The playing side of a NetStream: FLV bytes arrive as they download; the
// playback indexes their tags, decodes the video up to the clock's time,
// feeds the sound to a stream voice of the mixer and seeks to key frames.
// The clock is the sound's (what the mixer has played) when there is sound,
// else the elapsed time the caller reports. Frames that are late are decoded
// (later frames refer to them) but only the newest is converted and shown.
// H.264 and AAC go to the embedder's decoders (PlatformDecoders): packets are
// sent as they fall due, and what comes back is shown or mixed by its time.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/flv.h"
#include "media/mixer.h"
#include "media/mpeg4_config.h"
#include "media/platform_decoders.h"
#include "media/sound_decoder.h"
#include "media/video_decoder.h"

namespace brelvin::media {

// What a NetStream reports, in the order it happened.
struct PlaybackEvent {
  enum class Kind {
    metadata, cue_point, play_start, buffer_full, buffer_empty, play_stop, seek_notify,
    // No decoder here for the track: the stream plays without it.
    video_unsupported, sound_unsupported,
  } kind;
  // cue points: the script tag's name ("onCuePoint"); unsupported tracks: why
  std::string name;
  amf0::Value value; // metadata and cue points: the tag's argument
};

class FlvPlayback {
 public:
  // mixer may be null: the video then runs on the reported elapsed time.
  // platform may be null: H.264 and AAC are then not decoded.
  explicit FlvPlayback(Mixer* mixer, PlatformDecoders* platform = nullptr) : mixer_(mixer), platform_(platform) {}
  ~FlvPlayback();

  // Downloaded bytes, in order; finish() once the download is complete.
  void append(ByteSpan bytes);
  void finish();
  // Forgets the bytes and continues with a new download that starts at the
  // key frame tag at file_offset, shown at seconds (a range request after a
  // seek past what was downloaded). The header and metadata stay.
  void restart_at(size_t file_offset, double seconds);
  const std::string& error() const { return error_; }

  void set_buffer_time(double seconds) { buffer_time_ = seconds; }
  double buffer_length() const;  // seconds of media downloaded ahead of the clock
  // The file's bytes up to where the download has come.
  size_t bytes_loaded() const { return base_ + bytes_.size(); }
  // Whether the tag at a file offset is among the downloaded bytes.
  bool has_offset(size_t file_offset) const {
    return file_offset >= base_ && file_offset < base_ + bytes_.size();
  }
  // Whether the mixer's output is heard (pulled by an audio device). Until it
  // is, the sound is skipped and the video runs on the reported time.
  void set_sound_output(bool live) { sound_output_ = live; }

  void pause();
  void resume();
  bool paused() const { return paused_; }
  // Moves to the nearest key frame at or before the time (by the metadata's
  // index, else by the tags seen so far) and flushes sound and pictures.
  // Returns the key frame's time.
  double seek(double seconds);

  // Runs the clock (elapsed wall-clock milliseconds, used without sound),
  // decodes what is due and feeds the sound ahead of the clock.
  void update(double elapsed_ms);
  double time() const;  // seconds

  bool has_metadata() const { return has_metadata_; }
  const flv::Metadata& metadata() const { return metadata_; }
  // The newest shown picture as RGBA, and whether update() changed it.
  const std::vector<uint8_t>& rgba() const { return rgba_; }
  int width() const { return width_; }
  int height() const { return height_; }
  bool take_new_frame();
  std::vector<PlaybackEvent> take_events();
  void set_convert_options(const ConvertOptions& options) { convert_ = options; }

 private:
  struct Entry {
    flv::TagKind kind;
    uint32_t time_ms;
    size_t offset;  // of the tag header
    bool key;
  };
  void scan();
  void decode_video_until(uint32_t ms);
  void feed_audio_until(uint32_t ms);
  void close_voice();
  // Drops sound and decoder state; the clock restarts at ms.
  void flush_to(uint32_t ms);
  double clock_ms() const;
  void event(PlaybackEvent::Kind kind) { events_.push_back({kind, {}, {}}); }
  // Told once per message.
  void unsupported(PlaybackEvent::Kind kind, const std::string& message);
  flv::Tag tag_at(size_t entry) const;
  void send_avc(const flv::VideoPacket& packet, uint32_t dts_ms);
  void show_platform_frame(uint32_t ms);
  void send_aac(const flv::AudioPacket& packet, uint32_t ms);
  void mix_platform_sound();
  void close_avc_decoder();
  void close_aac_decoder();

  Mixer* mixer_;
  PlatformDecoders* platform_;
  std::vector<std::string> told_;
  bool sound_output_ = true;
  size_t base_ = 0;  // file offset of bytes_[0]
  std::vector<uint8_t> bytes_;
  bool finished_ = false;
  std::string error_;
  flv::Header header_;
  std::unique_ptr<flv::TagScanner> scanner_;
  std::vector<Entry> index_;
  bool has_metadata_ = false;
  flv::Metadata metadata_;
  std::vector<PlaybackEvent> events_;

  // Playing position: the next index entries for video and sound.
  size_t next_video_ = 0, next_audio_ = 0, next_script_ = 0;
  double base_ms_ = 0;      // media time when the clock last restarted
  double elapsed_ms_ = 0;   // wall-clock time since then (without sound)
  bool paused_ = false, started_ = false, stopped_ = false, buffering_ = true;
  double buffer_time_ = 0.1;

  int video_codec_ = -1;
  std::unique_ptr<VideoDecoder> decoder_;
  ConvertOptions convert_;
  std::vector<uint8_t> rgba_;
  int width_ = 0, height_ = 0;
  bool new_frame_ = false;

  bool no_sound_ = false;  // the sound cannot be decoded here: the video runs alone
  std::unique_ptr<SoundDecoder> sound_;
  uint8_t sound_flags_ = 0;
  VoiceId voice_ = 0;
  uint32_t voice_rate_ = 0;
  uint8_t voice_channels_ = 0;
  uint64_t voice_fed_ = 0;  // sample frames the voice was fed
  std::vector<int16_t> samples_;

  // H.264: the stream's configuration, its decoder and the pictures that
  // came back ahead of their time.
  std::string avc_codec_;
  std::vector<uint8_t> avc_config_;
  uint32_t avc_decoder_ = 0;
  bool avc_flushed_ = false, avc_drained_ = false, avc_failed_ = false;
  std::vector<PlatformFrame> avc_frames_;
  // AAC: the stream's configuration and its decoder.
  AacConfig aac_;
  std::vector<uint8_t> aac_config_;
  uint32_t aac_decoder_ = 0;
  bool aac_flushed_ = false, aac_drained_ = false;
};

}  // namespace brelvin::media
