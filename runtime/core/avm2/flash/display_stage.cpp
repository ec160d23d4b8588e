// flash.display.Stage: the stage's size, rate, scale mode and alignment,
// and the enumeration classes that name them.
#include "avm2/flash/class_support.h"
#include "display/stage.h"

namespace brelvin::avm2 {

namespace {

// Gives scripts the stage's size, frame rate, scale mode and alignment. The natives ignore self
// and ask the machine for its stage each time, so there is no stage state on the wrapper here.
// stage_get serves the five readable properties by the number stored with the native, and answers
// without a stage with size 0, rate 24, "showAll" and an empty alignment, while the setters then
// do nothing. install_stage registers the class and the constant classes.
enum StageField { kStageWidth, kStageHeight, kFrameRate, kScaleMode, kAlign };

Value stage_get(Machine& m, Value, const Value*, uint32_t) {
  display::Stage* st = stage_of(m);
  switch (static_cast<StageField>(m.current_native()->native_data)) {
    case kStageWidth: return Value::integer(st ? static_cast<int32_t>(st->stage_width()) : 0);
    case kStageHeight: return Value::integer(st ? static_cast<int32_t>(st->stage_height()) : 0);
    case kFrameRate: return Value::number(st ? st->frame_rate() : 24);
    case kScaleMode: return Value::string(m.intern(st ? display::scale_mode_name(st->scale_mode()) : "showAll"));
    // The temporary string lasts until the whole expression ends, so the view into it is still
    // valid while m.str runs.
    case kAlign: return Value::string(m.str(std::string_view(st ? st->align() : std::string())));
  }
  return Value();
}

Value set_scale_mode(Machine& m, Value, const Value* a, uint32_t n) {
  display::ScaleMode mode;
  // mode is uninitialised until the parser accepts the name, so an unknown name leaves the scale
  // mode unchanged.
  if (display::Stage* st = stage_of(m); st && display::parse_scale_mode(m.to_utf8(arg(a, n, 0)), mode)) st->set_scale_mode(mode);
  return Value();
}

Value set_align(Machine& m, Value, const Value* a, uint32_t n) {
  if (display::Stage* st = stage_of(m)) st->set_align(m.to_utf8(arg(a, n, 0)));
  return Value();
}

Value set_frame_rate(Machine& m, Value, const Value* a, uint32_t n) {
  // The fallback of 24 is the same rate that stage_get reports when there is no stage.
  if (display::Stage* st = stage_of(m)) st->set_frame_rate(number_arg(m, a, n, 0, 24));
  return Value();
}

}  // namespace

void install_stage(Machine& m) {
  // DisplayObjectContainer is found by name and so has to be defined earlier.
  Class* stage = m.define_class("flash.display", "Stage", m.find_class("flash.display.DisplayObjectContainer"));
  declare_members(m, stage, {
      Member::getter("stageWidth", stage_get, kStageWidth),
      Member::getter("stageHeight", stage_get, kStageHeight),
      Member::property("frameRate", stage_get, set_frame_rate, kFrameRate),
      Member::property("scaleMode", stage_get, set_scale_mode, kScaleMode),
      Member::property("align", stage_get, set_align, kAlign),
      Member::stored("quality"),
      Member::stored("displayState"),
      Member::stored("focus"),
      Member::stored("color"),
      Member::stored("showDefaultContextMenu"),
      Member::stored("stageFocusRect"),
  });
  // Each entry pairs a constant's name with its string value: StageAlign.TOP_LEFT holds "TL",
  // which is the text set_align receives. The StageScaleMode values need to be names that
  // parse_scale_mode accepts, or assigning them would have no effect.
  enumeration_classes(m, "flash.display", {
      {"StageScaleMode", "SHOW_ALL=showAll,NO_SCALE=noScale,EXACT_FIT=exactFit,NO_BORDER=noBorder"},
      {"StageAlign", "TOP=T,TOP_LEFT=TL,TOP_RIGHT=TR,BOTTOM=B,BOTTOM_LEFT=BL,BOTTOM_RIGHT=BR,LEFT=L,RIGHT=R"},
      {"StageQuality", "LOW=low,MEDIUM=medium,HIGH=high,BEST=best"},
  });
}

}  // namespace brelvin::avm2
