// The hive files: the .reg text each value type becomes, hand-edited and
// regedit-exported files read back, and nothing left half-written.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "private_root.h"
#include "registry_test_key.h"
#include "tool_runner.h"

namespace {

using namespace qm::registry_test;

// Checks the hive file against the registry calls in both directions: values set through the API
// are looked for as lines of .reg text, and text put in the file's place is read back through the
// API. Some tests let qmreg do one side, so that a second process has nothing but the file to go
// by. The RegistryTest fixture supplies an open key and its path, and section_of() turns that path
// into the header the tests search for or write. The key stays open while the file is replaced, so
// an open handle must follow the new contents.
std::string current_user_text() { return read_file(hive_file("HKEY_CURRENT_USER")); }

// The cast keeps only the low byte of each character, so the path must be ASCII.
std::string section_of(const wstring &path) {
  std::string narrow;
  for (WCHAR c : path) narrow += char(c);
  return "[HKEY_CURRENT_USER\\" + narrow + "]";
}

struct format_case {
  const char *label;
  const WCHAR *name;
  DWORD type;
  // The bytes as the API takes them, numbers with the low byte first: {0x30, 0, 0, 0} is the dword
  // 00000030.
  std::vector<BYTE> data;
  const char *line;
};

void PrintTo(const format_case &c, std::ostream *os) { *os << c.label; }

// The loop tests after writing, so the terminator is included: u"%A%" becomes 25 00 41 00 25 00 00
// 00, eight bytes. An empty text still gives two.
std::vector<BYTE> text_bytes(const char16_t *text) {
  std::vector<BYTE> data;
  do {
    data.push_back(BYTE(*text & 0xFF));
    data.push_back(BYTE(*text >> 8));
  } while (*text++);
  return data;
}

// The readable forms are expected only where they lose nothing: quoted text for a terminated
// string without a line break, dword: for exactly four bytes. Other data becomes hex with the type
// number, as the three bytes of D3 do in hex(4):01,02,03. The UTF-8 literal is split before its
// last e, which would otherwise be read as part of the escape \x9F.
std::vector<format_case> format_cases() {
  return {
      {"path_with_escapes", u"TraceFile", REG_SZ, text_bytes(u"C:\\trace \"1\".log"),
       "\"TraceFile\"=\"C:\\\\trace \\\"1\\\".log\""},
      {"utf8_text", u"Name", REG_SZ, text_bytes(u"Gr\u00FC\u00DFe"), "\"Name\"=\"Gr\xC3\xBC\xC3\x9F" "e\""},
      {"dword", u"TraceFlags", REG_DWORD, {0x30, 0, 0, 0}, "\"TraceFlags\"=dword:00000030"},
      {"default_value", u"", REG_SZ, text_bytes(u"qmsig.dll"), "@=\"qmsig.dll\""},
      {"qword", u"Q", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}, "\"Q\"=hex(b):01,02,03,04,05,06,07,08"},
      {"multi", u"M", REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}, "\"M\"=hex(7):61,00,00,00,62,00,00,00,00,00"},
      {"expand", u"E", REG_EXPAND_SZ, text_bytes(u"%A%"), "\"E\"=hex(2):25,00,41,00,25,00,00,00"},
      {"binary", u"B", REG_BINARY, {0xde, 0xad}, "\"B\"=hex:de,ad"},
      {"empty_binary", u"B0", REG_BINARY, {}, "\"B0\"=hex:"},
      {"none", u"N", REG_NONE, {}, "\"N\"=hex(0):"},
      {"text_with_newline_falls_back_to_hex", u"NL", REG_SZ, text_bytes(u"a\n"), "\"NL\"=hex(1):61,00,0a,00,00,00"},
      {"unterminated_text_falls_back_to_hex", u"U", REG_SZ, {'a', 0, 'b', 0}, "\"U\"=hex(1):61,00,62,00"},
      {"short_dword_falls_back_to_hex", u"D3", REG_DWORD, {1, 2, 3}, "\"D3\"=hex(4):01,02,03"},
      {"escaped_value_name", u"a\"b\\c", REG_DWORD, {1, 0, 0, 0}, "\"a\\\"b\\\\c\"=dword:00000001"},
  };
}

