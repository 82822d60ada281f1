// The process heap. Each block carries its requested size in a 16-byte
// header, so that HeapSize answers what was asked for (as Windows does) and
// blocks stay 16-byte aligned.
#include <windows.h>

#include <stdlib.h>

#include <cstring>

#include "base/api_entry.h"

namespace {

struct alignas(16) block_header {
  size_t size;
  size_t tag;
};
// A user pointer keeps malloc's 16-byte alignment only while the header's size is a multiple of
// 16.
static_assert(sizeof(block_header) == 16);

// Marks live blocks; a pointer whose header lacks it is not ours.
constexpr size_t live_tag = 0x51'4D'48'45'41'50'00'01;  // "QMHEAP"
// The limit also keeps the header's size plus the block's from wrapping: 16 plus the largest
// size_t would come to 15.
constexpr size_t largest_block = (size_t{1} << 47);

char the_process_heap;  // its address is the heap's handle

bool is_process_heap(HANDLE h) { return h == &the_process_heap; }

block_header *header_of(LPCVOID p) {
  return reinterpret_cast<block_header *>(const_cast<char *>(static_cast<const char *>(p)) - sizeof(block_header));
}

void *user_of(block_header *h) { return reinterpret_cast<char *>(h) + sizeof(block_header); }

// Reads the tag just before p, so a non-null p must have readable memory there.
bool is_block(LPCVOID p) { return p && header_of(p)->tag == live_tag; }

// Zero bytes is a valid request and yields a non-null block of size 0. The size and tag are
// written after calloc has cleared the header.
void *allocate(SIZE_T size, bool zero) {
  if (size > largest_block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void *raw = zero ? calloc(1, sizeof(block_header) + size) : malloc(sizeof(block_header) + size);
  if (!raw) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto *h = static_cast<block_header *>(raw);
  h->size = size;
  h->tag = live_tag;
  return user_of(h);
}

void release(void *p) {
  block_header *h = header_of(p);
  h->tag = 0;
  free(h);
}

// On failure the old block, its contents and its recorded size stay valid. On success the caller
// must use the returned pointer, which may differ from p unless in_place_only is set.
void *reallocate(void *p, SIZE_T size, bool zero, bool in_place_only) {
  block_header *h = header_of(p);
  size_t old_size = h->size;
  if (in_place_only) {
    // Growth is measured against the recorded size, not the memory behind it: a block cut from 100
    // to 40 bytes in place cannot then grow to 60 in place.
    if (size > old_size) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    h->size = size;
    return p;
  }
  if (size > largest_block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // realloc may move the header along with the data, so h and p are dead after success. The tag
  // travels with the header and only the size needs rewriting.
  auto *grown = static_cast<block_header *>(realloc(h, sizeof(block_header) + size));
  if (!grown) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  grown->size = size;
  void *user = user_of(grown);
  // Growing from 10 to 30 bytes clears bytes 10 to 29; the first 10 keep their contents.
  if (zero && size > old_size) std::memset(static_cast<char *>(user) + old_size, 0, size - old_size);
  return user;
}

}  // namespace

QM_API HANDLE WINAPI GetProcessHeap(void) {
  qm::api_entry();
  return &the_process_heap;
}

QM_API LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  qm::api_entry();
  if (!is_process_heap(hHeap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return allocate(dwBytes, dwFlags & HEAP_ZERO_MEMORY);
}

QM_API LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
  qm::api_entry();
  if (!is_process_heap(hHeap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (!lpMem) return nullptr;
  if (!is_block(lpMem)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return reallocate(lpMem, dwBytes, dwFlags & HEAP_ZERO_MEMORY, dwFlags & HEAP_REALLOC_IN_PLACE_ONLY);
}

QM_API BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem) {
  qm::api_entry();
  (void)dwFlags;
  if (!is_process_heap(hHeap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpMem) return TRUE;
  if (!is_block(lpMem)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  release(lpMem);
  return TRUE;
}

QM_API SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem) {
  qm::api_entry();
  (void)dwFlags;
  if (!is_process_heap(hHeap) || !is_block(lpMem)) {
    // The heap handle decides the error first, so a bad handle with a bad block reports the
    // handle.
    SetLastError(is_process_heap(hHeap) ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return static_cast<SIZE_T>(-1);
  }
  return header_of(lpMem)->size;
}

QM_API HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  qm::api_entry();
  // Of the accepted flags only LMEM_ZEROINIT has an effect. The returned handle is the block's
  // address even with LMEM_MOVEABLE, and the block has the same form as one from HeapAlloc.
  if (uFlags & ~static_cast<UINT>(LMEM_MOVEABLE | LMEM_NOCOMPACT | LMEM_NODISCARD | LMEM_ZEROINIT | LMEM_DISCARDABLE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return allocate(uBytes, uFlags & LMEM_ZEROINIT);
}

QM_API HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) {
  qm::api_entry();
  if (!is_block(hMem)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // LMEM_MODIFY asks for new attributes, not a new size. Blocks store no attributes, so uBytes is
  // ignored and the handle comes back unchanged.
  if (uFlags & LMEM_MODIFY) return hMem;
  // Without LMEM_MOVEABLE a fixed block may not move.
  return reallocate(hMem, uBytes, uFlags & LMEM_ZEROINIT, !(uFlags & LMEM_MOVEABLE));
}

// Null means success and the handle itself means failure, the reverse of HeapFree's result.
QM_API HLOCAL WINAPI LocalFree(HLOCAL hMem) {
  qm::api_entry();
  if (!hMem) return nullptr;
  if (!is_block(hMem)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return hMem;
  }
  release(hMem);
  return nullptr;
}

QM_API SIZE_T WINAPI LocalSize(HLOCAL hMem) {
  qm::api_entry();
  if (!is_block(hMem)) {
    SetLastError(ERROR_INVALID_HANDLE);
    // An empty block also has size 0, so the result alone does not show a failure.
    return 0;
  }
  return header_of(hMem)->size;
}
