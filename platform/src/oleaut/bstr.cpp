// BSTR: the allocation holds 4 bytes of padding (keeping the characters
// 8-byte aligned as on 64-bit Windows), the length in bytes, the
// characters and a two-byte zero. Sizes are rounded up to 16 bytes.
#include <windows.h>
#include <oleauto.h>

#include <cstdlib>
#include <cstring>

#include "base/api_entry.h"

namespace {

constexpr size_t header_bytes = 8;
constexpr size_t length_offset = 4;
// Larger requests would overflow the 32-bit byte count.
constexpr UINT max_bytes = 0xFFFFFFFFu - 32;

BSTR allocate_bytes(const void *source, UINT bytes) {
  if (bytes > max_bytes) return nullptr;
  size_t total = (header_bytes + size_t(bytes) + sizeof(OLECHAR) + 15) & ~size_t(15);
  auto *block = static_cast<unsigned char *>(std::calloc(1, total));
  if (!block) return nullptr;
  DWORD length = bytes;
  std::memcpy(block + length_offset, &length, sizeof length);
  if (source) std::memmove(block + header_bytes, source, bytes);
  // calloc already zeroed the terminator (and any odd-length padding).
  return reinterpret_cast<BSTR>(block + header_bytes);
}

unsigned char *block_of(BSTR b) { return reinterpret_cast<unsigned char *>(b) - header_bytes; }

}  // namespace

QM_API BSTR WINAPI SysAllocString(const OLECHAR *psz) {
  qm::api_entry();
  if (!psz) return nullptr;
  UINT n = 0;
  while (psz[n]) ++n;
  return SysAllocStringLen(psz, n);
}

QM_API BSTR WINAPI SysAllocStringLen(const OLECHAR *strIn, UINT ui) {
  qm::api_entry();
  if (ui > max_bytes / sizeof(OLECHAR)) return nullptr;
  return allocate_bytes(strIn, ui * UINT(sizeof(OLECHAR)));
}

QM_API BSTR WINAPI SysAllocStringByteLen(LPCSTR psz, UINT len) {
  qm::api_entry();
  return allocate_bytes(psz, len);
}

QM_API void WINAPI SysFreeString(BSTR bstrString) {
  qm::api_entry();
  if (bstrString) std::free(block_of(bstrString));
}

QM_API UINT WINAPI SysStringByteLen(BSTR bstr) {
  qm::api_entry();
  if (!bstr) return 0;
  DWORD length;
  std::memcpy(&length, block_of(bstr) + length_offset, sizeof length);
  return length;
}

QM_API UINT WINAPI SysStringLen(BSTR pbstr) {
  qm::api_entry();
  return SysStringByteLen(pbstr) / sizeof(OLECHAR);
}

QM_API INT WINAPI SysReAllocString(BSTR *pbstr, const OLECHAR *psz) {
  qm::api_entry();
  if (!pbstr) return FALSE;
  if (!psz) {
    SysFreeString(*pbstr);
    *pbstr = nullptr;
    return TRUE;
  }
  UINT n = 0;
  while (psz[n]) ++n;
  return SysReAllocStringLen(pbstr, psz, n);
}

QM_API INT WINAPI SysReAllocStringLen(BSTR *pbstr, const OLECHAR *psz, unsigned int len) {
  qm::api_entry();
  if (!pbstr || len > max_bytes / sizeof(OLECHAR)) return FALSE;
  BSTR old = *pbstr;
  // psz may point into the old string: copy before freeing it. A null psz
  // keeps as much of the old text as fits.
  const OLECHAR *source = psz;
  UINT keep = len;
  if (!psz && old) {
    source = old;
    keep = SysStringLen(old) < len ? SysStringLen(old) : len;
  }
  BSTR fresh = allocate_bytes(nullptr, len * UINT(sizeof(OLECHAR)));
  if (!fresh) return FALSE;
  if (source) std::memmove(fresh, source, keep * sizeof(OLECHAR));
  SysFreeString(old);
  *pbstr = fresh;
  return TRUE;
}
