// A video stream embedded in the movie (DefineVideoStream), placed on a
// timeline: it shows the frame its placement's ratio names, decoding from
// the nearest key frame before it when the timeline jumps.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "display/display_object.h"
#include "media/video_decoder.h"
#include "media/bitmap.h"

namespace brelvin::display {

class VideoObject : public DisplayObject {
 public:
  explicit VideoObject(const swf::VideoStreamDef& def);
  void set_ratio(uint16_t ratio) override;
  void show_frame(int number);
  int shown_frame() const { return shown_; }
  const media::Bitmap* bitmap() const { return bitmap_.get(); }
  swf::Rect bounds() const override;
  void draw(DrawContext& ctx) const override;

 private:
  bool decode(int number);
  void warn_once(const std::string& message);

  const swf::VideoStreamDef& def_;
  std::unique_ptr<media::VideoDecoder> decoder_;
  int decoded_ = -1;  // the decoder's last frame
  int shown_ = -1;
  bool warned_ = false;
  std::shared_ptr<media::Bitmap> bitmap_;
  std::vector<uint8_t> rgba_;
};

}  // namespace brelvin::display
