// Rich error information: every failure of a component operation sets an
// error object (source, interface, description) before answering its
// HRESULT, so that callers get a description through GetErrorInfo.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <string_view>

namespace quillmere::components {

// Sets the thread's error object and answers hr.
HRESULT report_error(HRESULT hr, REFIID iid, std::u16string_view source, std::u16string_view description);

// E_NOTIMPL for an operation that a later version fills in.
HRESULT not_implemented_yet(REFIID iid, std::u16string_view source, std::u16string_view operation);

// E_NOTIMPL for a slot that holds no operation.
HRESULT reserved_slot(REFIID iid, std::u16string_view source, std::u16string_view operation);

}  // namespace quillmere::components
