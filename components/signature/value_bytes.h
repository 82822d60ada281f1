// The bytes that one VARIANT contributes to a digest or a key:
//   VT_EMPTY, VT_NULL, an omitted argument (VT_ERROR DISP_E_PARAMNOTFOUND),
//     a null BSTR, a null array: nothing
//   VT_BSTR: the text's UTF-8 bytes (a lone surrogate becomes U+FFFD)
//   VT_BOOL: one byte, 1 for true (any non-zero value), 0 for false
//   VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I8,
//     VT_UI8: the integer, little-endian, in its own size
//   VT_R4, VT_R8, VT_DATE: the IEEE 754 value, little-endian
//   VT_CY: the scaled 64-bit integer, little-endian
//   VT_ARRAY of VT_UI1 or VT_I1: the array's bytes; VT_ARRAY of another
//     type above (VT_VARIANT included): each element in storage order by
//     the rules above
//   VT_BYREF of any of these: what the referenced value contributes
// Anything else (VT_DISPATCH, VT_UNKNOWN, VT_DECIMAL, other VT_ERROR codes,
// ...) answers DISP_E_TYPEMISMATCH and contributes nothing.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <vector>

namespace quillmere::components::signature {

// Appends the bytes of value to out; on failure out is left as it was.
// std::bad_alloc passes through.
HRESULT append_value_bytes(const VARIANT &value, std::vector<unsigned char> &out);

// Whether value stands for a left-out optional argument.
bool is_omitted(const VARIANT &value);

}  // namespace quillmere::components::signature
