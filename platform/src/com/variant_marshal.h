// Interface pointers inside VARIANTs and SAFEARRAYs, converted where they
// are. to_neutral, on the source apartment's thread, replaces each
// interface pointer by a packet and releases the pointer; from_neutral, on
// the destination's thread, replaces each packet by a pointer valid there
// and releases the packet. VT_BYREF targets are converted in place. A slot
// that cannot be converted becomes null; the first failure is returned
// after every slot has been seen, so a value is never half converted.
#pragma once
#include <windows.h>

#include "com/apartment.h"

namespace qm::com {

bool variant_has_interfaces(const VARIANT *v);
bool array_has_interfaces(const SAFEARRAY *a);

HRESULT variant_to_neutral(VARIANT *v, apartment *source);
HRESULT variant_from_neutral(VARIANT *v, apartment *dest);
HRESULT array_to_neutral(SAFEARRAY *a, apartment *source);
HRESULT array_from_neutral(SAFEARRAY *a, apartment *dest);

}  // namespace qm::com
