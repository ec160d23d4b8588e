/*
 * Shows either frames decoded from an embedded video or the pictures of an attached stream. For an
 * embedded video, a ratio change leads to show_frame, which runs the decoder up to the wanted
 * frame and stores the converted result in bitmap_. With a stream attached, bitmap_ is passed over
 * and the stream's current picture is used, unless it is the one remembered in cleared_. Objects
 * that take a stream must be owned by a shared_ptr, because they register through
 * shared_from_this.
 */
#include "display/video_object.h"

#include "display/draw_context.h"
#include "display/net_stream.h"
#include "display/stage.h"

namespace brelvin::display {

VideoObject::VideoObject(const swf::VideoStreamDef& def)
    : DisplayObject(ObjectKind::Video),
      def_(&def),
      width_(def.width),
      height_(def.height),
      smoothing_(def.smoothing),
      deblocking_(def.deblocking),
      decoder_(media::create_video_decoder(def.codec)) {
  // Placements without a ratio show the first frame.
  show_frame(0);
}

VideoObject::VideoObject(int width, int height)
    : DisplayObject(ObjectKind::Video), width_(width > 0 ? width : 0), height_(height > 0 ? height : 0) {}

VideoObject::~VideoObject() {
  if (stream_) stream_->remove_viewer(this);
}

void VideoObject::set_size(int width, int height) {
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  invalidate();
}

media::ConvertOptions VideoObject::convert_options() const {
  media::ConvertOptions options;
  options.deblocking = deblocking_;
  options.smoothing = smoothing_;
  return options;
}

void VideoObject::attach_stream(std::shared_ptr<NetStream> stream) {
  if (stream_) stream_->remove_viewer(this);
  stream_ = std::move(stream);
  cleared_ = nullptr;
  if (stream_) stream_->add_viewer(shared_from_this(), convert_options());
  invalidate();
}

// A stream keeps its picture, so clearing only remembers which one to hide; bitmap() shows the
// stream again once its picture is a different one.
void VideoObject::clear() {
  bitmap_.reset();
  if (stream_) cleared_ = stream_->picture().get();
  invalidate();
}

// The stream gets the options as they now stand, and the redraw is needed because draw() passes
// smoothing_ on as well.
void VideoObject::set_smoothing(bool on) {
  smoothing_ = on;
  if (stream_) stream_->add_viewer(shared_from_this(), convert_options());
  invalidate();
}

void VideoObject::set_deblocking(int mode) {
  deblocking_ = mode < 0 ? 0 : mode;
  if (stream_) stream_->add_viewer(shared_from_this(), convert_options());
}

const media::Bitmap* VideoObject::bitmap() const {
  if (!stream_) return bitmap_.get();
  const media::Bitmap* picture = stream_->picture().get();
  return picture == cleared_ ? nullptr : picture;
}

int VideoObject::video_width() const {
  const media::Bitmap* b = bitmap();
  return b ? b->width() : 0;
}

int VideoObject::video_height() const {
  const media::Bitmap* b = bitmap();
  return b ? b->height() : 0;
}

void VideoObject::warn_once(const std::string& message) {
  // Without a stage the warning is not used up, so one raised in the constructor can still be
  // given later.
  if (!stage() || warned_) return;
  warned_ = true;
  stage()->warn(message);
}

void VideoObject::set_ratio(uint16_t ratio) {
  DisplayObject::set_ratio(ratio);
  if (def_) show_frame(ratio);
}

bool VideoObject::decode(int number) {
  ByteSpan packet = def_->frames[size_t(number)];
  // Counted as decoded even when the packet is empty or damaged, so show_frame goes on from the
  // next one instead of trying it again.
  decoded_ = number;
  if (packet.empty()) return false;
  if (!decoder_->decode(packet)) {
    warn_once("video frame " + std::to_string(number) + ": " + decoder_->error());
    return false;
  }
  return true;
}

void VideoObject::show_frame(int number) {
  if (!def_ || number == shown_ || number < 0 || size_t(number) >= def_->frames.size()) return;
  if (!decoder_) {
    warn_once("not supported yet: video codec " + std::to_string(def_->codec));
    return;
  }
  // The next frame continues from the decoder's state; a jump restarts at the
  // nearest key frame at or before the target (the first frame at worst),
  // unless the decoder is already past that key frame on the way forward.
  int from = number;
  // With frame 10 decoded and 20 wanted, a key frame at 15 means decoding 15 to 20, while one at 5
  // means going on with 11 to 20. Going back from 10 to 8 with that key frame decodes 5 to 8.
  if (number != decoded_ + 1) {
    int key = number;
    while (key > 0 && !media::is_key_frame(def_->codec, def_->frames[size_t(key)])) --key;
    from = number > decoded_ && key <= decoded_ ? decoded_ + 1 : key;
  }
  bool any = false;
  // decode() stands first so that it runs for each frame; the other order would stop decoding
  // after the first success.
  for (int n = from; n <= number; ++n) any = decode(n) || any;
  shown_ = number;
  // When no frame decoded, the earlier picture stays up.
  if (!any) return;
  media::Picture picture = decoder_->picture();
  if (picture.empty()) return;
  media::ConvertOptions options = convert_options();
  options.stream_deblocking = decoder_->wants_deblocking();
  media::picture_to_rgba(picture, options, rgba_);
  // A new bitmap replaces the old one instead of overwriting it, so pixels already handed out
  // through the shared pointer don't change.
  auto bitmap = std::make_shared<media::Bitmap>(picture.width, picture.height);
  std::copy(rgba_.begin(), rgba_.end(), bitmap->data());
  bitmap_ = std::move(bitmap);
  invalidate();
}

swf::Rect VideoObject::bounds() const { return {0, width_ * 20, 0, height_ * 20}; }

// The picture stretched over the video's size.
void VideoObject::draw(DrawContext& ctx) const {
  std::shared_ptr<const media::Bitmap> picture = bitmap_;
  // bitmap() answers whether the picture was cleared; picture() then supplies the shared pointer
  // that keeps it alive while drawing.
  if (stream_) picture = bitmap() ? stream_->picture() : nullptr;
  if (!picture || picture->empty() || width_ == 0 || height_ == 0) return;
  ctx.draw_bitmap(*this, picture, float(width_ * 20), float(height_ * 20), smoothing_);
}

}  // namespace brelvin::display
