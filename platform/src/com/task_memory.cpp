// The COM task allocator: memory handed between caller and callee.
#include <windows.h>

#include <cstdlib>

#include "base/api_entry.h"

WINOLEAPI_(LPVOID) CoTaskMemAlloc(SIZE_T cb) {
  qm::api_entry();
  return std::malloc(cb ? cb : 1);
}

WINOLEAPI_(LPVOID) CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
  qm::api_entry();
  if (!pv) return std::malloc(cb ? cb : 1);
  if (cb == 0) {
    std::free(pv);
    return nullptr;
  }
  return std::realloc(pv, cb);
}

WINOLEAPI_(void) CoTaskMemFree(LPVOID pv) {
  qm::api_entry();
  std::free(pv);
}
