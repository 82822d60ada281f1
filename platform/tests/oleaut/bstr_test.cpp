// BSTR allocation, length prefix, terminator and reallocation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "oleaut_test_support.h"

using namespace oleaut_test;

namespace {

// A BSTR points at its first character, and the byte count sits in the four bytes before it. The
// value is copied out with memcpy, so no DWORD pointer is aimed at character storage. b must not
// be null.
DWORD length_prefix(BSTR b) {
  DWORD n;
  std::memcpy(&n, reinterpret_cast<const char *>(b) - sizeof(DWORD), sizeof n);
  return n;
}

TEST(Bstr, LayoutIsPrefixCharactersAndTerminator) {
  const OLECHAR text[] = {'a', 0, 'b'};  // an embedded zero unit is kept
  // The explicit length makes the copy run past the zero unit; a terminator search would stop
  // after 'a'.
  bstr_holder b(SysAllocStringLen(text, 3));
  ASSERT_NE(b.get(), nullptr);
  EXPECT_EQ(SysStringLen(b.get()), 3u);
  EXPECT_EQ(SysStringByteLen(b.get()), 6u);
  // Three characters of two bytes give 6: the prefix counts bytes and leaves the terminator out.
  EXPECT_EQ(length_prefix(b.get()), 6u);
  EXPECT_EQ(b.get()[1], 0);
  EXPECT_EQ(b.get()[2], 'b');
  EXPECT_EQ(b.get()[3], 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.get()) % 8, 0u);
}

TEST(Bstr, AllocStringStopsAtTerminatorAndNullGivesNull) {
  bstr_holder b(SysAllocString(OLESTR("hello")));
  EXPECT_EQ(SysStringLen(b.get()), 5u);
  EXPECT_EQ(b.text(), "hello");
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  bstr_holder empty(SysAllocString(OLESTR("")));
  ASSERT_NE(empty.get(), nullptr);
  EXPECT_EQ(SysStringLen(empty.get()), 0u);
  EXPECT_EQ(empty.get()[0], 0);
}

TEST(Bstr, AllocStringLenWithoutSourceHasTheLengthAndATerminator) {
  // Without a source the characters are unspecified, so only the length and the unit after it are
  // checked.
  bstr_holder b(SysAllocStringLen(nullptr, 4));
  ASSERT_NE(b.get(), nullptr);
  EXPECT_EQ(SysStringLen(b.get()), 4u);
  EXPECT_EQ(b.get()[4], 0);
  bstr_holder zero(SysAllocStringLen(nullptr, 0));
  ASSERT_NE(zero.get(), nullptr);
  EXPECT_EQ(SysStringLen(zero.get()), 0u);
}

TEST(Bstr, ByteLenKeepsOddLengthsAndTerminatesAfterTheBytes) {
  bstr_holder b(SysAllocStringByteLen("abc", 3));
  ASSERT_NE(b.get(), nullptr);
  EXPECT_EQ(SysStringByteLen(b.get()), 3u);
  // 3 bytes / 2 gives 1, and the odd byte still counts in the byte length.
  EXPECT_EQ(SysStringLen(b.get()), 1u);  // whole characters only
  const auto *bytes = reinterpret_cast<const unsigned char *>(b.get());
  EXPECT_EQ(std::memcmp(bytes, "abc", 3), 0);
  EXPECT_EQ(bytes[3], 0);
  // The terminator is a whole two-byte unit even after an odd length, here at byte offsets 3 and
  // 4.
  EXPECT_EQ(bytes[4], 0);
  bstr_holder none(SysAllocStringByteLen(nullptr, 5));
  ASSERT_NE(none.get(), nullptr);
  EXPECT_EQ(SysStringByteLen(none.get()), 5u);
}

TEST(Bstr, NullBstrHasZeroLengthAndFreeAcceptsIt) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
}

TEST(Bstr, ImpossibleLengthsGiveNull) {
  // Wine tries to fill such a string and crashes.
  if (running_under_wine()) GTEST_SKIP() << "Wine does not refuse these lengths";
  // Doubling this count for two-byte characters no longer fits in 32 bits.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFF0u), nullptr);
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFF0u), nullptr);
}

TEST(Bstr, ReAllocStringReplacesTheString) {
  BSTR raw = SysAllocString(OLESTR("one"));
  EXPECT_TRUE(SysReAllocString(&raw, OLESTR("three")));
  // The holder takes the pointer only after the reallocation, which may have freed the old string
  // and stored another address in raw.
  bstr_holder b(raw);
  EXPECT_EQ(b.text(), "three");
  EXPECT_FALSE(SysReAllocString(nullptr, OLESTR("x")));
}

TEST(Bstr, ReAllocStringWithNullSourceLeavesNull) {
  BSTR b = SysAllocString(OLESTR("text"));
  EXPECT_TRUE(SysReAllocString(&b, nullptr));
  EXPECT_EQ(b, nullptr);
}

TEST(Bstr, ReAllocStringLenKeepsTheOldTextWithoutSource) {
  bstr_holder b(SysAllocString(OLESTR("hello")));
  // Ownership leaves the holder first; otherwise its destructor would free a string that the
  // reallocation had already replaced.
  BSTR raw = b.release();
  ASSERT_TRUE(SysReAllocStringLen(&raw, nullptr, 2));
  bstr_holder kept(raw);
  EXPECT_EQ(SysStringLen(kept.get()), 2u);
  EXPECT_EQ(kept.text(), "he");
  EXPECT_EQ(kept.get()[2], 0);
}

TEST(Bstr, ReAllocStringLenFromItsOwnText) {
  BSTR raw = SysAllocString(OLESTR("abcdef"));
  // The source lies inside the string being replaced, so the text must be copied before the old
  // block goes. Three characters from offset 2 of "abcdef" are "cde".
  ASSERT_TRUE(SysReAllocStringLen(&raw, raw + 2, 3));
  bstr_holder b(raw);
  EXPECT_EQ(b.text(), "cde");
}

TEST(Bstr, ReAllocStringLenOfNullAllocates) {
  BSTR raw = nullptr;
  ASSERT_TRUE(SysReAllocStringLen(&raw, OLESTR("xyz"), 3));
  bstr_holder b(raw);
  EXPECT_EQ(b.text(), "xyz");
}

}  // namespace
