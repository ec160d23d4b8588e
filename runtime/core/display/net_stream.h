// A NetStream as both script machines see it: a progressive download of an
// FLV (through the stage's loading service, so the movie's networking rules,
// base address and the page's local bytes apply), played by media::FlvPlayback on the
// stage's mixer, with the status codes and script data a movie hears. The
// machines call update() once a frame and hand the notices to the movie;
// Video objects attached to the stream show its newest picture.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/loading.h"
#include "media/bitmap.h"
#include "media/flv_playback.h"

namespace brelvin::display {

class DisplayObject;
class Stage;

struct NetStreamNotice {
  // status: a NetStatusEvent (code, level); data: a script data handler of
  // the client (name "onMetaData", "onCuePoint" …) with its argument.
  enum class Kind { status, data } kind;
  std::string name;   // the status code or the handler's name
  std::string level;  // "status" or "error"
  amf0::Value value;
};

class NetStream : public std::enable_shared_from_this<NetStream> {
 public:
  explicit NetStream(Stage& stage);
  ~NetStream();

  // Starts the download of an FLV address (relative ones resolve as every
  // load's do) and plays it from its beginning.
  void play(const std::string& url);
  void pause();
  void resume();
  void toggle_pause();
  // To the nearest key frame at or before the time; past the downloaded
  // bytes through a range request when the server takes them.
  void seek(double seconds);
  void close();

  double time() const;
  uint64_t bytes_loaded() const;
  uint64_t bytes_total() const;
  double buffer_time() const { return buffer_time_; }
  void set_buffer_time(double seconds);
  double buffer_length() const;

  // Runs the playback to the stage's clock; call once a frame.
  void update();
  std::vector<NetStreamNotice> take_notices();

  // The newest picture (null before the first), and the objects showing it.
  std::shared_ptr<const media::Bitmap> picture() const { return picture_; }
  int video_width() const;
  int video_height() const;
  void add_viewer(const std::shared_ptr<DisplayObject>& viewer, const media::ConvertOptions& options);
  void remove_viewer(const DisplayObject* viewer);

 private:
  void status(const char* code, const char* level = "status");
  // Every download asks for a range from its first wanted byte (0 too), so
  // a server that takes ranges says so and later seeks can use them.
  void start_download(uint64_t from);
  void stop_download();
  void download_opened(const LoadResponse& response);
  void download_data(ByteSpan bytes);
  void download_ended(const LoadResult& result);
  void take_playback_events();
  void warn_once(const std::string& message);

  Stage& stage_;
  std::unique_ptr<media::FlvPlayback> playback_;
  std::string url_;
  uint32_t load_ = 0;
  uint64_t from_ = 0;  // the current download's first wanted byte
  uint64_t skip_ = 0;  // bytes before it that a server ignoring the range still sends
  bool opened_ = false;     // the current download answered
  bool announced_ = false;  // Play.Start told for this play()
  bool ranges_ = false;
  int64_t total_ = -1;
  double buffer_time_ = 0.1;
  double last_ms_ = -1;  // the stage clock at the last update
  std::vector<NetStreamNotice> notices_;
  std::vector<std::string> warned_;
  std::shared_ptr<const media::Bitmap> picture_;
  std::vector<std::weak_ptr<DisplayObject>> viewers_;
};

}  // namespace brelvin::display
