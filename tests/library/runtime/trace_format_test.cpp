// The text of one trace line: ids, UTC time stamp, indentation, the body of
// each record kind, line breaks folded, CR LF at the end.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>

#include "quillmere/jni/trace.h"
#include "support/case_names.h"

using namespace quillmere::jni;
using qmvk_test::case_name;

namespace {

// A fixed UTC time whose small fields show the padding: minute 4 prints as 04 and 78 milliseconds
// as 078. The day of the week stays zero because the conversion ignores it.
FILETIME leap_day_afternoon() {
  SYSTEMTIME t{};
  t.wYear = 2024;
  t.wMonth = 2;
  t.wDay = 29;
  t.wHour = 13;
  t.wMinute = 4;
  t.wSecond = 5;
  t.wMilliseconds = 78;
  FILETIME f{};
  SystemTimeToFileTime(&t, &f);
  return f;
}

// The formatter returns the number of characters it wrote, line end included, and the string is
// built from that count instead of a search for a terminator.
std::u16string format(const trace_record &record, DWORD flags) {
  WCHAR line[4096];
  const int n = trace_format_line(record, flags, line);
  return std::u16string(reinterpret_cast<const char16_t *>(line), static_cast<size_t>(n));
}

// Keeps only the low byte of each unit, which is enough for lines of plain ASCII.
std::string narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }

// Process id 0x2a and thread id 0xc0d are padded to eight hexadecimal digits. The blank at the end
// belongs to the stamp, so indentation starts after it.
const char16_t stamp[] = u"0000002a 00000c0d 2024-02-29 13:04:05.078 ";

// The kind chooses the prefix, while the flags decide whether the depth is shown as indentation;
// the two are therefore separate fields.
struct line_case {
  const char *name;
  DWORD kind;
  DWORD depth;
  DWORD flags;
  const char *file;
  int line;
  const char *function;
  const char16_t *text;
  const char16_t *expected;  // after the stamp, before CR LF
};

// Cases print as their names (test names stay the same from build to build).
void PrintTo(const line_case &c, std::ostream *out) { *out << c.name; }

// Indentation needs an entry or exit flag: a return value at depth 1 with flags 0x10000010 gets
// two blanks, while one at depth 4 with 0x10000000 gets none. Line numbers are padded to four
// places, and longer ones are printed whole. CR and LF are replaced one by one, so a CR LF pair
// becomes two dots.
const line_case cases[] = {
    {"entry indented two blanks per level", 0x10, 2, 0x30, "src/a.cpp", 12, "open", u"hello", u"    =>[src/a.cpp@  12] open() -- hello"},
    {"exit at its depth", 0x20, 1, 0x20, nullptr, 0, nullptr, nullptr, u"  <="},
    {"entry at depth 0", 0x10, 0, 0x10, "f", 7, "g", u"", u"=>[f@   7] g() -- "},
    {"error without entry or exit flags: not indented", 0x04000000, 3, 0x04000000, "f", 1, "g", u"bad", u"ERR:[f@   1] g() -- bad"},
    {"return value with the entry flag: indented", 0x10000000, 1, 0x10000010, "f", 2, "g", u"r=1", u"  RET:[f@   2] g() -- r=1"},
    {"return value alone: not indented", 0x10000000, 4, 0x10000000, "f", 2, "g", u"r=1", u"RET:[f@   2] g() -- r=1"},
    {"warning", 0x08000000, 0, 0x08000000, "f", 3, "g", u"w", u"WRN:[f@   3] g() -- w"},
    {"information", 0x40000000, 0, 0x40000000, "f", 4, "g", u"i", u"INF:[f@   4] g() -- i"},
    {"detail", 0x80000000, 0, 0x80000000, "f", 5, "g", u"d", u"T:[f@   5] g() -- d"},
    {"another kind has no prefix", 0x100, 0, 0x100, "f", 6, "g", u"x", u"[f@   6] g() -- x"},
    {"missing file, function and text print empty", 0x40000000, 0, 0x40000000, nullptr, 0, nullptr, nullptr, u"INF:[@   0] () -- "},
    {"a wide line number", 0x40000000, 0, 0x40000000, "f", 123456, "g", u"", u"INF:[f@123456] g() -- "},
    {"line breaks become dots", 0x40000000, 0, 0x40000000, "f", 8, "g", u"a\r\nb\nc\rd", u"INF:[f@   8] g() -- a..b.c.d"},
    {"text beyond the Latin range", 0x40000000, 0, 0x40000000, "f", 9, "g", u"\u00e9\u4e2d\U0001F600", u"INF:[f@   9] g() -- \u00e9\u4e2d\U0001F600"},
};

class TraceLine : public ::testing::TestWithParam<line_case> {};

TEST_P(TraceLine, IsFormattedAsRecorded) {
  const line_case &c = GetParam();
  // The initialisers follow the order of the record's members. The record holds pointers to the
  // texts, which here live in the table of cases.
  const trace_record record{0x2a, 0xc0d, leap_day_afternoon(), c.depth, c.file, c.line, c.kind, c.function,
                            reinterpret_cast<const WCHAR *>(c.text)};
  EXPECT_EQ(format(record, c.flags), std::u16string(stamp) + c.expected + u"\r\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, TraceLine, ::testing::ValuesIn(cases), case_name<line_case>);

TEST(TraceLineEdges, ATimeThatCannotBeConvertedIsLeftOut) {
  // With all bits set the value lies beyond what FileTimeToSystemTime accepts.
  const FILETIME beyond{0xffffffffu, 0xffffffffu};
  const trace_record record{1, 2, beyond, 0, "f", 1, 0x40000000, "g", reinterpret_cast<const WCHAR *>(u"t")};
  // Two blanks remain where the time stood, the one after the ids and the one before the body.
  EXPECT_EQ(narrow(format(record, 0x40000000)), "00000001 00000002  INF:[f@   1] g() -- t\r\n");
}

TEST(TraceLineEdges, ALongTextIsCutByTheFormattingStepAndTheLineStillEnds) {
  const std::u16string text(3000, u'x');
  const trace_record record{0x2a, 0xc0d, leap_day_afternoon(), 0, "f", 1, 0x40000000, "g",
                            reinterpret_cast<const WCHAR *>(text.c_str())};
  const std::u16string line = format(record, 0x40000000);
  // This beginning has 20 characters, so 1003 of the 3000 x's fit into the step. The stamp and the
  // line end do not count towards the 1,023: the whole line has 42 + 1023 + 2 = 1067.
  const std::u16string body = u"INF:[f@   1] g() -- ";
  // One formatting step writes at most 1,023 characters.
  EXPECT_EQ(line, std::u16string(stamp) + body + std::u16string(1023 - body.size(), u'x') + u"\r\n");
}

TEST(TraceLineEdges, DeepNestingStaysInsideTheLine) {
  // At two blanks per level, depth 5000 would need 10,000 characters, more than the buffer of 4096
  // holds.
  const trace_record record{1, 2, leap_day_afternoon(), 5000, "f", 1, 0x10, "g", reinterpret_cast<const WCHAR *>(u"t")};
  const std::u16string line = format(record, 0x30);
  EXPECT_LT(line.size(), 4096u);
  EXPECT_EQ(line.substr(line.size() - 2), u"\r\n");
  // The body must still be there in full, so it is the indentation that gives way.
  EXPECT_NE(line.find(u"=>[f@   1] g() -- t"), std::u16string::npos);
}

}  // namespace
