// The layer's message table: every row is English text ending in CR LF,
// and languages other than neutral and English have none.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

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

}  // namespace
