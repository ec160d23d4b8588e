// The base of everything on the display list. Timeline placement and scripts
// both change objects through this interface; the renderer only reads it.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/geometry.h"
#include "swf/definitions.h"

namespace brelvin::display {

class MovieClip;
class DrawContext;
class Stage;

enum class ObjectKind : uint8_t { Shape, MorphShape, Bitmap, StaticText, EditText, Button, MovieClip, Video };

// A script machine's own data for a display object (its object wrapper). The
// display object owns it, so it goes when the object goes.
class ScriptBinding {
 public:
  virtual ~ScriptBinding() = default;
};

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
 public:
  explicit DisplayObject(ObjectKind kind) : kind_(kind) {}
  virtual ~DisplayObject() = default;
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  ObjectKind kind() const { return kind_; }
  uint16_t character_id() const { return character_id_; }
  void set_character_id(uint16_t id) { character_id_ = id; }
  MovieClip* parent() const { return parent_; }
  // The stage that made this object (null only while being built).
  Stage* stage() const { return stage_; }
  void set_stage(Stage* stage) { stage_ = stage; }
  int depth() const { return depth_; }
  const std::string& name() const { return name_; }
  void set_name(std::string name);

  // Placement as stored (twips; colour transform in 1/256).
  const Matrix& matrix() const { return matrix_; }
  void set_matrix(const Matrix& m);
  const ColorTransform& color_transform() const { return cxform_; }
  void set_color_transform(const ColorTransform& c) {
    cxform_ = c;
    invalidate();
  }
  uint16_t ratio() const { return ratio_; }
  virtual void set_ratio(uint16_t r) {
    ratio_ = r;
    invalidate();
  }
  // Non-zero: this object masks the siblings above it up to this depth.
  int clip_depth() const { return clip_depth_; }
  void set_clip_depth(int d) { clip_depth_ = d; invalidate(); }
  swf::BlendMode blend_mode() const { return blend_; }
  void set_blend_mode(swf::BlendMode b) { blend_ = b; invalidate(); }
  bool visible() const { return visible_; }
  void set_visible(bool v) { visible_ = v; invalidate(); }
  const std::vector<render::Filter>& filters() const { return filters_; }
  void set_filters(std::vector<render::Filter> f) { filters_ = std::move(f); invalidate(); }
  bool cache_as_bitmap() const { return cache_as_bitmap_; }
  void set_cache_as_bitmap(bool v) { cache_as_bitmap_ = v; invalidate(); }
  // A colour filling the object's bounds behind what it draws (none: unset).
  const std::optional<Rgba>& opaque_background() const { return opaque_background_; }
  void set_opaque_background(std::optional<Rgba> c) { opaque_background_ = c; invalidate(); }
  // Drawn offscreen as a group of its own: filtered, blended as a whole, or
  // cached as a bitmap.
  bool draws_as_group() const {
    return !filters_.empty() || blend_ != swf::BlendMode::Normal || cache_as_bitmap_;
  }

  // Script-facing properties in the units scripts use: pixels, degrees,
  // scale factors (1 = 100%), alpha 0..1. Scale and rotation are kept apart
  // from the matrix so repeated sets do not drift.
  double x() const { return matrix_.tx / 20.0; }
  double y() const { return matrix_.ty / 20.0; }
  void set_x(double px);
  void set_y(double px);
  double scale_x() const;
  double scale_y() const;
  double rotation() const;  // degrees, -180..180
  void set_scale_x(double s);
  void set_scale_y(double s);
  void set_rotation(double degrees);
  double alpha() const { return cxform_.ma / 256.0; }
  void set_alpha(double a);
  double width() const;  // pixels, of the bounds in the parent's space
  double height() const;
  void set_width(double px);
  void set_height(double px);

  // Own-space bounds in twips (empty rect when nothing is drawn).
  virtual swf::Rect bounds() const { return {}; }
  swf::Rect bounds_in_parent() const;
  // This object's space to the stage (twips).
  Matrix global_matrix() const;
  Point global_to_local(Point stage_twips) const;
  // Does the point (own space, twips) touch what this object draws?
  virtual bool hit_test(Point local) const;

  virtual void draw(DrawContext& ctx) const = 0;

  // Set when placed by a timeline, cleared when a script moved it: a script
  // that took over an object keeps the timeline from touching it again.
  bool placed_by_timeline() const { return timeline_owned_; }
  void set_placed_by_timeline(bool v) { timeline_owned_ = v; }
  // The timeline frame (from 0) whose PlaceObject made this object; with the
  // character id it tells a rewind whether the object is still the same one.
  uint32_t placed_frame() const { return placed_frame_; }
  void set_placed_frame(uint32_t f) { placed_frame_ = f; }
  bool transform_locked() const { return transform_locked_; }
  void lock_transform() { transform_locked_ = true; }

  std::unique_ptr<ScriptBinding> script;
  std::vector<swf::ClipAction> clip_actions;

  // Marks what this object draws as changed; the renderer compares versions
  // to find the dirty area of the next frame.
  void invalidate() { ++version_; }
  uint32_t version() const { return version_; }

 protected:
  friend class MovieClip;
  friend class Button;
  MovieClip* parent_ = nullptr;
  Stage* stage_ = nullptr;
  int depth_ = 0;

 private:
  void decompose() const;
  ObjectKind kind_;
  uint16_t character_id_ = 0;
  std::string name_;
  Matrix matrix_;
  ColorTransform cxform_;
  uint16_t ratio_ = 0;
  int clip_depth_ = 0;
  swf::BlendMode blend_ = swf::BlendMode::Normal;
  bool visible_ = true;
  std::vector<render::Filter> filters_;
  bool cache_as_bitmap_ = false;
  std::optional<Rgba> opaque_background_;
  bool timeline_owned_ = false;
  uint32_t placed_frame_ = 0;
  bool transform_locked_ = false;
  uint32_t version_ = 0;
  mutable bool decomposed_ = false;
  mutable double sx_ = 1, sy_ = 1, rot_ = 0;
};

using ObjectPtr = std::shared_ptr<DisplayObject>;

}  // namespace brelvin::display
