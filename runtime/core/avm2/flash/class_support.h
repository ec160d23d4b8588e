// What the flash.* class files share: reading arguments, finding the script
// wrapper of a display node and the node of a wrapper, the geometry objects
// scripts exchange, and the table form every class is declared in.
#pragma once

#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "avm2/builtins.h"
#include "avm2/display_api.h"
#include "avm2/flash/placeholders.h"
#include "base/geometry.h"
#include "media/bitmap.h"
#include "render/filter.h"

namespace brelvin::display {
class NetStream;
}

namespace brelvin::avm2 {

// --- one member of a built-in class, as the class tables list it ---

struct Member {
  enum class Kind { Method, Property, StaticMethod, StaticProperty, Stored };
  Kind kind;
  const char* name;
  NativeFn get;  // the method itself, or the getter
  NativeFn set;
  int32_t data;  // which of the names a shared native serves

  static Member method(const char* name, NativeFn fn, int32_t data = 0) { return {Kind::Method, name, fn, nullptr, data}; }
  static Member property(const char* name, NativeFn get, NativeFn set, int32_t data = 0) {
    return {Kind::Property, name, get, set, data};
  }
  static Member getter(const char* name, NativeFn get, int32_t data = 0) { return {Kind::Property, name, get, nullptr, data}; }
  static Member static_method(const char* name, NativeFn fn, int32_t data = 0) {
    return {Kind::StaticMethod, name, fn, nullptr, data};
  }
  static Member static_property(const char* name, NativeFn get, NativeFn set, int32_t data = 0) {
    return {Kind::StaticProperty, name, get, set, data};
  }
  // A plain stored property (mouseEnabled, tabIndex …): what the script
  // wrote, or the default until it writes.
  enum class Default { Null, True, False };
  static Member stored(const char* name, Default initial = Default::Null) {
    return {Kind::Stored, name, nullptr, nullptr, static_cast<int32_t>(initial)};
  }
};

// The members of class c, then the placeholders the one list has for it.
void declare_members(Machine& m, Class* c, std::initializer_list<Member> members);
// Static string constants of an enumeration class, from "NAME=value,NAME=value".
void string_constants(Machine& m, Class* c, std::string_view pairs);
// Classes that are nothing but string constants, as (class name, pairs).
void enumeration_classes(Machine& m, std::string_view package,
                         std::initializer_list<std::pair<const char*, const char*>> classes);

// --- arguments ---

// Argument i as a number, or `fallback` when it is missing or undefined.
double number_arg(Machine& m, const Value* args, uint32_t argc, uint32_t i, double fallback = 0);
// A public property of a script object, as a number.
double number_field(Machine& m, Value object, const char* name);

// --- display objects ---

DisplayObj* display_object_of(Value v);
display::DisplayObject* node_of(Value v);
display::MovieClip* clip_of(Value v);
Dispatcher* dispatcher_of(Value v);
EventObj* event_of(Value v);
Value wrapper_of(Machine& m, display::DisplayObject* node);
// The stage of the movie, or null where the machine runs without one.
display::Stage* stage_of(Machine& m);
bool on_stage(Machine& m, display::DisplayObject* node);
// The clip whose children a container script object lists (the Stage lists
// the root's).
display::MovieClip* container_of(Machine& m, Value self);

// --- values scripts exchange ---

Rgba color_of(uint32_t rgb, double alpha);
Value point_object(Machine& m, double x, double y);
Value rect_object(Machine& m, double x, double y, double width, double height);
// A flash.geom.Matrix (or any object with a..ty) as a matrix.
Matrix matrix_of(Machine& m, Value v, Matrix fallback);
// The items of an Array or Vector, or none.
std::vector<Value> items_of(Value v);
// The pixels of a BitmapData, or null.
std::shared_ptr<const media::Bitmap> bitmap_of(Value v);
// A new BitmapData holding a copy of pixels.
Value bitmap_data_from(Machine& m, const std::shared_ptr<const media::Bitmap>& pixels);
// DisplayObject.loaderInfo: the LoaderInfo of the movie the object belongs to.
Value loader_info_of(Machine& m, display::DisplayObject* node);

// --- what one family offers another ---

// The Graphics object of a Sprite or Shape, made on first use.
Value get_graphics(Machine& m, Value self, const Value* args, uint32_t argc);
// A Transform over a display object (DisplayObject.transform), and giving
// an object another's (its matrix and colour transform copied over).
Value transform_object(Machine& m, Value display_object);
Value assign_transform(Machine& m, Value display_object, Value transform);
// Sprite.soundTransform and SimpleButton.soundTransform: the transform of
// the sounds the object and its children play.
Value get_display_sound_transform(Machine& m, Value self, const Value* args, uint32_t argc);
Value set_display_sound_transform(Machine& m, Value self, const Value* args, uint32_t argc);
// DisplayObject.filters: the renderer's filters from an array of filter
// objects, and new filter objects from them.
std::vector<render::Filter> filters_of(Machine& m, Value array);
Value filters_array(Machine& m, const std::vector<render::Filter>& filters);
// The core stream behind a flash.net.NetStream, or null.
std::shared_ptr<display::NetStream> net_stream_core(Value v);

// Each family's classes, installed in this order by install_display.
void install_events(Machine& m);
void install_display_objects(Machine& m);
void install_display_containers(Machine& m);
void install_movie_clip(Machine& m);
void install_stage(Machine& m);
void install_graphics(Machine& m);
void install_bitmap_data(Machine& m);
void install_display_loader(Machine& m);
void install_text(Machine& m);
void install_geom(Machine& m);
void install_geom_3d(Machine& m);
void install_transform(Machine& m);
void install_filters(Machine& m);
void install_shader(Machine& m);
void install_compression(Machine& m);
void install_media(Machine& m);
void install_net(Machine& m);
void install_net_stream(Machine& m);
void install_video(Machine& m);
void install_net_socket(Machine& m);
void install_system_external(Machine& m);
void install_timer(Machine& m);
void install_ui(Machine& m);
void install_accessibility(Machine& m);

}  // namespace brelvin::avm2
