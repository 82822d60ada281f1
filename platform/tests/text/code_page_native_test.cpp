// The ANSI code page is UTF-8 on this platform: CP_ACP and its aliases
// convert as UTF-8 does, and take the flags and the default-character
// arguments that code written for a single-byte ANSI page passes.
#include <windows.h>

#include <gtest/gtest.h>

#include "text_test_support.h"

namespace {

using text_test::show;

TEST(AnsiCodePage, IsUtf8) {
  EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
  EXPECT_EQ(GetOEMCP(), static_cast<UINT>(CP_UTF8));
}

TEST(AnsiCodePage, AliasesConvertAsUtf8) {
  for (UINT page : {CP_ACP, CP_OEMCP, CP_THREAD_ACP}) {
    WCHAR wide[8];
    // Two bytes give U+00E9, three give U+20AC, the stray 0xff becomes U+FFFD, and the counted
    // terminator makes four. MB_PRECOMPOSED has to be accepted for these pages, although CP_UTF8
    // itself refuses it.
    ASSERT_EQ(MultiByteToWideChar(page, MB_PRECOMPOSED, "\xc3\xa9\xe2\x82\xac\xff", -1, wide, 8), 4) << page;
    EXPECT_EQ(show(wide), show(u"\u00e9\u20ac\ufffd")) << page;
    char narrow[8];
    BOOL used = TRUE;
    // Two bytes and the terminator. The flag starts as TRUE, so the FALSE checked below must have
    // been written by the call.
    ASSERT_EQ(WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS | WC_COMPOSITECHECK, u"\u00e9", -1, narrow, 8, nullptr,
                                  &used),
              3)
        << page;
    EXPECT_STREQ(narrow, "\xc3\xa9");
    EXPECT_FALSE(used);
  }
}

TEST(AnsiCodePage, DefaultCharacterStandsInForUnpairedSurrogates) {
  char narrow[8];
  BOOL used = FALSE;
  // The surrogate has no partner and becomes the caller's question mark: three characters and the
  // terminator.
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a\xd800" "b", -1, narrow, 8, "?", &used), 4);
  EXPECT_STREQ(narrow, "a?b");
  EXPECT_TRUE(used);
  // Without a default character, U+FFFD stands in and takes three bytes: 1 + 3 + 1 = 5.
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a\xd800", -1, narrow, 8, nullptr, &used), 5);
  EXPECT_STREQ(narrow, "a\xef\xbf\xbd");
  EXPECT_TRUE(used);
}

TEST(AnsiCodePage, DecompositionIsNotOffered) {
  WCHAR wide[4];
  // Cleared first, so that an error left by an earlier call cannot pass for this one's.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_COMPOSITE, "a", 1, wide, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST(AnsiCodePage, OnlyUtf8IsInstalled) {
  // Some of the page numbers that programs commonly ask for. The conversion below must refuse an
  // absent page too, not quietly fall back to UTF-8.
  for (UINT page : {1252u, 437u, 65000u, 20127u}) EXPECT_FALSE(IsValidCodePage(page)) << page;
  WCHAR wide[4];
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", 1, wide, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
