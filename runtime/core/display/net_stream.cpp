/*
 * Downloads an FLV, feeds its bytes to a playback object, and turns what that object reports into
 * queued notices, warnings and a current picture. Load callbacks push data in through
 * download_opened, download_data and download_ended, while update() advances playback by the stage
 * clock. The playback object doubles as the "is playing" state: without one, controls and late
 * callbacks do nothing. A seek beyond the downloaded bytes replaces the running download with one
 * that starts at a key frame.
 */
#include "display/net_stream.h"

#include <algorithm>

#include "display/display_object.h"
#include "display/stage.h"

namespace brelvin::display {

NetStream::NetStream(Stage& stage) : stage_(stage) {}

NetStream::~NetStream() { stop_download(); }

void NetStream::status(const char* code, const char* level) {
  notices_.push_back({NetStreamNotice::Kind::status, code, level, {}});
}

// Resets only what belongs to one download. announced_, ranges_ and total_ stay, because a seek
// restarts the download within the same play().
void NetStream::start_download(uint64_t from) {
  stop_download();
  opened_ = false;
  from_ = from;
  skip_ = 0;
  LoadRequest request;
  request.url = url_;
  request.range_start = int64_t(from);
  LoadCallbacks callbacks;
  callbacks.keep_body = false;
  // A weak pointer keeps a pending load from extending the stream's life. It needs the stream to
  // be owned by a shared_ptr; otherwise lock() fails and the callbacks do nothing.
  std::weak_ptr<NetStream> self = weak_from_this();
  callbacks.on_response = [self](const LoadResponse& response) {
    if (auto stream = self.lock()) stream->download_opened(response);
  };
  callbacks.on_data = [self](ByteSpan chunk, uint64_t, int64_t) {
    if (auto stream = self.lock()) stream->download_data(chunk);
  };
  callbacks.on_complete = [self](const LoadResult& result) {
    if (auto stream = self.lock()) stream->download_ended(result);
  };
  load_ = stage_.loads().start(std::move(request), std::move(callbacks));
}

void NetStream::stop_download() {
  if (load_) stage_.loads().cancel(load_);
  load_ = 0;
}

// close() must run first, since it clears url_ and the playback that are set here. Taking the
// clock now keeps time spent before play() out of the first update.
void NetStream::play(const std::string& url) {
  close();
  url_ = url;
  announced_ = false;
  playback_ = std::make_unique<media::FlvPlayback>(&stage_.sounds().mixer(), stage_.platform_decoders());
  playback_->set_buffer_time(buffer_time_);
  last_ms_ = stage_.now_ms();
  start_download(0);
}

// Viewers stay attached and are redrawn without a picture. Notices not yet taken also survive, so
// the movie still hears them.
void NetStream::close() {
  stop_download();
  playback_.reset();
  url_.clear();
  total_ = -1;
  ranges_ = false;
  picture_.reset();
  for (auto& weak : viewers_)
    if (auto v = weak.lock()) v->invalidate();
}

void NetStream::pause() {
  if (!playback_ || playback_->paused()) return;
  playback_->pause();
  status("NetStream.Pause.Notify");
}

void NetStream::resume() {
  if (!playback_ || !playback_->paused()) return;
  playback_->resume();
  status("NetStream.Unpause.Notify");
}

void NetStream::toggle_pause() {
  if (playback_ && playback_->paused()) resume();
  else pause();
}

void NetStream::seek(double seconds) {
  if (!playback_) return;
  const flv::Metadata& meta = playback_->metadata();
  // The key frame the metadata's index names, when it lies past the bytes
  // downloaded: there a server that takes ranges is asked for it.
  size_t key = meta.keyframe_times.size();
  // Finds the last key frame not later than the target, relying on ascending times: with 0, 2 and
  // 4, a seek to 3 picks index 1. If even the first is later, key stays at the size and the plain
  // seek below runs.
  for (size_t k = 0; k < meta.keyframe_times.size() && meta.keyframe_times[k] <= seconds; ++k) key = k;
  if (key < meta.keyframe_times.size() && ranges_) {
    size_t position = size_t(meta.keyframe_positions[key]);
    if (!playback_->has_offset(position) && position > playback_->bytes_loaded()) {
      playback_->restart_at(position, meta.keyframe_times[key]);
      // The playback is moved to the new offset before the download that will append bytes from
      // there.
      start_download(position);
      take_playback_events();
      return;
    }
  }
  playback_->seek(seconds);
  take_playback_events();
}

double NetStream::time() const { return playback_ ? playback_->time() : 0; }

uint64_t NetStream::bytes_loaded() const { return playback_ ? playback_->bytes_loaded() : 0; }

uint64_t NetStream::bytes_total() const {
  if (total_ >= 0) return uint64_t(total_);
  return bytes_loaded();
}

void NetStream::set_buffer_time(double seconds) {
  // Negative values and NaN both fail the comparison and become 0. The value is kept here so that
  // a later play() can apply it to its new playback.
  buffer_time_ = seconds > 0 ? seconds : 0;
  if (playback_) playback_->set_buffer_time(buffer_time_);
}

double NetStream::buffer_length() const { return playback_ ? playback_->buffer_length() : 0; }

int NetStream::video_width() const { return picture_ ? picture_->width() : 0; }
int NetStream::video_height() const { return picture_ ? picture_->height() : 0; }

void NetStream::add_viewer(const std::shared_ptr<DisplayObject>& viewer, const media::ConvertOptions& options) {
  // Removing first keeps a viewer from being listed twice, and drops entries whose objects are
  // gone.
  remove_viewer(viewer.get());
  viewers_.push_back(viewer);
  if (playback_) playback_->set_convert_options(options);
}

void NetStream::remove_viewer(const DisplayObject* viewer) {
  viewers_.erase(std::remove_if(viewers_.begin(), viewers_.end(),
                                [viewer](const std::weak_ptr<DisplayObject>& w) {
                                  auto v = w.lock();
                                  return !v || v.get() == viewer;
                                }),
                 viewers_.end());
}

// A stream played again (the same address, or a seek past the download)
// says once what it cannot decode.
void NetStream::warn_once(const std::string& message) {
  // The address is part of the key, so the same message is warned again for another file.
  std::string line = "NetStream: " + url_ + ": " + message;
  if (std::find(warned_.begin(), warned_.end(), line) != warned_.end()) return;
  warned_.push_back(line);
  stage_.warn(line);
}

void NetStream::take_playback_events() {
  if (!playback_) return;
  using Kind = media::PlaybackEvent::Kind;
  for (media::PlaybackEvent& e : playback_->take_events()) {
    switch (e.kind) {
      case Kind::metadata:
      case Kind::cue_point:
        notices_.push_back({NetStreamNotice::Kind::data, e.name, "", std::move(e.value)});
        break;
      case Kind::play_start: break;  // told when the download opened
      case Kind::buffer_full: status("NetStream.Buffer.Full"); break;
      case Kind::buffer_empty: status("NetStream.Buffer.Empty"); break;
      // The end of play is told as two notices, Stop and then Buffer.Empty.
      case Kind::play_stop:
        status("NetStream.Play.Stop");
        status("NetStream.Buffer.Empty");
        break;
      case Kind::seek_notify: status("NetStream.Seek.Notify"); break;
      case Kind::video_unsupported:
        warn_once(e.name);
        status("NetStream.Play.NoSupportedTrackFound", "error");
        break;
      case Kind::sound_unsupported: warn_once(e.name); break;
    }
  }
}

void NetStream::update() {
  if (!playback_) return;
  double now = stage_.now_ms();
  // A clock that stood still or went back counts as no time passed, so playback is not given a
  // negative step.
  double elapsed = last_ms_ >= 0 && now > last_ms_ ? now - last_ms_ : 0;
  last_ms_ = now;
  playback_->set_sound_output(stage_.sounds().output_live());
  playback_->update(elapsed);
  // Events are taken before the early return below, so notices go out on frames without a new
  // picture too.
  take_playback_events();
  if (!playback_->take_new_frame()) return;
  // Each frame gets its own bitmap, because picture() shares the pointer: a holder of the previous
  // one keeps an unchanged image.
  auto bitmap = std::make_shared<media::Bitmap>(playback_->width(), playback_->height());
  const std::vector<uint8_t>& rgba = playback_->rgba();
  std::copy(rgba.begin(), rgba.begin() + std::min(rgba.size(), size_t(bitmap->width()) * bitmap->height() * 4),
            bitmap->data());
  picture_ = std::move(bitmap);
  for (auto& weak : viewers_)
    if (auto v = weak.lock()) v->invalidate();
}

std::vector<NetStreamNotice> NetStream::take_notices() { return std::exchange(notices_, {}); }

// A 206 answer starts at the byte asked for, and so do files (status 0);
// a server that ignores the range sends the whole body.
void NetStream::download_opened(const LoadResponse& response) {
  if (!playback_) return;
  if (response.http_status >= 400) {
    stop_download();
    playback_.reset();
    status("NetStream.Play.StreamNotFound", "error");
    return;
  }
  opened_ = true;
  bool ranged = response.http_status == 206 || response.http_status == 0;
  ranges_ = ranged;
  // With from_ at 1000, a 206 answer skips nothing, while a 200 answer skips its first 1000 bytes.
  skip_ = ranged ? 0 : from_;
  // A ranged answer's total counts from the requested byte, so from_ is added: 4000 from byte 1000
  // gives 5000.
  if (response.total >= 0) total_ = response.total + int64_t(ranged ? from_ : 0);
  if (!announced_) status("NetStream.Play.Start");
  announced_ = true;
}

void NetStream::download_data(ByteSpan bytes) {
  if (!playback_) return;
  // The skip can span several chunks. With 1000 to skip and chunks of 600, the first is dropped
  // whole, and the second loses 400 bytes and appends 200.
  size_t skipped = size_t(std::min<uint64_t>(skip_, bytes.size));
  skip_ -= skipped;
  if (skipped < bytes.size) playback_->append({bytes.data + skipped, bytes.size - skipped});
}

void NetStream::download_ended(const LoadResult& result) {
  // Cleared first, so that a later stop_download() does not cancel a load that has already ended.
  load_ = 0;
  if (!playback_) return;
  if (!result.ok()) {
    stage_.warn("NetStream: " + url_ + ": " + result.message);
    if (result.error == LoadError::Security) {
      playback_.reset();
      status("NetStream.Play.Failed", "error");
      return;
    }
    // A failure after the download was answered falls through to finish(), so the part already
    // received can still play.
    if (!opened_) {
      playback_.reset();
      status("NetStream.Play.StreamNotFound", "error");
      return;
    }
  }
  playback_->finish();
  if (!playback_->error().empty()) stage_.warn("NetStream: " + url_ + ": " + playback_->error());
}

}  // namespace brelvin::display
