// flash.media.Video: a display object showing a NetStream's pictures, or a
// stream embedded in the movie when the timeline placed it.
#include "avm2/flash/class_support.h"
#include "display/net_stream.h"
#include "display/video_object.h"

namespace brelvin::avm2 {

namespace {

// Null when the object has no display node or the node is of another kind; the kind test is what
// makes the static_cast valid.
display::VideoObject* video_of(Value v) {
  display::DisplayObject* node = node_of(v);
  return node && node->kind() == display::ObjectKind::Video ? static_cast<display::VideoObject*>(node) : nullptr;
}

Value video_init(Machine& m, Value self, const Value* a, uint32_t n) {
  // Each missing argument falls back on its own: with no arguments the size is 320 by 240, with
  // only 640 it is 640 by 240.
  if (display::VideoObject* video = video_of(self))
    video->set_size(int(number_arg(m, a, n, 0, 320)), int(number_arg(m, a, n, 1, 240)));
  return Value();
}

Value attach_net_stream(Machine&, Value self, const Value* a, uint32_t n) {
  if (display::VideoObject* video = video_of(self)) video->attach_stream(net_stream_core(arg(a, n, 0)));
  return Value();
}

Value clear(Machine&, Value self, const Value*, uint32_t) {
  if (display::VideoObject* video = video_of(self)) video->clear();
  return Value();
}

// Passed as native_data when install_video registers the members, so that one getter and one
// setter can tell which property was called.
enum Field { kSmoothing, kDeblocking, kVideoWidth, kVideoHeight };

Value field_get(Machine& m, Value self, const Value*, uint32_t) {
  display::VideoObject* video = video_of(self);
  auto field = static_cast<Field>(m.current_native()->native_data);
  // Answered ahead of the null test because this property is a Boolean: without a video it gives
  // false, where the others give integer 0.
  if (field == kSmoothing) return Value::boolean(video && video->smoothing());
  if (!video) return Value::integer(0);
  switch (field) {
    case kDeblocking: return Value::integer(video->deblocking());
    case kVideoWidth: return Value::integer(video->video_width());
    case kVideoHeight: return Value::integer(video->video_height());
    default: return Value::integer(0);
  }
}

Value field_set(Machine& m, Value self, const Value* a, uint32_t n) {
  display::VideoObject* video = video_of(self);
  if (!video) return Value();
  // Only smoothing and deblocking are registered with this setter, so anything but kSmoothing is
  // deblocking. Another writable Field would need its own branch here.
  if (m.current_native()->native_data == kSmoothing) video->set_smoothing(m.to_boolean(arg(a, n, 0)));
  else video->set_deblocking(m.to_int32(arg(a, n, 0)));
  return Value();
}

}  // namespace

void install_video(Machine& m) {
  Class* video = m.define_class("flash.media", "Video", m.find_class("flash.display.DisplayObject"));
  video->native_init = video_init;
  declare_members(m, video, {
      Member::method("attachNetStream", attach_net_stream),
      Member::method("clear", clear),
      Member::property("smoothing", field_get, field_set, kSmoothing),
      Member::property("deblocking", field_get, field_set, kDeblocking),
      Member::getter("videoWidth", field_get, kVideoWidth),
      Member::getter("videoHeight", field_get, kVideoHeight),
  });
}

}  // namespace brelvin::avm2
