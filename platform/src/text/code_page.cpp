// Code-page conversion. The ANSI, OEM and thread code pages are UTF-8 here,
// so every conversion is between UTF-8 and UTF-16. An explicit CP_UTF8 takes
// only the flags Windows allows for it; the ANSI aliases also take the legacy
// flags that are no-ops for UTF-8, so code written for a single-byte ANSI
// page keeps working.
#include <windows.h>

#include <climits>
#include <cstring>

#include "base/api_entry.h"
#include "text/utf.h"

namespace {

using qm::text::replacement_char;

// CP_UTF8 is left out on purpose: the converters apply stricter flag and argument rules when it is
// named explicitly.
bool is_ansi_alias(UINT code_page) {
  return code_page == CP_ACP || code_page == CP_OEMCP || code_page == CP_THREAD_ACP;
}

bool is_supported(UINT code_page) { return code_page == CP_UTF8 || is_ansi_alias(code_page); }

// Zero is unambiguous as failure in both converters, since they reject empty input and a
// successful call yields at least one unit or byte.
int fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// Counts units before the terminator; the caller adds one to convert the terminator as well.
size_t wide_length(const WCHAR *s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

QM_API UINT WINAPI GetACP(void) {
  qm::api_entry();
  return CP_UTF8;
}

QM_API UINT WINAPI GetOEMCP(void) {
  qm::api_entry();
  return CP_UTF8;
}

// The aliases such as CP_ACP are refused here although both converters accept them.
QM_API BOOL WINAPI IsValidCodePage(UINT CodePage) {
  qm::api_entry();
  return CodePage == CP_UTF8;
}

QM_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                                      LPWSTR lpWideCharStr, int cchWideChar) {
  qm::api_entry();
  // A null output is accepted only with a capacity of zero, which asks for the length. Identical
  // input and output pointers are refused because writing would overwrite input not yet read.
  if (!lpMultiByteStr || cbMultiByte == 0 || cchWideChar < 0 || (cchWideChar > 0 && !lpWideCharStr) ||
      static_cast<const void *>(lpMultiByteStr) == static_cast<const void *>(lpWideCharStr))
    return fail(ERROR_INVALID_PARAMETER);
  if (!is_supported(CodePage)) return fail(ERROR_INVALID_PARAMETER);
  const DWORD allowed = CodePage == CP_UTF8 ? MB_ERR_INVALID_CHARS
                                            : (MB_PRECOMPOSED | MB_USEGLYPHCHARS | MB_ERR_INVALID_CHARS);
  // For example, MB_PRECOMPOSED passes with CP_ACP but fails with CP_UTF8.
  if (dwFlags & ~allowed) return fail(ERROR_INVALID_FLAGS);

  // Any negative length means "terminated", and the terminator is converted too.
  const size_t length = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  // This bound keeps the int32_t cast of the remaining length in the loop from overflowing.
  if (length > INT_MAX) return fail(ERROR_INVALID_PARAMETER);
  const bool strict = dwFlags & MB_ERR_INVALID_CHARS;
  int written = 0;  // never exceeds the byte count: no byte yields more than one unit
  for (size_t i = 0; i < length;) {
    const auto step = qm::text::next_utf8(lpMultiByteStr + i, static_cast<int32_t>(length - i));
    i += static_cast<size_t>(step.units);
    char32_t c = static_cast<char32_t>(step.value);
    // A negative value marks a malformed sequence: strict mode fails the whole call, otherwise one
    // replacement character stands in for the units this step consumed.
    if (step.value < 0) {
      if (strict) return fail(ERROR_NO_UNICODE_TRANSLATION);
      c = replacement_char;
    }
    const int units = qm::text::utf16_length(c);
    if (cchWideChar) {
      // With room for 3 units and 2 written, a surrogate pair fails because 2 > 1, so a pair is
      // never split. Units written earlier stay in the buffer after the failure.
      if (units > cchWideChar - written) return fail(ERROR_INSUFFICIENT_BUFFER);
      qm::text::put_utf16(c, lpWideCharStr + written);
    }
    written += units;
  }
  return written;
}

QM_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar,
                                      LPSTR lpMultiByteStr, int cbMultiByte, LPCCH lpDefaultChar,
                                      LPBOOL lpUsedDefaultChar) {
  qm::api_entry();
  if (!lpWideCharStr || cchWideChar == 0 || cbMultiByte < 0 || (cbMultiByte > 0 && !lpMultiByteStr) ||
      static_cast<const void *>(lpWideCharStr) == static_cast<const void *>(lpMultiByteStr))
    return fail(ERROR_INVALID_PARAMETER);
  if (!is_supported(CodePage)) return fail(ERROR_INVALID_PARAMETER);
  DWORD allowed = WC_ERR_INVALID_CHARS;
  if (CodePage == CP_UTF8) {
    // Explicit UTF-8 takes neither default-character argument, even when the text would never need
    // one.
    if (lpDefaultChar || lpUsedDefaultChar) return fail(ERROR_INVALID_PARAMETER);
  } else {
    allowed |= WC_COMPOSITECHECK | WC_DISCARDNS | WC_SEPCHARS | WC_DEFAULTCHAR | WC_NO_BEST_FIT_CHARS;
  }
  if (dwFlags & ~allowed) return fail(ERROR_INVALID_FLAGS);

  const size_t length = cchWideChar < 0 ? wide_length(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
  if (length > INT_MAX) return fail(ERROR_INVALID_PARAMETER);
  const bool strict = dwFlags & WC_ERR_INVALID_CHARS;
  bool used_default = false;
  // Wider than int because a single unit can become three bytes, so a permitted input length can
  // still produce more than INT_MAX bytes.
  long long written = 0;
  for (size_t i = 0; i < length;) {
    const auto step = qm::text::next_utf16(lpWideCharStr + i, static_cast<int32_t>(length - i));
    i += static_cast<size_t>(step.units);
    char bytes[4];
    int count;
    if (step.value >= 0) {
      count = qm::text::put_utf8(static_cast<char32_t>(step.value), bytes);
    } else {
      // An unpaired surrogate has no UTF-8 form.
      if (strict) return fail(ERROR_NO_UNICODE_TRANSLATION);
      // Recorded even when the caller gave no default character and the replacement character is
      // written instead.
      used_default = true;
      if (lpDefaultChar) {
        // Only the first byte of the caller's default is used.
        bytes[0] = *lpDefaultChar;
        count = 1;
      } else {
        count = qm::text::put_utf8(replacement_char, bytes);
      }
    }
    if (cbMultiByte) {
      if (count > cbMultiByte - written) return fail(ERROR_INSUFFICIENT_BUFFER);
      std::memcpy(lpMultiByteStr + written, bytes, static_cast<size_t>(count));
    }
    written += count;
    // Also guards the length query, which has no buffer limit to stop it, and makes the final cast
    // to int lossless.
    if (written > INT_MAX) return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  // Reached only on success; after any failure the caller's flag keeps its previous value.
  if (lpUsedDefaultChar) *lpUsedDefaultChar = used_default;
  return static_cast<int>(written);
}
