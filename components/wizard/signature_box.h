// A signature box's ink and its signature data: strokes that start in the
// box kept relative to its top left, and the signature record made of them
// in the signature library's format, bound to a Hash and sealed with a Key
// as the signature library's own capture does (the shared binding room).
#pragma once
#include <windows.h>
#include <ole2.h>

#include <cstdint>
#include <vector>

#include "model/ink.h"
#include "pad_screen.h"
#include "record_binding.h"

namespace quillmere::components::wizard {

// Takes a stroke in screen pixels into the box's ink, at the time now.
void add_box_stroke(screen_object &box, const quillmere::ink::stroke &on_screen, uint32_t channels);

struct signature_data_result {
  std::vector<uint8_t> bytes;  // the record's stored bytes on success
  binding_outcome failure;     // otherwise
};

// The box's signature record: its strokes, who and why, the time of the
// last stroke, the pad; bound to hash and sealed with key when given.
signature_data_result box_signature_data(const screen_object &box, uint32_t pad_resolution, const VARIANT &hash,
                                         const VARIANT &key);

inline constexpr char16_t virtual_pad_name[] = u"Quillmere virtual pad";

}  // namespace quillmere::components::wizard
