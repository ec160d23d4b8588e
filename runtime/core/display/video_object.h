// A video on the display list: either a stream embedded in the movie
// (DefineVideoStream, placed on a timeline: it shows the frame its
// placement's ratio names, decoding from the nearest key frame before it
// when the timeline jumps), or a script's Video showing the pictures of the
// NetStream attached to it.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "display/display_object.h"
#include "media/bitmap.h"
#include "media/video_decoder.h"

namespace brelvin::swf {
struct VideoStreamDef;
}

namespace brelvin::display {

class NetStream;

class VideoObject : public DisplayObject {
 public:
  explicit VideoObject(const swf::VideoStreamDef& def);
  // A script's Video of the given size in pixels, showing nothing yet.
  VideoObject(int width, int height);
  ~VideoObject() override;

  void set_ratio(uint16_t ratio) override;
  void show_frame(int number);
  int shown_frame() const { return shown_; }
  const media::Bitmap* bitmap() const;
  swf::Rect bounds() const override;
  void draw(DrawContext& ctx) const override;

  // A script's Video: its size in pixels (the picture is stretched over it).
  void set_size(int width, int height);
  // Shows the stream's pictures from now on (null: none).
  void attach_stream(std::shared_ptr<NetStream> stream);
  // Forgets the picture shown; the next new picture shows again.
  void clear();
  bool smoothing() const { return smoothing_; }
  void set_smoothing(bool on);
  int deblocking() const { return deblocking_; }
  void set_deblocking(int mode);
  // The size of the picture being shown, 0 before the first.
  int video_width() const;
  int video_height() const;

 private:
  bool decode(int number);
  void warn_once(const std::string& message);
  media::ConvertOptions convert_options() const;

  const swf::VideoStreamDef* def_ = nullptr;
  int width_ = 0, height_ = 0;  // pixels
  bool smoothing_ = false;
  int deblocking_ = 0;
  std::unique_ptr<media::VideoDecoder> decoder_;
  int decoded_ = -1;  // the decoder's last frame
  int shown_ = -1;
  bool warned_ = false;
  std::shared_ptr<media::Bitmap> bitmap_;
  std::vector<uint8_t> rgba_;
  std::shared_ptr<NetStream> stream_;
  const media::Bitmap* cleared_ = nullptr;  // the stream's picture when clear() was called
};

}  // namespace brelvin::display
