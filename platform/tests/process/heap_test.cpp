// The process heap and local memory.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// An empty range counts as zero, which the block of size 0 below relies on.
bool all_zero(const void *p, size_t n) {
  const unsigned char *b = static_cast<const unsigned char *>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

class HeapBlockSize : public testing::TestWithParam<SIZE_T> {};

// HeapSize must report the requested size, not a rounded one: 17 answers 17. A request for 0 bytes
// still yields a real block that has to be freed.
TEST_P(HeapBlockSize, IsExactlyWhatWasAskedForAndAligned) {
  HANDLE heap = GetProcessHeap();
  void *p = HeapAlloc(heap, HEAP_ZERO_MEMORY, GetParam());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(HeapSize(heap, 0, p), GetParam());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_TRUE(all_zero(p, GetParam()));
  EXPECT_TRUE(HeapFree(heap, 0, p));
}

// 15, 16 and 17 lie on both sides of the 16-byte alignment step.
INSTANTIATE_TEST_SUITE_P(Sizes, HeapBlockSize, testing::Values(0, 1, 15, 16, 17, 4096, 1 << 20));

TEST(HeapReAlloc, GrowingKeepsTheDataAndZeroesTheRestWhenAsked) {
  HANDLE heap = GetProcessHeap();
  char *p = static_cast<char *>(HeapAlloc(heap, 0, 8));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "12345678", 8);
  // The block may move, so p must not be used after this succeeds. Only the bytes past the old
  // size of 8 are zeroed.
  char *q = static_cast<char *>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 4096));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(std::memcmp(q, "12345678", 8), 0);
  EXPECT_TRUE(all_zero(q + 8, 4096 - 8));
  EXPECT_EQ(HeapSize(heap, 0, q), 4096u);
  EXPECT_TRUE(HeapFree(heap, 0, q));
}

TEST(HeapReAlloc, InPlaceOnlyShrinksButDoesNotMove) {
  HANDLE heap = GetProcessHeap();
  void *p = HeapAlloc(heap, 0, 100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 10), p);
  EXPECT_EQ(HeapSize(heap, 0, p), 10u);
  SetLastError(0xdead);
  // Growing 10 bytes to 16 MiB without moving has to fail. The null result does not free the
  // block, so p stays valid and is still released below.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 1 << 24), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(HeapSize(heap, 0, p), 10u) << "a failed reallocation leaves the block";
  EXPECT_TRUE(HeapFree(heap, 0, p));
}

TEST(HeapAlloc, ImpossibleSizeFailsWithoutMemory) {
  SetLastError(0xdead);
  // -16 wraps to a size just below the largest SIZE_T, which no address space can hold.
  EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(-16)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

TEST(HeapFree, NullIsFreedTrivially) { EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, nullptr)); }

TEST(LocalAlloc, ZeroInitialisedBlockIsFreedWithLocalFree) {
  void *p = LocalAlloc(LPTR, 64);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(all_zero(p, 64));
  EXPECT_EQ(LocalSize(p), 64u);
  // LocalFree returns null on success and the handle itself on failure, the reverse of what a null
  // check usually means.
  EXPECT_EQ(LocalFree(p), nullptr);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
}

TEST(LocalAlloc, FixedBlockBelongsToTheProcessHeap) {
  // FormatMessage's allocated buffers are local memory that callers free
  // either way.
  void *p = LocalAlloc(LMEM_FIXED, 32);
  ASSERT_NE(p, nullptr);
  // HeapSize and HeapFree accept the pointer directly, which requires LocalAlloc to hand out plain
  // blocks of the process heap without a header of its own.
  EXPECT_EQ(HeapSize(GetProcessHeap(), 0, p), 32u);
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, p));
}

}  // namespace
