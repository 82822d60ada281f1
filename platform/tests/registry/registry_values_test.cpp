// Values: every type round trips, Windows' size rules, default values,
// RegGetValueW's type filter.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "registry_test_key.h"

namespace {

// Copies the object's bytes as they lie in memory. A size of 0 gives an empty vector.
std::vector<BYTE> bytes_of(const void *data, size_t size) {
  auto *p = static_cast<const BYTE *>(data);
  return std::vector<BYTE>(p, p + size);
}

// N counts the literal's own terminator, so TEXT("") gives one unit of two bytes. "one\0two\0"
// gives nine units, whose last two zeros end the second string and the list.
template <size_t N> std::vector<BYTE> text_bytes(const WCHAR (&text)[N]) { return bytes_of(text, N * sizeof(WCHAR)); }

// The label becomes part of the test's name, so it has to be unique and made of letters, digits
// and underscores.
struct value_case {
  const char *label;
  DWORD type;
  std::vector<BYTE> data;
};

// Without this, gtest would print the raw bytes of the struct when a case fails.
void PrintTo(const value_case &c, std::ostream *os) { *os << c.label; }

std::vector<value_case> value_cases() {
  DWORD flags = 0x30;
  // Eight different bytes, so that a swapped order or a lost half would show in the comparison.
  ULONGLONG big = 0x0123456789ABCDEFull;
  const BYTE binary[] = {0x00, 0xFF, 0x0A, 0x0D, 0x22, 0x5C};
  // Four units without a terminator. A count of 8 takes them all, and a count of 5 stops in the
  // middle of the third.
  const WCHAR unterminated[] = {'a', 'b', 'c', 'd'};
  // The sizes need not suit the type: a REG_DWORD of three bytes, text of five bytes and REG_NONE
  // with data must all come back as they were given.
  return {
      {"text", REG_SZ, text_bytes(TEXT("C:\\Temp\\trace \"one\".log"))},
      {"empty_text", REG_SZ, text_bytes(TEXT(""))},
      {"non_ascii_text", REG_SZ, text_bytes(TEXT("Gr\u00FC\u00DFe \u20AC \U0001D11E"))},
      {"text_with_line_break", REG_SZ, text_bytes(TEXT("two\r\nlines"))},
      {"text_without_terminator", REG_SZ, bytes_of(unterminated, 8)},
      {"text_with_odd_size", REG_SZ, bytes_of(unterminated, 5)},
      {"lone_surrogate", REG_SZ, bytes_of(TEXT("a\xD800z"), 8)},
      {"expandable", REG_EXPAND_SZ, text_bytes(TEXT("%TEMP%\\qm"))},
      {"multi", REG_MULTI_SZ, text_bytes(TEXT("one\0two\0"))},
      {"dword", REG_DWORD, bytes_of(&flags, 4)},
      {"short_dword", REG_DWORD, bytes_of(&flags, 3)},
      {"qword", REG_QWORD, bytes_of(&big, 8)},
      {"binary", REG_BINARY, bytes_of(binary, sizeof binary)},
      {"empty_binary", REG_BINARY, {}},
      {"none", REG_NONE, {}},
      {"none_with_data", REG_NONE, bytes_of(binary, 2)},
      {"private_type", 0x12345, bytes_of(binary, 3)},
  };
}

// The fixture gives each case a key of its own, so "Value" is the only value there and enumeration
// finds it at index 0.
class ValueRoundTrip : public RegistryTest, public ::testing::WithParamInterface<value_case> {};

TEST_P(ValueRoundTrip, ReadsBackTypeSizeAndBytes) {
  const value_case &c = GetParam();
  // Windows looks at the unit after a string's counted bytes: give it one
  // that is not a terminator, so that the bytes are stored as given.
  std::vector<BYTE> padded = c.data;
  padded.insert(padded.end(), {0xFF, 0xFF});
  // An empty case passes null with a count of 0. padded.data() would not be null even then,
  // because of the two bytes added above.
  const BYTE *data = c.data.empty() ? nullptr : padded.data();
  ASSERT_EQ(RegSetValueExW(key(), TEXT("Value"), 0, c.type, data, DWORD(c.data.size())), ERROR_SUCCESS);

  DWORD type = 0, size = 0;
  // A null buffer with a size pointer is a size query: it succeeds and fills in the type and the
  // byte count.
  ASSERT_EQ(RegQueryValueExW(key(), TEXT("Value"), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, c.type);
  ASSERT_EQ(size, c.data.size());

  // Four bytes more than needed, so that the call has to lower the capacity to the true size. For
  // an empty value they also make sure that a real buffer is passed.
  std::vector<BYTE> read(size + 4, 0xCC);
  DWORD capacity = DWORD(read.size());
  ASSERT_EQ(RegQueryValueExW(key(), TEXT("Value"), nullptr, &type, read.data(), &capacity), ERROR_SUCCESS);
  EXPECT_EQ(capacity, size);
  read.resize(size);
  EXPECT_EQ(read, c.data);

  // The same through enumeration.
  WCHAR name[16];
  // Counts characters, not bytes. On the way in it includes room for the terminator, on the way
  // out it does not: 16 becomes 5 for "Value".
  DWORD name_size = 16;
  // The spare byte gives even an empty value a buffer that is not null, so the call reads data and
  // does not just report a size.
  std::vector<BYTE> listed(size + 1);
  DWORD listed_size = DWORD(listed.size());
  ASSERT_EQ(RegEnumValueW(key(), 0, name, &name_size, nullptr, &type, listed.data(), &listed_size), ERROR_SUCCESS);
  EXPECT_EQ(wstring(name), TEXT("Value"));
  EXPECT_EQ(name_size, 5u);
  listed.resize(listed_size);
  EXPECT_EQ(listed, c.data);
}

INSTANTIATE_TEST_SUITE_P(EveryType, ValueRoundTrip, ::testing::ValuesIn(value_cases()),
                         [](const auto &info) { return std::string(info.param.label); });

using ValueSizeRules = RegistryTest;

// The size goes in as the buffer's capacity and comes out as the value's size, so it is set again
// before each call that uses it.
TEST_F(ValueSizeRules, AnswerSizesAndErrorsAsWindowsDoes) {
  const WCHAR text[] = TEXT("Quillmere");  // 20 bytes with terminator
  ASSERT_EQ(RegSetValueExW(key(), TEXT("TraceFile"), 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof text),
            ERROR_SUCCESS);
  BYTE buf[64];
  DWORD type = 0, size;

  // Goes in as 4 and comes out as 20, so a caller can allocate that much and try again.
  size = 4;  // too small: the size needed, the type, and ERROR_MORE_DATA
  EXPECT_EQ(RegQueryValueExW(key(), TEXT("TraceFile"), nullptr, &type, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof text);
  EXPECT_EQ(type, DWORD(REG_SZ));

  size = sizeof text;  // exactly enough
  EXPECT_EQ(RegQueryValueExW(key(), TEXT("TraceFile"), nullptr, nullptr, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::memcmp(buf, text, sizeof text), 0);

  // A real buffer of size 0 is not a size query. It fails with ERROR_MORE_DATA where a null buffer
  // would succeed, though both report the 20 bytes needed.
  size = 0;  // a buffer of size zero
  EXPECT_EQ(RegQueryValueExW(key(), TEXT("TraceFile"), nullptr, nullptr, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof text);

  // Existence only.
  EXPECT_EQ(RegQueryValueExW(key(), TEXT("TraceFile"), nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key(), TEXT("TraceFlags"), nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  size = sizeof buf;
  EXPECT_EQ(RegQueryValueExW(key(), TEXT("TraceFlags"), nullptr, &type, buf, &size), ERROR_FILE_NOT_FOUND);

  // Data without a size, and the reserved pointer.
  EXPECT_EQ(RegQueryValueExW(key(), TEXT("TraceFile"), nullptr, nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
  // The reserved argument must be null. A pointer to a zero is refused as well.
  DWORD reserved = 0;
  size = sizeof buf;
  EXPECT_EQ(RegQueryValueExW(key(), TEXT("TraceFile"), &reserved, nullptr, buf, &size), ERROR_INVALID_PARAMETER);

  // A size without data is refused; no data at all is an empty value.
  EXPECT_EQ(RegSetValueExW(key(), TEXT("Empty"), 0, REG_DWORD, nullptr, 4), ERROR_NOACCESS);
  // A REG_DWORD may hold no bytes at all, and the value still exists: the query below succeeds and
  // lowers the size from 64 to 0.
  EXPECT_EQ(RegSetValueExW(key(), TEXT("Empty"), 0, REG_DWORD, nullptr, 0), ERROR_SUCCESS);
  size = sizeof buf;
  EXPECT_EQ(RegQueryValueExW(key(), TEXT("Empty"), nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);
}

TEST_F(ValueSizeRules, StringCountedWithoutTerminatorGetsIt) {
  // Windows adds the terminator when the unit after the counted ones is one.
  const WCHAR text[8] = TEXT("abc");  // room for the unit Windows reads past the count
  // Sizes in bytes. Given 6, the count covers a, b and c, the next unit is zero and is added: 8.
  // Given 7, two bytes are added to the odd count: 9. Given 8, the terminator is already counted.
  // Given 2, the next unit is b, so nothing is added.
  struct { DWORD given, stored; } cases[] = {{6, 8}, {7, 9}, {8, 8}, {2, 2}};
  for (const auto &c : cases) {
    // Each turn overwrites the same value, so the size read next must come from this write and not
    // from a longer one before it.
    ASSERT_EQ(RegSetValueExW(key(), TEXT("S"), 0, REG_SZ, reinterpret_cast<const BYTE *>(text), c.given), ERROR_SUCCESS);
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExW(key(), TEXT("S"), nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, c.stored) << "given " << c.given;
  }
}

TEST_F(ValueSizeRules, LastSetWins) {
  DWORD first = 1, second = 2, read = 0, size = 4;
  ASSERT_EQ(RegSetValueExW(key(), TEXT("N"), 0, REG_DWORD, reinterpret_cast<BYTE *>(&first), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key(), TEXT("N"), 0, REG_DWORD, reinterpret_cast<BYTE *>(&second), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegQueryValueExW(key(), TEXT("N"), nullptr, nullptr, reinterpret_cast<BYTE *>(&read), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(read, 2u);
  // The count shows that the second write replaced the first and did not add a second value of the
  // same name.
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 1u);
}

using DefaultValue = RegistryTest;

TEST_F(DefaultValue, NullAndEmptyNameAreTheDefaultValue) {
  const WCHAR text[] = TEXT("C:\\Program Files\\Quillmere\\qmsig.dll");
  // Creates the subkey and sets its default value in one call. The size argument is ignored, since
  // the length is taken from the terminator, so 0 is fine here.
  ASSERT_EQ(RegSetValueW(key(), TEXT("InprocServer32"), REG_SZ, text, 0), ERROR_SUCCESS);
  scoped_key server;
  ASSERT_EQ(RegOpenKeyExW(key(), TEXT("InprocServer32"), 0, KEY_READ, server.put()), ERROR_SUCCESS);
  WCHAR buf[64];
  DWORD size = sizeof buf;
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueExW(server.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE *>(buf), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_SZ));
  EXPECT_EQ(wstring(buf), text);
  size = sizeof buf;
  // The empty name must reach the same value as null did. The size is again the text with its
  // terminator, 37 units or 74 bytes.
  ASSERT_EQ(RegQueryValueExW(server.get(), TEXT(""), nullptr, nullptr, reinterpret_cast<BYTE *>(buf), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(size, sizeof text);

  // RegQueryValueW takes a signed LONG for the size, still in bytes, so the DWORD used above
  // cannot be passed.
  LONG long_size = sizeof buf;
  ASSERT_EQ(RegQueryValueW(key(), TEXT("InprocServer32"), buf, &long_size), ERROR_SUCCESS);
  EXPECT_EQ(wstring(buf), text);
  // An unset default value reads as empty text through RegQueryValueW only.
  long_size = sizeof buf;
  // A null subkey means the key itself, whose default value was never set; only its subkey's was.
  // The two bytes reported are the terminator alone.
  ASSERT_EQ(RegQueryValueW(key(), nullptr, buf, &long_size), ERROR_SUCCESS);
  EXPECT_EQ(long_size, LONG(sizeof(WCHAR)));
  EXPECT_EQ(RegQueryValueExW(key(), nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  // RegSetValueW writes text only and refuses every type but REG_SZ.
  EXPECT_EQ(RegSetValueW(key(), nullptr, REG_DWORD, text, 0), ERROR_INVALID_PARAMETER);
}

using GetValue = RegistryTest;

TEST_F(GetValue, FiltersByTypeAndReadsThroughSubkey) {
  DWORD flags = 0x30;
  // The variable is meant not to exist. Expansion then leaves the text as it is, and the result
  // can be compared with this same array.
  const WCHAR text[] = TEXT("%QM_REGISTRY_TEST_UNSET%\\x");
  scoped_key sub;
  ASSERT_EQ(RegCreateKeyExW(key(), TEXT("Sub"), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, sub.put(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(sub.get(), TEXT("Flags"), 0, REG_DWORD, reinterpret_cast<BYTE *>(&flags), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(sub.get(), TEXT("Path"), 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE *>(text), sizeof text),
            ERROR_SUCCESS);

  // The type is compared only when success is expected, so failing rows leave it 0. REG_EXPAND_SZ
  // without RRF_NOEXPAND is refused because expansion turns the result into REG_SZ. That is also
  // why Path can be read under the REG_SZ filter, and is then reported as REG_SZ.
  struct get_case {
    const WCHAR *value;
    DWORD flags;
    LSTATUS expected;
    DWORD type;
  } cases[] = {
      {TEXT("Flags"), RRF_RT_REG_DWORD, ERROR_SUCCESS, REG_DWORD},
      {TEXT("Flags"), RRF_RT_DWORD, ERROR_SUCCESS, REG_DWORD},
      {TEXT("Flags"), RRF_RT_ANY, ERROR_SUCCESS, REG_DWORD},
      {TEXT("Flags"), RRF_RT_REG_SZ, ERROR_UNSUPPORTED_TYPE, 0},
      {TEXT("Flags"), RRF_RT_REG_QWORD, ERROR_UNSUPPORTED_TYPE, 0},
      {TEXT("Path"), RRF_RT_REG_EXPAND_SZ, ERROR_INVALID_PARAMETER, 0},
      {TEXT("Path"), RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, ERROR_SUCCESS, REG_EXPAND_SZ},
      {TEXT("Path"), RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ},  // expanded
      {TEXT("Missing"), RRF_RT_ANY, ERROR_FILE_NOT_FOUND, 0},
  };
  for (const auto &c : cases) {
    BYTE buf[128];
    DWORD size = sizeof buf, type = 0;
    EXPECT_EQ(RegGetValueW(key(), TEXT("Sub"), c.value, c.flags, &type, buf, &size), c.expected)
        << "flags " << std::hex << c.flags;
    if (c.expected == ERROR_SUCCESS) {
      EXPECT_EQ(type, c.type);
    }
  }

  // An unknown variable stays as written.
  WCHAR buf[64];
  DWORD size = sizeof buf;
  ASSERT_EQ(RegGetValueW(sub.get(), nullptr, TEXT("Path"), RRF_RT_REG_SZ, nullptr, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(wstring(buf), text);
  // A missing subkey gives the same error as a missing value. Flags does exist under Sub, so the
  // error here can only come from the subkey.
  EXPECT_EQ(RegGetValueW(key(), TEXT("Missing"), TEXT("Flags"), RRF_RT_ANY, nullptr, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);

  // Too small, zeroed on request.
  BYTE small[2] = {1, 1};
  // The value needs four bytes and the buffer has two. The ones stored in it beforehand show
  // whether the failing call really cleared it.
  size = sizeof small;
  EXPECT_EQ(RegGetValueW(sub.get(), nullptr, TEXT("Flags"), RRF_RT_ANY | RRF_ZEROONFAILURE, nullptr, small, &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(small[0] | small[1], 0);
}

TEST_F(GetValue, TerminatesStringsStoredWithoutTerminator) {
  if (running_under_wine()) GTEST_SKIP() << "Wine returns the stored bytes unterminated";
  // Counts 6 bytes, which are a, b and c. The unit after them is d, not a terminator, so the value
  // is stored without one.
  ASSERT_EQ(RegSetValueExW(key(), TEXT("Raw"), 0, REG_SZ, reinterpret_cast<const BYTE *>(TEXT("abcd")), 6),
            ERROR_SUCCESS);
  WCHAR buf[8];
  DWORD size = 0;
  // The size query already includes the terminator to be added: 6 stored bytes and 2 more make 8.
  ASSERT_EQ(RegGetValueW(key(), nullptr, TEXT("Raw"), RRF_RT_REG_SZ, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 8u);
  size = sizeof buf;
  ASSERT_EQ(RegGetValueW(key(), nullptr, TEXT("Raw"), RRF_RT_REG_SZ, nullptr, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(wstring(buf), TEXT("abc"));
}

}  // namespace
