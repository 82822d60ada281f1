// Finding objects of a screen by id and by place, the keypad's focus, and
// what makes a stroke a tap.
#include "pad_screen.h"

#include <cmath>

namespace quillmere::components::wizard {

screen_object *pad_screen::find(std::u16string_view id) {
  if (id.empty()) return nullptr;
  for (screen_object &o : objects_)
    if (o.id == id) return &o;
  return nullptr;
}

screen_object *pad_screen::keypad_target() {
  if (focused_ && *focused_ < objects_.size() && objects_[*focused_].kind == object_kind::input_field)
    return &objects_[*focused_];
  for (screen_object &o : objects_)
    if (o.kind == object_kind::input_field) return &o;
  return nullptr;
}

void pad_screen::focus(const screen_object &field) {
  for (std::size_t i = 0; i < objects_.size(); ++i)
    if (&objects_[i] == &field) focused_ = i;
}

void pad_screen::clear() {
  objects_.clear();
  primitives_.clear();
  focused_.reset();
}

bool is_tap(const quillmere::ink::stroke &s) {
  if (s.points.empty()) return false;
  const auto &first = s.points.front();
  for (const auto &p : s.points)
    if (std::hypot(p.x - first.x, p.y - first.y) > tap_radius) return false;
  return true;
}

}  // namespace quillmere::components::wizard
