// The objects and primitives of one wizard screen as the pad holds them,
// in pad pixels: what each object is, where, how it looks (its options as
// they were when it was added), its state, and which object a point of the
// pen falls on. Plain C++ over the ink model; the COM class fills it.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../common/com_ptr.h"
#include "model/ink.h"
#include "quillmere/com/input_obj.h"

namespace quillmere::render {
class image;  // a decoded picture (the render room)
}

namespace quillmere::components::wizard {

enum class object_kind : LONG {
  button = 1,
  check_box = 2,
  text = 3,
  input_field = 4,
  signature_box = 5,
  image = 6,
};

constexpr std::size_t max_screen_objects = 256;
constexpr std::size_t max_screen_primitives = 256;

struct text_style {
  std::u16string font_name = u"Sans";
  double size_points = 12.0;
  bool bold = false;
};

// An object's options as read when it was added. Colours 0xRRGGBB; -1 for none.
struct object_look {
  int32_t fore_color = 0x000000;
  int32_t back_color = -1;
  int32_t border_color = 0x000000;
  int32_t border_width = 0;
  int32_t align = 0;  // 0 left, 1 centre, 2 right
  text_style font;
  int32_t ink_color = 0x1A237E;
  bool password = false;
};

struct screen_object {
  object_kind kind = object_kind::button;
  std::u16string id;  // empty: the object has none
  int32_t x = 0, y = 0, width = 0, height = 0;
  std::u16string text;  // caption, text, or a signature box's signer
  object_look look;
  // check box
  bool checked = false;
  // input field: its InputObj, and what the pad typed into it (only the
  // count for a password field)
  com_ptr<QmWizCOMLib::IInputObj> input;
  std::u16string typed;
  int32_t typed_count = 0;
  // signature box: its reason and its strokes, relative to its top left
  std::u16string why;
  quillmere::ink::ink strokes;
  int64_t last_stroke_ms = 0;  // UTC, milliseconds since 1970
  // image
  std::shared_ptr<const render::image> picture;

  bool contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }
  bool clickable() const {
    return kind == object_kind::button || kind == object_kind::check_box || kind == object_kind::input_field;
  }
};

enum class primitive_kind : LONG { line = 1, rectangle = 2, filled_rectangle = 3, ellipse = 4, filled_ellipse = 5 };

struct screen_primitive {
  primitive_kind kind = primitive_kind::line;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int32_t width = 1;  // pixels, 0..64
  int32_t color = 0x000000;
};

class pad_screen {
 public:
  std::vector<screen_object> &objects() { return objects_; }
  const std::vector<screen_object> &objects() const { return objects_; }
  std::vector<screen_primitive> &primitives() { return primitives_; }
  const std::vector<screen_primitive> &primitives() const { return primitives_; }

  // The object with a (non-empty) id, or null.
  screen_object *find(std::u16string_view id);
  // The topmost object (the last added) under the point that satisfies
  // the predicate, or null.
  template <class Wanted> screen_object *topmost_at(double x, double y, Wanted wanted) {
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
      if (it->contains(x, y) && wanted(*it)) return &*it;
    return nullptr;
  }
  // The input field that keypad input goes to: the focused one, else the
  // first of the screen; null when there is none.
  screen_object *keypad_target();
  void focus(const screen_object &field);
  void clear();

 private:
  std::vector<screen_object> objects_;
  std::vector<screen_primitive> primitives_;
  std::optional<std::size_t> focused_;  // index of the focused input field
};

// A pen stroke that stays within this many pixels of where it began is a tap.
constexpr double tap_radius = 6.0;
bool is_tap(const quillmere::ink::stroke &s);

}  // namespace quillmere::components::wizard
