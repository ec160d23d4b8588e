// Members that exist so movies calling them keep running, but do nothing
// yet. Each warns once per movie, "not supported yet: <package>.<Class>.<member>",
// on the console; none of them reports success.
#include "avm2/flash/placeholders.h"

#include <string>

#include "avm2/flash/class_support.h"

namespace brelvin::avm2 {

namespace {

using PlaceholderKind = Placeholder::Kind;

const Placeholder kPlaceholders[] = {
    {"flash.events", "TimerEvent", "updateAfterEvent", PlaceholderKind::Method},  // the stage redraws once a frame only
    {"flash.display", "Sprite", "startDrag", PlaceholderKind::Method},
    {"flash.display", "Sprite", "stopDrag", PlaceholderKind::Method},
    {"flash.display", "Stage", "invalidate", PlaceholderKind::Method},  // no render event yet
    {"flash.display", "Graphics", "lineBitmapStyle", PlaceholderKind::Method},
    {"flash.display", "BitmapData", "applyFilter", PlaceholderKind::Method},
    {"flash.display", "BitmapData", "colorTransform", PlaceholderKind::Method},
    {"flash.display", "BitmapData", "scroll", PlaceholderKind::Method},
    {"flash.display", "BitmapData", "noise", PlaceholderKind::Method},
    {"flash.display", "BitmapData", "perlinNoise", PlaceholderKind::Method},
    {"flash.display", "BitmapData", "threshold", PlaceholderKind::Method},
    {"flash.display", "BitmapData", "floodFill", PlaceholderKind::Method},
    {"flash.media", "Sound", "close", PlaceholderKind::Method},
    {"flash.ui", "Mouse", "hide", PlaceholderKind::StaticMethod},
    {"flash.ui", "Mouse", "show", PlaceholderKind::StaticMethod},
    {"flash.ui", "ContextMenu", "hideBuiltInItems", PlaceholderKind::Method},
};

// Shared by all rows, so it ignores receiver and arguments and relies on native_data being a valid
// index into kPlaceholders.
Value not_supported_yet(Machine& m, Value, const Value*, uint32_t) {
  const Placeholder& p = kPlaceholders[m.current_native()->native_data];
  m.warn_once("not supported yet: " + p.qualified_name());
  return Value();
}

// The argument must be a reference to an element of kPlaceholders itself, because the index is a
// pointer difference; a copy would give a meaningless one. Sprite.startDrag, the second row, gives
// 1.
int32_t index_of(const Placeholder& p) { return static_cast<int32_t>(&p - kPlaceholders); }

}  // namespace

std::string Placeholder::qualified_name() const {
  std::string name = std::string(package) + ".";
  // An empty class name adds no segment, so a package function reads package.member with a single
  // dot.
  if (*class_name) name += std::string(class_name) + ".";
  return name + member;
}

const Placeholder* placeholders_begin() { return std::begin(kPlaceholders); }
const Placeholder* placeholders_end() { return std::end(kPlaceholders); }

void declare_placeholders(Machine& m, Class* c) {
  // Both pointers are dereferenced in the comparison below.
  if (!c->ns || !c->name) return;
  for (const Placeholder& p : kPlaceholders) {
    if (c->ns->uri->text() != utf8_to_utf16(p.package) || c->name->text() != utf8_to_utf16(p.class_name)) continue;
    switch (p.kind) {
      case PlaceholderKind::Method: m.method(c, p.member, not_supported_yet, index_of(p)); break;
      case PlaceholderKind::StaticMethod: m.static_method(c, p.member, not_supported_yet, index_of(p)); break;
      // These kinds do not belong to a class; install_placeholders and placeholder_function handle
      // them.
      case PlaceholderKind::PackageFunction: case PlaceholderKind::ObjectFunction: break;
    }
  }
}

// Returns null when no ObjectFunction row has exactly this name, so callers must check.
Function* placeholder_function(Machine& m, std::string_view qualified_name) {
  for (const Placeholder& p : kPlaceholders)
    if (p.kind == PlaceholderKind::ObjectFunction && p.qualified_name() == qualified_name)
      return m.native_function(not_supported_yet, p.member, index_of(p));
  return nullptr;
}

void install_placeholders(Machine& m) {
  for (const Placeholder& p : kPlaceholders)
    if (p.kind == PlaceholderKind::PackageFunction) m.global_function(p.package, p.member, not_supported_yet, index_of(p));
}

}  // namespace brelvin::avm2
