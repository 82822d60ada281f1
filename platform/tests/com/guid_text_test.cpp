// GUID text, the task allocator and random GUIDs.
#include <gtest/gtest.h>

#include <string>

#include "com_test_support.h"

namespace {

// {12345678-9ABC-DEF0-0123-456789ABCDEF}
const GUID sample = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

// Reads up to the terminating null, so the text must have one; unlike a BSTR, it carries no
// length.
std::u16string text_of(const OLECHAR *s) { return std::u16string(reinterpret_cast<const char16_t *>(s)); }

TEST(StringFromGUID2, WritesTheBracedUpperCaseFormAndCountsTheTerminator) {
  OLECHAR buffer[64];
  // 32 digits, 4 hyphens and 2 braces make 38 characters, and the terminator makes 39. The result
  // is that count, not the buffer size, as the call with 64 shows.
  ASSERT_EQ(StringFromGUID2(sample, buffer, 39), 39);
  EXPECT_EQ(text_of(buffer), u"{12345678-9ABC-DEF0-0123-456789ABCDEF}");
  ASSERT_EQ(StringFromGUID2(sample, buffer, 64), 39);
}

TEST(StringFromGUID2, RefusesABufferTooSmall) {
  OLECHAR buffer[64] = {};
  // 38 would hold the text but not its terminator, and the answer is 0 rather than a shortened
  // text.
  EXPECT_EQ(StringFromGUID2(sample, buffer, 38), 0);
  EXPECT_EQ(StringFromGUID2(sample, buffer, 0), 0);
}

// One text with the result expected from each of the two parsers; name becomes the suffix of the
// test's name.
struct parse_case {
  const char *name;
  const OLECHAR *text;
  HRESULT clsid_result;
  HRESULT iid_result;
};

class GuidParsing : public ::testing::TestWithParam<parse_case> {};

// The parsed value is compared only where success is expected, since the variables start
// uninitialised. Every accepted text must therefore spell sample.
TEST_P(GuidParsing, AnswersAsWindows) {
  const parse_case c = GetParam();
  CLSID clsid;
  EXPECT_EQ(CLSIDFromString(c.text, &clsid), c.clsid_result);
  if (SUCCEEDED(c.clsid_result)) {
    EXPECT_TRUE(IsEqualGUID(clsid, sample));
  }
  IID iid;
  EXPECT_EQ(IIDFromString(c.text, &iid), c.iid_result);
  if (SUCCEEDED(c.iid_result)) {
    EXPECT_TRUE(IsEqualGUID(iid, sample));
  }
}

// CLSIDFromString gives one error for all bad texts, while IIDFromString tells two apart. A length
// other than 38 is E_INVALIDARG: no_braces has 36 characters, missing_close 37, trailing_text 39.
// With the right length but a wrong form it is CO_E_IIDSTRING: bad_digit and hyphen_moved both
// have 38.
INSTANTIATE_TEST_SUITE_P(
    Texts, GuidParsing,
    ::testing::Values(
        parse_case{"upper_case", OLESTR("{12345678-9ABC-DEF0-0123-456789ABCDEF}"), S_OK, S_OK},
        parse_case{"lower_case", OLESTR("{12345678-9abc-def0-0123-456789abcdef}"), S_OK, S_OK},
        parse_case{"no_braces", OLESTR("12345678-9ABC-DEF0-0123-456789ABCDEF"), CO_E_CLASSSTRING, E_INVALIDARG},
        parse_case{"missing_close", OLESTR("{12345678-9ABC-DEF0-0123-456789ABCDEF"), CO_E_CLASSSTRING, E_INVALIDARG},
        parse_case{"bad_digit", OLESTR("{1234567G-9ABC-DEF0-0123-456789ABCDEF}"), CO_E_CLASSSTRING, CO_E_IIDSTRING},
        parse_case{"hyphen_moved", OLESTR("{123456789-ABC-DEF0-0123-456789ABCDEF}"), CO_E_CLASSSTRING, CO_E_IIDSTRING},
        parse_case{"trailing_text", OLESTR("{12345678-9ABC-DEF0-0123-456789ABCDEF}x"), CO_E_CLASSSTRING,
                   E_INVALIDARG},
        parse_case{"empty", OLESTR(""), CO_E_CLASSSTRING, E_INVALIDARG}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CLSIDFromString, NullTextIsTheNullClass) {
  // Starts as sample, so the comparison shows that the null class was really written.
  CLSID clsid = sample;
  EXPECT_EQ(CLSIDFromString(nullptr, &clsid), S_OK);
  EXPECT_TRUE(IsEqualGUID(clsid, CLSID_NULL));
}

TEST(CLSIDFromString, UnknownProgIdIsNotAClass) {
  CLSID clsid;
  // Text without braces may also be a ProgID, so this name must not be registered on the machine.
  EXPECT_EQ(CLSIDFromString(OLESTR("No.Such.ProgId.For.Tests"), &clsid), CO_E_CLASSSTRING);
}

TEST(StringFromCLSID, AllocatesWithTheTaskAllocator) {
  LPOLESTR text = nullptr;
  ASSERT_EQ(StringFromCLSID(sample, &text), S_OK);
  EXPECT_EQ(text_of(text), u"{12345678-9ABC-DEF0-0123-456789ABCDEF}");
  // The caller owns the text and frees it before text is used again.
  CoTaskMemFree(text);
  ASSERT_EQ(StringFromIID(IID_IUnknown, &text), S_OK);
  EXPECT_EQ(text_of(text), u"{00000000-0000-0000-C000-000000000046}");
  CoTaskMemFree(text);
}

TEST(StringAndBack, RoundTripsEveryDigit) {
  GUID g;
  for (int round = 0; round < 32; ++round) {
    ASSERT_EQ(CoCreateGuid(&g), S_OK);
    // Exactly the 39 characters needed, terminator included.
    OLECHAR buffer[39];
    ASSERT_EQ(StringFromGUID2(g, buffer, 39), 39);
    GUID back;
    ASSERT_EQ(CLSIDFromString(buffer, &back), S_OK);
    EXPECT_TRUE(IsEqualGUID(g, back));
  }
}

TEST(CoCreateGuid, GivesDistinctVersionFourGuids) {
  GUID a, b;
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_FALSE(IsEqualGUID(a, b));
  // The top four bits of Data3 hold the version, so 0x4ABC gives 4. The top two bits of Data4[0]
  // hold the variant, binary 10, so that byte lies between 0x80 and 0xBF.
  EXPECT_EQ(a.Data3 >> 12, 4);
  EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
  EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

TEST(CoTaskMem, AllocatesResizesAndFrees) {
  auto *p = static_cast<unsigned char *>(CoTaskMemAlloc(16));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) p[i] = static_cast<unsigned char>(i);
  // The block may move, so p is replaced; the first 16 bytes must survive the move.
  p = static_cast<unsigned char *>(CoTaskMemRealloc(p, 4096));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], i);
  CoTaskMemFree(p);
  CoTaskMemFree(nullptr);
  void *fresh = CoTaskMemRealloc(nullptr, 8);
  EXPECT_NE(fresh, nullptr);
  // Size 0 frees the block and returns null, so fresh must not be freed again.
  EXPECT_EQ(CoTaskMemRealloc(fresh, 0), nullptr);  // freed
}

}  // namespace
