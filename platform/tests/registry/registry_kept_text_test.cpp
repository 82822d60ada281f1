// What a hive file holds beyond what the reader takes in, and what a write
// leaves of it: bytes that are not UTF-8 spoil only themselves, lines and
// sections the reader skips stay in the file, and a deep tree is written
// without a section for each level it passes.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "private_root.h"
#include "registry_test_key.h"
#include "tool_runner.h"

namespace {

using namespace qm::registry_test;

std::string narrow(const wstring &text) { return std::string(text.begin(), text.end()); }
std::string user_hive() { return hive_file("HKEY_CURRENT_USER"); }
std::string section_of(const wstring &path) { return "[HKEY_CURRENT_USER\\" + narrow(path) + "]"; }

void append_to_hive(const std::string &text) { replace_file(user_hive(), read_file(user_hive()) + "\n" + text); }

wstring query_text(HKEY key, const WCHAR *name) {
  WCHAR buf[64] = {};
  DWORD size = sizeof buf - sizeof(WCHAR);
  LSTATUS status = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(buf), &size);
  return status == ERROR_SUCCESS ? wstring(buf) : wstring(u"<error>");
}

void unrelated_write(HKEY key) {
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(key, u"Unrelated", 0, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4), ERROR_SUCCESS);
}

struct bad_bytes_case {
  const char *label;
  std::string bytes;
  std::u16string text;  // what they read as: U+FFFD per maximal bad part, as Windows decodes UTF-8
};

void PrintTo(const bad_bytes_case &c, std::ostream *os) { *os << c.label; }

std::vector<bad_bytes_case> bad_bytes_cases() {
  return {
      {"byte_that_starts_nothing", "\xFF", u"\uFFFD"},
      {"sequence_cut_short", "\xE2\x82", u"\uFFFD"},
      {"overlong_form", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded_surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
  };
}

class BadBytes : public RegistryTest, public ::testing::WithParamInterface<bad_bytes_case> {};

TEST_P(BadBytes, SpoilOnlyThemselvesAndTheirLinesKeepTheirBytes) {
  const bad_bytes_case &c = GetParam();
  const std::string good_line = "\"Good\"=\"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\"";
  const std::string bad_line = "\"Bad\"=\"x" + c.bytes + "y\"";
  const std::string bad_key = "[HKEY_CURRENT_USER\\" + narrow(path()) + "\\Key" + c.bytes + "]";
  append_to_hive(section_of(path()) + "\n" + good_line + "\n" + bad_line + "\n\n" + bad_key + "\n@=\"v\"\n");

  EXPECT_EQ(query_text(key(), u"Good"), u"Gr\u00FC\u00DFe \u20AC");
  EXPECT_EQ(query_text(key(), u"Bad"), u"x" + c.text + u"y");
  scoped_key sub;
  EXPECT_EQ(RegOpenKeyExW(key(), (u"Key" + c.text).c_str(), 0, KEY_READ, sub.put()), ERROR_SUCCESS);

  unrelated_write(key());
  std::string text = read_file(user_hive());
  EXPECT_NE(text.find("\n" + good_line + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n" + bad_line + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n" + bad_key + "\n"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Utf8, BadBytes, ::testing::ValuesIn(bad_bytes_cases()),
                         [](const auto &info) { return std::string(info.param.label); });

struct unread_case {
  const char *label;
  std::string text;
  bool own_section;  // a section of its own; else lines in the test key's section
};

void PrintTo(const unread_case &c, std::ostream *os) { *os << c.label; }

std::vector<unread_case> unread_cases() {
  return {
      {"value_line_it_cannot_read", "\"Odd\"=dword:not-hex", false},
      {"note_by_hand", "; set by the installer", false},
      {"section_deleting_a_key", "[-HKEY_CURRENT_USER\\Software\\Gone]", true},
      {"section_of_another_hive", "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\n\"X\"=dword:00000001", true},
  };
}

class UnreadText : public RegistryTest, public ::testing::WithParamInterface<unread_case> {};

TEST_P(UnreadText, SurvivesAWrite) {
  const unread_case &c = GetParam();
  append_to_hive(c.own_section ? c.text + "\n" : section_of(path()) + "\n" + c.text + "\n");
  unrelated_write(key());
  std::string text = read_file(user_hive());
  EXPECT_NE(text.find("\n" + c.text + "\n"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(HiveFile, UnreadText, ::testing::ValuesIn(unread_cases()),
                         [](const auto &info) { return std::string(info.param.label); });

using DeepTree = RegistryTest;

// Each level used to write a section with its whole path: the file grew with
// the square of the depth.
TEST_F(DeepTree, IsWrittenAsTheSectionsThatHoldSomething) {
  constexpr size_t levels = 512 - 3;  // the deepest tree below the test's key
  wstring sub;
  for (size_t i = 0; i < levels; ++i) sub += i ? u"\\d" : u"d";
  scoped_key deepest;
  ASSERT_EQ(RegCreateKeyExW(key(), sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, deepest.put(), nullptr),
            ERROR_SUCCESS);
  EXPECT_LT(read_file(user_hive()).size(), 8192u);
  // The levels between come back from the deepest key's section.
  tool_result r = run_qmreg({"query", "HKCU\\" + narrow(path()) + "\\" + narrow(sub.substr(0, 2 * 200 - 1))});
  EXPECT_EQ(r.exit_code, 0) << r.output;
}

}  // namespace
