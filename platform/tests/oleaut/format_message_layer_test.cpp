// What FormatMessage does in this layer only: its message table (every row
// English text ending in CR LF, no text in other languages), UTF-8 as the
// narrow code page, and the limit of 64 K characters a message may reach.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::u16string text_of(DWORD id, DWORD language = 0) {
  WCHAR buffer[1024];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, id, language, buffer,
                           1024, nullptr);
  return std::u16string(buffer, n);
}

TEST(MessageTable, EveryTextEndsInCarriageReturnLineFeed) {
  int found = 0;
  for (DWORD id = 0; id < 2000; ++id) {
    std::u16string t = text_of(id);
    if (t.empty()) continue;
    ++found;
    ASSERT_GE(t.size(), 3u) << id;
    EXPECT_EQ(t.substr(t.size() - 2), u"\r\n") << id;
    EXPECT_NE(t[t.size() - 3], u'\n') << id;
  }
  EXPECT_GT(found, 300);
}

TEST(MessageTable, OtherLanguagesHaveNoText) {
  SetLastError(0);
  EXPECT_TRUE(text_of(87, MAKELANGID(0x07, 0x01)).empty());  // German
  EXPECT_EQ(GetLastError(), 1815u);                          // ERROR_RESOURCE_LANG_NOT_FOUND
}

TEST(MessageTable, SeverityOfAWin32HresultDoesNotMatter) {
  EXPECT_EQ(text_of(0xC0070057), text_of(87));
}

// Narrow text is UTF-8, repaired as MultiByteToWideChar repairs it: one
// U+FFFD per maximal ill-formed subpart, in the template and in inserts alike.
struct narrow_case {
  const char *name;
  const char *format;
  const char *insert;
  const char *expected;
};
void PrintTo(const narrow_case &c, std::ostream *os) { *os << c.name; }

class NarrowMessage : public ::testing::TestWithParam<narrow_case> {};

TEST_P(NarrowMessage, RepairsIllFormedUtf8) {
  const auto &c = GetParam();
  DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(c.insert)};
  char buffer[64];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, c.format, 0, 0, buffer, 64,
                           reinterpret_cast<va_list *>(args));
  EXPECT_EQ(std::string(buffer, n), c.expected);
}

#define FFFD "\xEF\xBF\xBD"
INSTANTIATE_TEST_SUITE_P(Utf8, NarrowMessage, ::testing::Values(
    narrow_case{"overlong_nul_insert", "<%1>", "a\xC0\x80" "b", "<a" FFFD FFFD "b>"},
    narrow_case{"encoded_surrogate_insert", "<%1>", "\xED\xA0\x80", "<" FFFD FFFD FFFD ">"},
    narrow_case{"lead_byte_f5_insert", "<%1>", "\xF5\x80\x80\x80", "<" FFFD FFFD FFFD FFFD ">"},
    narrow_case{"truncated_insert", "<%1>", "\xE2\x82", "<" FFFD ">"},
    narrow_case{"four_byte_insert", "<%1>", "\xF0\x9F\x98\x80", "<\xF0\x9F\x98\x80>"},
    narrow_case{"overlong_in_template", "\xC0\xAF%1", "x", FFFD FFFD "x"},
    narrow_case{"width_counts_bytes", "[%1!5s!]", "\xC3\xA9", "[   \xC3\xA9]"}));
#undef FFFD

TEST(NarrowInsert, InAWideMessageIsRepairedToo) {
  DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>("a\xC0\x80" "b")};
  WCHAR buffer[16];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, u"%1!S!", 0, 0, buffer, 16,
                           reinterpret_cast<va_list *>(args));
  EXPECT_EQ(std::u16string(buffer, n), u"a\uFFFD\uFFFDb");
}

// A message past 65,535 characters fails with ERROR_MORE_DATA before it is
// built, whatever makes it long: a width from the arguments or written in the
// template, several inserts, or the template itself.
struct limit_case {
  const char *name;
  std::u16string format;
  DWORD_PTR width;
  DWORD expected_length;  // 0: refused
};
void PrintTo(const limit_case &c, std::ostream *os) { *os << c.name; }

class MessageLimit : public ::testing::TestWithParam<limit_case> {};

TEST_P(MessageLimit, RefusesLongerMessagesAtOnce) {
  const auto &c = GetParam();
  DWORD_PTR args[] = {c.width, reinterpret_cast<DWORD_PTR>(u"abc")};
  for (DWORD allocate : {DWORD(0), DWORD(FORMAT_MESSAGE_ALLOCATE_BUFFER)}) {
    std::vector<WCHAR> buffer(0x20000);
    LPWSTR allocated = nullptr;
    LPWSTR target = allocate ? reinterpret_cast<LPWSTR>(&allocated) : buffer.data();
    SetLastError(0);
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | allocate, c.format.c_str(), 0,
                             0, target, allocate ? 0 : DWORD(buffer.size()), reinterpret_cast<va_list *>(args));
    EXPECT_EQ(n, c.expected_length) << allocate;
    if (!c.expected_length) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA)) << allocate;
      EXPECT_EQ(allocated, nullptr);
    }
    if (allocated) LocalFree(allocated);
  }
}

INSTANTIATE_TEST_SUITE_P(Messages, MessageLimit, ::testing::Values(
    limit_case{"width_of_a_billion", u"%1!*s!", 1000000000, 0},
    limit_case{"largest_int_width", u"%1!*d!", 0x7FFFFFFF, 0},
    limit_case{"width_just_past_the_limit", u"%1!*s!", 65536, 0},
    limit_case{"width_at_the_limit", u"%1!*s!", 65535, 65535},
    limit_case{"written_width_past_the_limit", u"%2!70000s!", 0, 0},
    limit_case{"inserts_adding_up_past_the_limit", u"%2!40000s!%2!40000s!", 0, 0},
    limit_case{"template_past_the_limit", std::u16string(70000, u'a'), 0, 0},
    limit_case{"line_breaks_past_the_limit", std::u16string(40000, u'\n'), 0, 0},
    limit_case{"template_at_the_limit", std::u16string(65535, u'a'), 0, 65535}));

// Re-wrapping looks back for a space only within the line being cut: a line
// of 50,000 characters without one costs about ten times a line of 5,000,
// not a hundred times.
// A long line without spaces is cut every `width` characters. (Its cost per
// character, which once grew with the line, is measured in
// bench/platform/format_message_bench.cpp.)
TEST(MessageRewrap, ALongLineWithoutSpacesIsCutAtTheWidth) {
  for (size_t length : {size_t(9), size_t(5000), size_t(50000)}) {
    const std::u16string line(length, u'a');
    std::vector<WCHAR> buffer(0x10000);
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS | 8, line.c_str(), 0, 0,
                                   buffer.data(), DWORD(buffer.size()), nullptr);
    ASSERT_EQ(n, length + 2 * ((length + 7) / 8 - 1)) << length;  // lines of 8, each but the last ending in CR LF
    EXPECT_EQ(std::u16string(buffer.data(), 10), u"aaaaaaaa\r\n") << length;
  }
}

}  // namespace