class FileFormat : public RegistryTest, public ::testing::WithParamInterface<format_case> {};

TEST_P(FileFormat, WritesRegeditLines) {
  const format_case &c = GetParam();
  std::vector<BYTE> padded = c.data;  // a non-terminator after the counted bytes
  // For the unterminated case a zero behind the data could pass for its terminator; these bytes
  // catch a call that reads past the given size.
  padded.insert(padded.end(), {0xFF, 0xFF});
  // An empty value is set with a null pointer and size 0, which must be accepted.
  ASSERT_EQ(RegSetValueExW(key(), c.name, 0, c.type, c.data.empty() ? nullptr : padded.data(), DWORD(c.data.size())),
            ERROR_SUCCESS);
  std::string text = current_user_text();
  // Searching backwards from position 0 can match only there, so this means "starts with".
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
  size_t section = text.find(section_of(path()) + "\n");
  ASSERT_NE(section, std::string::npos) << text;
  // The search begins at the section, so an equal line in an earlier key does not count, and the
  // line breaks on both sides demand the whole line.
  EXPECT_NE(text.find("\n" + std::string(c.line) + "\n", section), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(EveryType, FileFormat, ::testing::ValuesIn(format_cases()),
                         [](const auto &info) { return std::string(info.param.label); });

using HiveFile = RegistryTest;

TEST_F(HiveFile, LongBinaryWrapsAndReadsBack) {
  std::vector<BYTE> data(200);
  // Keeps the low byte: 37 * 7 = 259 becomes 3. As 7 is odd, no value repeats within 256 steps, so
  // a lost or swapped piece of the 200 bytes shows.
  for (size_t i = 0; i < data.size(); ++i) data[i] = BYTE(i * 7);
  ASSERT_EQ(RegSetValueExW(key(), u"Blob", 0, REG_BINARY, data.data(), DWORD(data.size())), ERROR_SUCCESS);
  std::string text = current_user_text();
  // A backslash at the line end and two spaces of indent are how a long hex value continues.
  EXPECT_NE(text.find(",\\\n  "), std::string::npos);
  // Read by another process, from the file alone.
  std::string expected;
  char hex[4];
  for (BYTE b : data) snprintf(hex, sizeof hex, "%02X", b), expected += hex;
  tool_result r = run_qmreg({"query", "HKCU\\" + std::string(path().begin(), path().end()), "/v", "Blob"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("REG_BINARY    " + expected), std::string::npos) << r.output;
}

TEST_F(HiveFile, HandEditedFileIsReadOnTheNextCall) {
  // What a person might write: CRLF line ends, comments, spacing, the
  // readable str(N) form, continued hex lines, keys in any case.
  std::string section = section_of(path());
  // The new text goes below the current contents under a header naming the same key. For the Sub
  // header, substr drops the first 19 characters, "[HKEY_CURRENT_USER\", and the closing bracket,
  // 20 in all, so the root can be written again in lower case.
  std::string text = current_user_text() + "\r\n; added by hand\r\n" + section +
                     "\r\n\"TraceFile\"=\"C:\\\\trace.log\"\r\n"
                     "\"TraceFlags\" = dword:40000030\r\n"
                     "\"Expand\"=str(2):\"%TEMP%\\\\x\"\r\n"
                     "\"Bytes\"=hex:01,02,\\\r\n  03,04\r\n"
                     "[hkey_current_user\\" + section.substr(19, section.size() - 20) + "\\Sub]\r\n@=\"d\"\r\n";
  // key() was opened before this, so the reads below must notice the new file without reopening.
  replace_file(hive_file("HKEY_CURRENT_USER"), text);

  DWORD flags = 0, size = 4;
  ASSERT_EQ(RegQueryValueExW(key(), u"TraceFlags", nullptr, nullptr, reinterpret_cast<BYTE *>(&flags), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(flags, 0x40000030u);
  WCHAR buf[32];
  size = sizeof buf;
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueExW(key(), u"TraceFile", nullptr, &type, reinterpret_cast<BYTE *>(buf), &size), ERROR_SUCCESS);
  EXPECT_EQ(wstring(buf), u"C:\\trace.log");
  // 12 characters and the terminator, two bytes each.
  EXPECT_EQ(size, 26u);
  // Reset before each query, because the call has replaced it with the size of the last value.
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(key(), u"Expand", nullptr, &type, reinterpret_cast<BYTE *>(buf), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_EXPAND_SZ));
  EXPECT_EQ(wstring(buf), u"%TEMP%\\x");
  BYTE bytes[8];
  size = sizeof bytes;
  ASSERT_EQ(RegQueryValueExW(key(), u"Bytes", nullptr, &type, bytes, &size), ERROR_SUCCESS);
  // Two bytes from each of the two lines: the continuation was joined.
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(bytes[3], 4);
  // Finds Sub under another case; the null name reads its default value, written as @ in the file.
  EXPECT_EQ(RegGetValueW(key(), u"SUB", nullptr, RRF_RT_REG_SZ, nullptr, buf, &(size = sizeof buf)), ERROR_SUCCESS);
}

TEST_F(HiveFile, RegeditUtf16ExportIsRead) {
  std::string section = section_of(path());
  std::u16string text = u"\uFEFFWindows Registry Editor Version 5.00\r\n\r\n" +
                        std::u16string(section.begin(), section.end()) + u"\r\n\"Name\"=\"\u20AC\"\r\n";
  std::string bytes;
  // Low byte first, so the byte order mark becomes FF FE at the start of the file.
  for (char16_t u : text) bytes += char(u & 0xFF), bytes += char(u >> 8);
  replace_file(hive_file("HKEY_CURRENT_USER"), bytes);
  WCHAR buf[8];
  DWORD size = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(key(), u"Name", nullptr, nullptr, reinterpret_cast<BYTE *>(buf), &size), ERROR_SUCCESS);
  // The euro sign does not fit in one byte, so a reader that dropped the high bytes would fail
  // here.
  EXPECT_EQ(wstring(buf), u"\u20AC");
}

TEST_F(HiveFile, WritesLeaveOnlyHivesAndLockFiles) {
  for (int i = 0; i < 20; ++i) {
    DWORD v = DWORD(i);
    ASSERT_EQ(RegSetValueExW(key(), u"Counter", 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4), ERROR_SUCCESS);
  }
  // The folder serves the whole process, so leftovers of earlier tests are caught as well.
  for (const auto &entry : std::filesystem::directory_iterator(private_root())) {
    std::string name = entry.path().filename().string();
    // The size test comes first because size() - 4 would wrap around for a shorter name.
    bool hive = name.size() > 4 && name.substr(name.size() - 4) == ".reg";
    bool lock = name[0] == '.' && name.size() > 5 && name.substr(name.size() - 5) == ".lock";
    EXPECT_TRUE(hive || lock) << name;
  }
}

TEST_F(HiveFile, ValuesSurviveIntoANewProcess) {
  const WCHAR text[] = u"persisted";
  // sizeof counts the terminator: 10 characters of two bytes, 20 in all.
  ASSERT_EQ(RegSetValueExW(key(), u"Kept", 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof text),
            ERROR_SUCCESS);
  std::string key_name = "HKEY_CURRENT_USER\\" + std::string(path().begin(), path().end());
  tool_result r = run_qmreg({"query", key_name});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // The value has to follow its key line directly, which holds because Kept is the only value set.
  EXPECT_NE(r.output.find("\n" + key_name + "\n    Kept    REG_SZ    persisted\n"), std::string::npos) << r.output;
  // And the other way round.
  r = run_qmreg({"add", key_name, "/v", "FromTool", "/t", "REG_DWORD", "/d", "0x30", "/f"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  DWORD flags = 0, size = 4;
  // The handle is older than the other process's write and must still see it.
  EXPECT_EQ(RegQueryValueExW(key(), u"FromTool", nullptr, nullptr, reinterpret_cast<BYTE *>(&flags), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(flags, 0x30u);
}

TEST(HiveNames, ControlLineBreaksInNamesAreRefused) {
  // A line break cannot stand in a .reg file line: such names are refused.
  HKEY k = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Two\nLines", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            ERROR_INVALID_PARAMETER);
  const DWORD one = 1;
  // Sets the value directly on the predefined root, which needs no opening, so only the name can
  // be the reason for the refusal.
  EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, u"Two\r\nLines", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), 4),
            ERROR_INVALID_PARAMETER);
}

}  // namespace
