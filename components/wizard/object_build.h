// The objects and primitives of AddObject and AddPrimitive made from their
// arguments: numbers converted as Automation converts them, the options
// read through IObjectOptions' named properties (an option not set, or an
// options object that answers none yet, leaves the default), sizes from
// the defaults, the options or the object's own extent.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <string>

#include "pad_screen.h"
#include "record_binding.h"

namespace quillmere::components::wizard {

struct built_object {
  screen_object object;
  binding_outcome failure;  // hr and the description after "AddObject: " (empty: hr's own error object)
};

// The control's font and the pad's resolution, for text-bearing objects.
built_object build_object(LONG type, const VARIANT &value1, const VARIANT &value2, const VARIANT &value3,
                          const VARIANT &value4, const text_style &control_font, uint32_t resolution);

struct built_primitive {
  screen_primitive primitive;
  binding_outcome failure;  // described after "AddPrimitive: "
};
built_primitive build_primitive(LONG type, const VARIANT &x1, const VARIANT &y1, const VARIANT &x2, const VARIANT &y2,
                                const VARIANT &width, const VARIANT &options);

// Whether a VARIANT stands for "nothing given": empty, null or omitted.
bool is_nothing(const VARIANT &value);

}  // namespace quillmere::components::wizard
