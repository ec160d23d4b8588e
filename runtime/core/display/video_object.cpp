#include "display/video_object.h"

#include "display/draw_context.h"
#include "display/stage.h"

namespace brelvin::display {

VideoObject::VideoObject(const swf::VideoStreamDef& def)
    : DisplayObject(ObjectKind::Video), def_(def), decoder_(media::create_video_decoder(def.codec)) {
  // Placements without a ratio show the first frame.
  show_frame(0);
}

void VideoObject::warn_once(const std::string& message) {
  if (!stage() || warned_) return;
  warned_ = true;
  stage()->warn(message);
}

void VideoObject::set_ratio(uint16_t ratio) {
  DisplayObject::set_ratio(ratio);
  show_frame(ratio);
}

bool VideoObject::decode(int number) {
  ByteSpan packet = def_.frames[size_t(number)];
  decoded_ = number;
  if (packet.empty()) return false;
  if (!decoder_->decode(packet)) {
    warn_once("video frame " + std::to_string(number) + ": " + decoder_->error());
    return false;
  }
  return true;
}

void VideoObject::show_frame(int number) {
  if (number == shown_ || number < 0 || size_t(number) >= def_.frames.size()) return;
  if (!decoder_) {
    warn_once("not supported yet: video codec " + std::to_string(def_.codec));
    return;
  }
  // The next frame continues from the decoder's state; a jump restarts at the
  // nearest key frame at or before the target (the first frame at worst),
  // unless the decoder is already past that key frame on the way forward.
  int from = number;
  if (number != decoded_ + 1) {
    int key = number;
    while (key > 0 && !media::is_key_frame(def_.codec, def_.frames[size_t(key)])) --key;
    from = number > decoded_ && key <= decoded_ ? decoded_ + 1 : key;
  }
  bool any = false;
  for (int n = from; n <= number; ++n) any = decode(n) || any;
  shown_ = number;
  if (!any) return;
  media::Picture picture = decoder_->picture();
  if (picture.empty()) return;
  media::ConvertOptions options;
  options.deblocking = def_.deblocking;
  options.stream_deblocking = decoder_->wants_deblocking();
  media::picture_to_rgba(picture, options, rgba_);
  auto bitmap = std::make_shared<media::Bitmap>(picture.width, picture.height);
  std::copy(rgba_.begin(), rgba_.end(), bitmap->data());
  bitmap_ = std::move(bitmap);
  invalidate();
}

swf::Rect VideoObject::bounds() const { return {0, def_.width * 20, 0, def_.height * 20}; }

// The picture stretched over the stream's declared size.
void VideoObject::draw(DrawContext& ctx) const {
  if (!bitmap_ || bitmap_->empty() || def_.width == 0 || def_.height == 0) return;
  ctx.draw_bitmap(*this, bitmap_, float(def_.width * 20), float(def_.height * 20), def_.smoothing);
}

}  // namespace brelvin::display
