// The positions of the operations that the library calls, per interface,
// each with a call of its declaration through that position's vtable slot.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <cstddef>
#include <ostream>
#include <span>

#include "component_support.h"

namespace quillmere::components::testing {

struct position_case {
  const char *label;
  const component_module &(*module)();
  const CLSID *clsid;
  const IID *fetched;   // the interface the library fetches the object by
  const IID *declared;  // the interface that declares the operation
  std::size_t slot;
  const char16_t *operation;
  HRESULT (*call)(void *object, std::size_t slot);
};

std::span<const position_case> library_positions();

// Test output names a case by its label.
inline void PrintTo(const position_case &c, std::ostream *os) { *os << c.label; }

}  // namespace quillmere::components::testing
