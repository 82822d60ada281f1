// VariantChangeType(Ex): results, rounding and errors of the conversions
// among the scalar types, BSTR and VT_ERROR.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "oleaut_test_support.h"

using namespace oleaut_test;

namespace {

// A fixed locale keeps separators, date order and the words for true and false independent of the
// settings of the machine that runs the tables.
const LCID english_us = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);

// The value of a VARIANT as "TYPE:value".
std::string describe(const VARIANT &v) {
  // Large enough for the longest number printed below. Strings have no such limit, so the BSTR
  // case returns directly and never goes through this buffer.
  char b[128];
  switch (V_VT(&v)) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I1: std::snprintf(b, sizeof b, "I1:%d", int(V_I1(&v))); break;
    case VT_UI1: std::snprintf(b, sizeof b, "UI1:%u", unsigned(V_UI1(&v))); break;
    case VT_I2: std::snprintf(b, sizeof b, "I2:%d", int(V_I2(&v))); break;
    case VT_UI2: std::snprintf(b, sizeof b, "UI2:%u", unsigned(V_UI2(&v))); break;
    case VT_I4: std::snprintf(b, sizeof b, "I4:%ld", long(V_I4(&v))); break;
    case VT_UI4: std::snprintf(b, sizeof b, "UI4:%lu", static_cast<unsigned long>(V_UI4(&v))); break;
    case VT_INT: std::snprintf(b, sizeof b, "INT:%d", int(V_INT(&v))); break;
    case VT_UINT: std::snprintf(b, sizeof b, "UINT:%u", unsigned(V_UINT(&v))); break;
    case VT_I8: std::snprintf(b, sizeof b, "I8:%lld", static_cast<long long>(V_I8(&v))); break;
    case VT_UI8: std::snprintf(b, sizeof b, "UI8:%llu", static_cast<unsigned long long>(V_UI8(&v))); break;
    // Nine significant digits tell any two floats apart and seventeen any two doubles, so
    // comparing the texts compares the values exactly. This is why some expected results look odd,
    // such as 2958465.8999999999 for 2958465.9.
    case VT_R4: std::snprintf(b, sizeof b, "R4:%.9g", double(V_R4(&v))); break;
    case VT_R8: std::snprintf(b, sizeof b, "R8:%.17g", V_R8(&v)); break;
    case VT_DATE: std::snprintf(b, sizeof b, "DATE:%.17g", V_DATE(&v)); break;
    // Prints the raw integer in ten-thousandths, so 1.5 appears as CY:15000. make_source() reads
    // the same form.
    case VT_CY: std::snprintf(b, sizeof b, "CY:%lld", static_cast<long long>(V_CY(&v).int64)); break;
    case VT_BOOL: std::snprintf(b, sizeof b, "BOOL:%d", int(V_BOOL(&v))); break;
    case VT_ERROR: std::snprintf(b, sizeof b, "ERROR:%08x", unsigned(V_ERROR(&v))); break;
    // A null BSTR is kept apart from an empty one, which prints as "BSTR:" with nothing after it.
    // The conversion of VT_EMPTY to text depends on that difference.
    case VT_BSTR: return V_BSTR(&v) ? "BSTR:" + narrow(V_BSTR(&v), SysStringLen(V_BSTR(&v))) : "BSTR:<null>";
    // Other types show only their number in hex, enough to make an unexpected result readable in a
    // failure message.
    default: std::snprintf(b, sizeof b, "vt%x", unsigned(V_VT(&v)));
  }
  return b;
}

// A source value written as "TYPE:value" in the tables below.
void make_source(const char *description, VARIANT *v) {
  // Overwrites the VARIANT without freeing anything, so the caller must pass one that owns
  // nothing. It also leaves VT_EMPTY in place for the early return below and for an unknown type
  // name.
  VariantInit(v);
  // Only the first colon separates type from value, so "BSTR:12:00:00 PM" keeps the later colons
  // in its text. With no colon, as in "NULL", the whole description is the type.
  const char *colon = std::strchr(description, ':');
  std::string type = colon ? std::string(description, colon) : description;
  const char *value = colon ? colon + 1 : "";
  if (type == "EMPTY") return;
  // Each branch sets the type and then the value with the comma operator, as one statement. CY
  // takes the raw scaled integer and ERROR takes hex digits. A BSTR is released from its holder,
  // so the VARIANT owns it and must be cleared. An unknown name fails the test, so a typing error
  // in a table does not pass as VT_EMPTY.
  if (type == "NULL") V_VT(v) = VT_NULL;
  else if (type == "I1") V_VT(v) = VT_I1, V_I1(v) = CHAR(std::atoi(value));
  else if (type == "UI1") V_VT(v) = VT_UI1, V_UI1(v) = BYTE(std::atoi(value));
  else if (type == "I2") V_VT(v) = VT_I2, V_I2(v) = SHORT(std::atoi(value));
  else if (type == "UI2") V_VT(v) = VT_UI2, V_UI2(v) = USHORT(std::atoi(value));
  else if (type == "I4") V_VT(v) = VT_I4, V_I4(v) = LONG(std::strtoll(value, nullptr, 10));
  else if (type == "UI4") V_VT(v) = VT_UI4, V_UI4(v) = ULONG(std::strtoull(value, nullptr, 10));
  else if (type == "INT") V_VT(v) = VT_INT, V_INT(v) = std::atoi(value);
  else if (type == "UINT") V_VT(v) = VT_UINT, V_UINT(v) = unsigned(std::strtoul(value, nullptr, 10));
  else if (type == "I8") V_VT(v) = VT_I8, V_I8(v) = std::strtoll(value, nullptr, 10);
  else if (type == "UI8") V_VT(v) = VT_UI8, V_UI8(v) = std::strtoull(value, nullptr, 10);
  else if (type == "R4") V_VT(v) = VT_R4, V_R4(v) = float(std::strtod(value, nullptr));
  else if (type == "R8") V_VT(v) = VT_R8, V_R8(v) = std::strtod(value, nullptr);
  else if (type == "DATE") V_VT(v) = VT_DATE, V_DATE(v) = std::strtod(value, nullptr);
  else if (type == "CY") V_VT(v) = VT_CY, V_CY(v).int64 = std::strtoll(value, nullptr, 10);
  else if (type == "BOOL") V_VT(v) = VT_BOOL, V_BOOL(v) = VARIANT_BOOL(std::atoi(value));
  else if (type == "ERROR") V_VT(v) = VT_ERROR, V_ERROR(v) = SCODE(std::strtoul(value, nullptr, 16));
  else if (type == "BSTR") V_VT(v) = VT_BSTR, V_BSTR(v) = bstr_holder(value).release();
  else ADD_FAILURE() << "bad source description " << description;
}

// One table row: make_source() builds the source from its text, and describe() turns the outcome
// into text to compare with result. Rows that expect an error leave result empty, since it is not
// read then.
struct conversion {
  const char *source;
  VARTYPE to;
  USHORT flags;
  HRESULT hr;
  const char *result;  // describe() of the result when hr succeeds
};

// Google Test prints a failing row through this, so the message names the conversion and not just
// an index. The target type is shown as its decimal number.
std::ostream &operator<<(std::ostream &os, const conversion &c) {
  return os << c.source << " -> vt " << c.to << " flags " << c.flags;
}

// Holds no state. Each instantiation below feeds its rows to the same test under its own prefix,
// so a group can be selected with a test filter.
class VariantChangeTypeTable : public ::testing::TestWithParam<conversion> {};

TEST_P(VariantChangeTypeTable, GivesWindowsResult) {
  const conversion &c = GetParam();
  variant_holder src, dest;
  make_source(c.source, &src);
  // The destination starts as VT_EMPTY from its holder, which the failure branch relies on.
  HRESULT hr = VariantChangeTypeEx(&dest, &src, english_us, c.flags, c.to);
  EXPECT_EQ(hr, c.hr);
  // Branches on the actual result, not the expected one. If a conversion that should succeed
  // fails, the wrong hr is reported and no missing value is described.
  if (SUCCEEDED(hr)) {
    EXPECT_EQ(describe(dest.v), c.result);
  } else {
    EXPECT_EQ(V_VT(&dest), VT_EMPTY);  // untouched
  }
}

constexpr HRESULT ok = S_OK;
constexpr HRESULT mismatch = DISP_E_TYPEMISMATCH;
constexpr HRESULT overflow = DISP_E_OVERFLOW;
constexpr HRESULT badtype = DISP_E_BADVARTYPE;

// Reals round half to even when they become integers.
INSTANTIATE_TEST_SUITE_P(BankersRounding, VariantChangeTypeTable, ::testing::Values(
    conversion{"R8:0.5", VT_I4, 0, ok, "I4:0"},
    conversion{"R8:1.5", VT_I4, 0, ok, "I4:2"},
    conversion{"R8:2.5", VT_I4, 0, ok, "I4:2"},
    conversion{"R8:3.5", VT_I2, 0, ok, "I2:4"},
    conversion{"R8:-0.5", VT_I4, 0, ok, "I4:0"},
    conversion{"R8:-1.5", VT_I4, 0, ok, "I4:-2"},
    conversion{"R8:-2.5", VT_I2, 0, ok, "I2:-2"},
    conversion{"R8:0.49999999999999994", VT_I4, 0, ok, "I4:0"},
    conversion{"R8:127.5", VT_UI1, 0, ok, "UI1:128"},
    conversion{"R8:-0.5", VT_UI1, 0, ok, "UI1:0"},
    conversion{"R8:2147483647.4", VT_I4, 0, ok, "I4:2147483647"},
    conversion{"R8:-2147483648.5", VT_I4, 0, ok, "I4:-2147483648"},
    conversion{"R4:-2.5", VT_I1, 0, ok, "I1:-2"},
    conversion{"DATE:2.5", VT_I4, 0, ok, "I4:2"},
    conversion{"DATE:25569.5", VT_I4, 0, ok, "I4:25570"},
    conversion{"CY:15000", VT_I4, 0, ok, "I4:2"},
    conversion{"CY:25000", VT_I2, 0, ok, "I2:2"},
    conversion{"CY:-25000", VT_I4, 0, ok, "I4:-2"},
    conversion{"CY:123456789", VT_I4, 0, ok, "I4:12346"},
    conversion{"BSTR:2.5", VT_I4, 0, ok, "I4:2"},
    conversion{"BSTR:3.5", VT_I4, 0, ok, "I4:4"},
    conversion{"BSTR:-2.5", VT_I8, 0, ok, "I8:-2"},
    conversion{"R8:0.5", VT_CY, 0, ok, "CY:5000"},
    conversion{"R8:0.33333333333333331", VT_CY, 0, ok, "CY:3333"},
    conversion{"R8:12345.6789", VT_CY, 0, ok, "CY:123456789"}));

// The range is checked after rounding, not before. 127.5 rounds to 128 and does not fit I1, while
// -128.5 rounds to -128 and does; 2147483647.5 becomes 2147483648 and fails as I4. A negative
// integer going to a wider or narrower unsigned type overflows, although one of the same width is
// reinterpreted. A date may have a fraction on its last valid day: 2958465.9 passes and 2958466
// does not, and likewise -657434.9 and -657435. Text such as 1e400 is a valid number, so it
// overflows and is not a mismatch.
INSTANTIATE_TEST_SUITE_P(Overflow, VariantChangeTypeTable, ::testing::Values(
    conversion{"I4:300", VT_I1, 0, overflow, ""},
    conversion{"I4:70000", VT_I2, 0, overflow, ""},
    conversion{"I4:-1", VT_UI1, 0, overflow, ""},
    conversion{"I4:-1", VT_UI2, 0, overflow, ""},
    conversion{"I2:-1", VT_UI4, 0, overflow, ""},
    conversion{"I8:5000000000", VT_I4, 0, overflow, ""},
    conversion{"UI8:18446744073709551615", VT_UI4, 0, overflow, ""},
    conversion{"R8:127.5", VT_I1, 0, overflow, ""},
    conversion{"R8:-128.5", VT_I1, 0, ok, "I1:-128"},
    conversion{"R8:255.5", VT_UI1, 0, overflow, ""},
    conversion{"R8:-1.5", VT_UI1, 0, overflow, ""},
    conversion{"R8:32767.5", VT_I2, 0, overflow, ""},
    conversion{"R8:2147483647.5", VT_I4, 0, overflow, ""},
    conversion{"R8:4294967295.5", VT_UI4, 0, overflow, ""},
    conversion{"R8:1e20", VT_I8, 0, overflow, ""},
    conversion{"R8:1e20", VT_CY, 0, overflow, ""},
    conversion{"R8:1e300", VT_R4, 0, overflow, ""},
    conversion{"R8:3.5e38", VT_R4, 0, overflow, ""},
    conversion{"R8:3.402823466e38", VT_R4, 0, ok, "R4:3.40282347e+38"},
    conversion{"R8:922337203685477.5", VT_CY, 0, ok, "CY:9223372036854775000"},
    conversion{"R8:922337203685477.6", VT_CY, 0, overflow, ""},
    conversion{"R8:-922337203685477.6", VT_CY, 0, overflow, ""},
    conversion{"I4:2147483647", VT_DATE, 0, overflow, ""},
    conversion{"R8:2958465.9", VT_DATE, 0, ok, "DATE:2958465.8999999999"},
    conversion{"R8:2958466", VT_DATE, 0, overflow, ""},
    conversion{"R8:-657434.9", VT_DATE, 0, ok, "DATE:-657434.90000000002"},
    conversion{"R8:-657435", VT_DATE, 0, overflow, ""},
    conversion{"DATE:1e10", VT_I4, 0, overflow, ""},
    conversion{"CY:9223372036854775807", VT_I4, 0, overflow, ""},
    conversion{"BSTR:70000", VT_I2, 0, overflow, ""},
    conversion{"BSTR:1e400", VT_R8, 0, overflow, ""},
    conversion{"BSTR:1e400", VT_I4, 0, overflow, ""},
    conversion{"BSTR:9223372036854775808", VT_I8, 0, overflow, ""},
    conversion{"BSTR:18446744073709551615", VT_UI8, 0, ok, "UI8:18446744073709551615"}));

// Integers of one width change signedness bit for bit; VARIANT_BOOL
// becomes all bits set.
INSTANTIATE_TEST_SUITE_P(SameWidth, VariantChangeTypeTable, ::testing::Values(
    conversion{"I1:-1", VT_UI1, 0, ok, "UI1:255"},
    conversion{"UI1:200", VT_I1, 0, ok, "I1:-56"},
    conversion{"I2:-1", VT_UI2, 0, ok, "UI2:65535"},
    conversion{"UI2:65535", VT_I2, 0, ok, "I2:-1"},
    conversion{"I4:-1", VT_UI4, 0, ok, "UI4:4294967295"},
    conversion{"UI4:4294967295", VT_I4, 0, ok, "I4:-1"},
    conversion{"UI4:4294967295", VT_INT, 0, ok, "INT:-1"},
    conversion{"INT:-5", VT_UINT, 0, ok, "UINT:4294967291"},
    conversion{"I8:-1", VT_UI8, 0, ok, "UI8:18446744073709551615"},
    conversion{"UI8:18446744073709551615", VT_I8, 0, ok, "I8:-1"},
    conversion{"BOOL:-1", VT_UI1, 0, ok, "UI1:255"},
    conversion{"BOOL:-1", VT_UI4, 0, ok, "UI4:4294967295"},
    conversion{"BOOL:-1", VT_I8, 0, ok, "I8:-1"},
    conversion{"BOOL:1", VT_I4, 0, ok, "I4:1"},
    conversion{"BOOL:-1", VT_CY, 0, ok, "CY:-10000"},
    conversion{"BOOL:-1", VT_R8, 0, ok, "R8:-1"},
    conversion{"BOOL:-1", VT_DATE, 0, ok, "DATE:-1"}));

// Negative currency to a 64-bit integer comes out one below its whole part.
INSTANTIATE_TEST_SUITE_P(CurrencyToI8, VariantChangeTypeTable, ::testing::Values(
    conversion{"CY:25000", VT_I8, 0, ok, "I8:2"},
    conversion{"CY:-25000", VT_I8, 0, ok, "I8:-3"},
    conversion{"CY:-1", VT_I8, 0, ok, "I8:-1"},
    conversion{"CY:-1", VT_UI8, 0, ok, "UI8:0"},
    conversion{"CY:-25000", VT_UI8, 0, overflow, ""},
    conversion{"I8:922337203685476", VT_CY, 0, ok, "CY:9223372036854760000"},
    conversion{"I8:922337203685477", VT_CY, 0, overflow, ""},
    conversion{"CY:1", VT_R8, 0, ok, "R8:0.0001"},
    conversion{"CY:9223372036854775807", VT_R8, 0, ok, "R8:922337203685477.62"}));

// VT_NULL and VT_ERROR convert only to themselves. VT_EMPTY acts as zero, false or empty text and
// may become VT_NULL, but not VT_ERROR. Ordinary values may be turned into VT_EMPTY or VT_NULL,
// which discards them, yet an error may not. The last rows separate two failures: a type that a
// VARIANT can have but this value cannot become is a mismatch, including by-reference and array
// forms, while a number that is no VARIANT type is a bad type. VT_LPSTR belongs to the second
// kind, although it is a named constant.
INSTANTIATE_TEST_SUITE_P(NullEmptyAndError, VariantChangeTypeTable, ::testing::Values(
    conversion{"NULL", VT_I4, 0, mismatch, ""},
    conversion{"NULL", VT_BSTR, 0, mismatch, ""},
    conversion{"NULL", VT_BOOL, 0, mismatch, ""},
    conversion{"NULL", VT_DATE, 0, mismatch, ""},
    conversion{"NULL", VT_EMPTY, 0, mismatch, ""},
    conversion{"NULL", VT_NULL, 0, ok, "NULL"},
    conversion{"EMPTY", VT_I4, 0, ok, "I4:0"},
    conversion{"EMPTY", VT_R8, 0, ok, "R8:0"},
    conversion{"EMPTY", VT_BSTR, 0, ok, "BSTR:"},
    conversion{"EMPTY", VT_BOOL, 0, ok, "BOOL:0"},
    conversion{"EMPTY", VT_DATE, 0, ok, "DATE:0"},
    conversion{"EMPTY", VT_CY, 0, ok, "CY:0"},
    conversion{"EMPTY", VT_NULL, 0, ok, "NULL"},
    conversion{"EMPTY", VT_ERROR, 0, mismatch, ""},
    conversion{"I4:5", VT_EMPTY, 0, ok, "EMPTY"},
    conversion{"BSTR:x", VT_NULL, 0, ok, "NULL"},
    conversion{"ERROR:80020004", VT_ERROR, 0, ok, "ERROR:80020004"},
    conversion{"ERROR:80020004", VT_I4, 0, mismatch, ""},
    conversion{"ERROR:5", VT_BSTR, 0, mismatch, ""},
    conversion{"ERROR:5", VT_EMPTY, 0, mismatch, ""},
    conversion{"ERROR:5", VT_NULL, 0, mismatch, ""},
    conversion{"I4:5", VT_ERROR, 0, mismatch, ""},
    conversion{"I4:5", VT_DISPATCH, 0, mismatch, ""},
    conversion{"I4:5", VT_UNKNOWN, 0, mismatch, ""},
    conversion{"I4:5", VT_VARIANT, 0, mismatch, ""},
    conversion{"I4:5", VT_I4 | VT_BYREF, 0, mismatch, ""},
    conversion{"I4:5", VT_ARRAY | VT_I4, 0, mismatch, ""},
    conversion{"I4:5", 15, 0, badtype, ""},
    conversion{"I4:5", VT_VOID, 0, badtype, ""},
    conversion{"I4:5", VT_VECTOR | VT_I4, 0, badtype, ""},
    conversion{"EMPTY", VT_LPSTR, 0, badtype, ""}));

// Doubles are written with at most 15 significant digits and floats with 7, so 16777216 as R4
// becomes 1.677722E+07. Exponents start at 1E+15 and 1E-05; 100000000000000 and 0.0001 stay plain.
// Currency is exact to its four decimals, and negative zero loses its sign. A date without a
// fraction prints no time, and day 0 prints only the time. For negative dates the fraction still
// counts forward within the day: -1.25 is day -1, 29 December 1899, plus a quarter day, 6 AM. An
// unrepresentable date is E_INVALIDARG here but an overflow when converted to I4.
INSTANTIATE_TEST_SUITE_P(ToText, VariantChangeTypeTable, ::testing::Values(
    conversion{"I4:-2147483648", VT_BSTR, 0, ok, "BSTR:-2147483648"},
    conversion{"UI8:18446744073709551615", VT_BSTR, 0, ok, "BSTR:18446744073709551615"},
    conversion{"R8:1.5", VT_BSTR, 0, ok, "BSTR:1.5"},
    conversion{"R8:0.1", VT_BSTR, 0, ok, "BSTR:0.1"},
    conversion{"R8:-0.0", VT_BSTR, 0, ok, "BSTR:0"},
    conversion{"R8:0.33333333333333331", VT_BSTR, 0, ok, "BSTR:0.333333333333333"},
    conversion{"R8:123456789012345.6", VT_BSTR, 0, ok, "BSTR:123456789012346"},
    conversion{"R8:100000000000000", VT_BSTR, 0, ok, "BSTR:100000000000000"},
    conversion{"R8:1e15", VT_BSTR, 0, ok, "BSTR:1E+15"},
    conversion{"R8:1e-5", VT_BSTR, 0, ok, "BSTR:1E-05"},
    conversion{"R8:0.0001", VT_BSTR, 0, ok, "BSTR:0.0001"},
    conversion{"R8:-1e20", VT_BSTR, 0, ok, "BSTR:-1E+20"},
    conversion{"R8:1.2345678901234568e17", VT_BSTR, 0, ok, "BSTR:1.23456789012346E+17"},
    conversion{"R4:0.1", VT_BSTR, 0, ok, "BSTR:0.1"},
    conversion{"R4:16777216", VT_BSTR, 0, ok, "BSTR:1.677722E+07"},
    conversion{"CY:15000", VT_BSTR, 0, ok, "BSTR:1.5"},
    conversion{"CY:-1", VT_BSTR, 0, ok, "BSTR:-0.0001"},
    conversion{"CY:9223372036854775807", VT_BSTR, 0, ok, "BSTR:922337203685477.5807"},
    conversion{"BOOL:-1", VT_BSTR, 0, ok, "BSTR:-1"},
    conversion{"BOOL:0", VT_BSTR, 0, ok, "BSTR:0"},
    conversion{"BOOL:-1", VT_BSTR, VARIANT_ALPHABOOL, ok, "BSTR:True"},
    conversion{"BOOL:0", VT_BSTR, VARIANT_ALPHABOOL, ok, "BSTR:False"},
    conversion{"BOOL:-1", VT_BSTR, VARIANT_LOCALBOOL, ok, "BSTR:True"},
    conversion{"DATE:0", VT_BSTR, 0, ok, "BSTR:12:00:00 AM"},
    conversion{"DATE:25569", VT_BSTR, 0, ok, "BSTR:1/1/1970"},
    conversion{"DATE:25569.5", VT_BSTR, 0, ok, "BSTR:1/1/1970 12:00:00 PM"},
    conversion{"DATE:0.75", VT_BSTR, 0, ok, "BSTR:6:00:00 PM"},
    conversion{"DATE:-1.25", VT_BSTR, 0, ok, "BSTR:12/29/1899 6:00:00 AM"},
    conversion{"DATE:1e10", VT_BSTR, 0, E_INVALIDARG, ""}));

// A sign may lead or trail, and brackets also mean negative. Hex text is a bit pattern when it
// fills the target: &HFF is 255 as I4 but -1 as I1, and &HFFFF is too wide for I1. Dates are read
// month first, but 13/1/2000 has no month 13 and is taken as 13 January: 36526 + 12 = 36538.
// Impossible days such as 2/29/1900 are refused. A time alone is a fraction of a day: 10:30 PM is
// 22.5 / 24 = 0.9375. A bare number is not accepted as a date.
INSTANTIATE_TEST_SUITE_P(FromText, VariantChangeTypeTable, ::testing::Values(
    conversion{"BSTR:123", VT_I4, 0, ok, "I4:123"},
    conversion{"BSTR: 12 ", VT_I2, 0, ok, "I2:12"},
    conversion{"BSTR:1,000", VT_I4, 0, ok, "I4:1000"},
    conversion{"BSTR:+5", VT_I4, 0, ok, "I4:5"},
    conversion{"BSTR:- 5", VT_I4, 0, ok, "I4:-5"},
    conversion{"BSTR:5-", VT_I4, 0, ok, "I4:-5"},
    conversion{"BSTR:(5)", VT_I4, 0, ok, "I4:-5"},
    conversion{"BSTR:$5", VT_I4, 0, ok, "I4:5"},
    conversion{"BSTR:.5", VT_R8, 0, ok, "R8:0.5"},
    conversion{"BSTR:1.", VT_R8, 0, ok, "R8:1"},
    conversion{"BSTR:1e3", VT_I4, 0, ok, "I4:1000"},
    conversion{"BSTR:1E-2", VT_R8, 0, ok, "R8:0.01"},
    conversion{"BSTR:&HFF", VT_I4, 0, ok, "I4:255"},
    conversion{"BSTR:&HFF", VT_I1, 0, ok, "I1:-1"},
    conversion{"BSTR:&HFFFF", VT_I2, 0, ok, "I2:-1"},
    conversion{"BSTR:&HFFFF", VT_I1, 0, overflow, ""},
    conversion{"BSTR:&hffffffff", VT_I4, 0, ok, "I4:-1"},
    conversion{"BSTR:&hffffffff", VT_UI4, 0, ok, "UI4:4294967295"},
    conversion{"BSTR:&O17", VT_I4, 0, ok, "I4:15"},
    conversion{"BSTR:&17", VT_I4, 0, mismatch, ""},
    conversion{"BSTR:0x10", VT_I4, 0, mismatch, ""},
    conversion{"BSTR:", VT_I4, 0, mismatch, ""},
    conversion{"BSTR: ", VT_R8, 0, mismatch, ""},
    conversion{"BSTR:abc", VT_R8, 0, mismatch, ""},
    conversion{"BSTR:12abc", VT_I4, 0, mismatch, ""},
    conversion{"BSTR:1d2", VT_R8, 0, mismatch, ""},
    conversion{"BSTR:1 2", VT_I4, 0, mismatch, ""},
    conversion{"BSTR:True", VT_I4, 0, mismatch, ""},
    conversion{"BSTR:9223372036854775807", VT_I8, 0, ok, "I8:9223372036854775807"},
    conversion{"BSTR:1.5", VT_CY, 0, ok, "CY:15000"},
    conversion{"BSTR:-0", VT_R8, 0, ok, "R8:-0"},
    conversion{"BSTR:1/1/1970", VT_DATE, 0, ok, "DATE:25569"},
    conversion{"BSTR:1970-01-01", VT_DATE, 0, ok, "DATE:25569"},
    conversion{"BSTR:12:00:00 PM", VT_DATE, 0, ok, "DATE:0.5"},
    conversion{"BSTR:10:30 PM", VT_DATE, 0, ok, "DATE:0.9375"},
    conversion{"BSTR:1/1/1970 12:00:00 PM", VT_DATE, 0, ok, "DATE:25569.5"},
    conversion{"BSTR:12/31/9999", VT_DATE, 0, ok, "DATE:2958465"},
    conversion{"BSTR:2/29/2000", VT_DATE, 0, ok, "DATE:36585"},
    conversion{"BSTR:13/1/2000", VT_DATE, 0, ok, "DATE:36538"},
    conversion{"BSTR:January 1, 2000", VT_DATE, 0, ok, "DATE:36526"},
    conversion{"BSTR:2/29/1900", VT_DATE, 0, mismatch, ""},
    conversion{"BSTR:2000-02-30", VT_DATE, 0, mismatch, ""},
    conversion{"BSTR:25:00", VT_DATE, 0, mismatch, ""},
    conversion{"BSTR:123", VT_DATE, 0, mismatch, ""},
    conversion{"BSTR:abc", VT_DATE, 0, mismatch, ""}));

// VARIANT_BOOL from text: True/False in any case, #TRUE#/#FALSE# exactly,
// or any number.
INSTANTIATE_TEST_SUITE_P(BoolFromText, VariantChangeTypeTable, ::testing::Values(
    conversion{"BSTR:True", VT_BOOL, 0, ok, "BOOL:-1"},
    conversion{"BSTR:TRUE", VT_BOOL, 0, ok, "BOOL:-1"},
    conversion{"BSTR:false", VT_BOOL, 0, ok, "BOOL:0"},
    conversion{"BSTR:#TRUE#", VT_BOOL, 0, ok, "BOOL:-1"},
    conversion{"BSTR:#FALSE#", VT_BOOL, 0, ok, "BOOL:0"},
    conversion{"BSTR:#true#", VT_BOOL, 0, mismatch, ""},
    conversion{"BSTR:True", VT_BOOL, VARIANT_ALPHABOOL, ok, "BOOL:-1"},
    conversion{"BSTR:False", VT_BOOL, VARIANT_LOCALBOOL, ok, "BOOL:0"},
    conversion{"BSTR:yes", VT_BOOL, 0, mismatch, ""},
    conversion{"BSTR:On", VT_BOOL, 0, mismatch, ""},
    conversion{"BSTR:", VT_BOOL, 0, mismatch, ""},
    conversion{"BSTR:123", VT_BOOL, 0, ok, "BOOL:-1"},
    conversion{"BSTR:-0", VT_BOOL, 0, ok, "BOOL:0"},
    conversion{"BSTR:0.12345", VT_BOOL, 0, ok, "BOOL:-1"},
    conversion{"BSTR:1e400", VT_BOOL, 0, overflow, ""},
    conversion{"I4:2", VT_BOOL, 0, ok, "BOOL:-1"},
    conversion{"R8:0.0001", VT_BOOL, 0, ok, "BOOL:-1"},
    conversion{"CY:0", VT_BOOL, 0, ok, "BOOL:0"},
    conversion{"BOOL:1", VT_BOOL, 0, ok, "BOOL:1"}));

// Text becomes the nearest double; Wine's parser loses the last digits.
TEST(VariantChangeType, TextToRealIsCorrectlyRounded) {
  // Skips the whole test, including the rows whose results are integers or currency. Results that
  // Wine does match belong in the tables above, where they run on both systems.
  if (running_under_wine()) GTEST_SKIP() << "Wine rounds long decimal texts imprecisely";
  // Near 9.2e14 doubles are 1/8 apart, so .5808 becomes .625, printed as .62 with seventeen
  // digits. 9223372036854775807 has no exact double and goes to 2^63. The currency rows are halves
  // in the fourth decimal, 1.5 and 1234.5 ten-thousandths, and take the even neighbours 2 and
  // 1234.
  for (const auto &c : {conversion{"BSTR:-922337203685477.5808", VT_R8, 0, ok, "R8:-922337203685477.62"},
                        conversion{"BSTR:9223372036854775807", VT_R8, 0, ok, "R8:9.2233720368547758e+18"},
                        conversion{"BSTR:0.000050001", VT_I4, 0, ok, "I4:0"},
                        conversion{"BSTR:0.00015", VT_CY, 0, ok, "CY:2"},
                        conversion{"BSTR:0.12345", VT_CY, 0, ok, "CY:1234"}}) {
    variant_holder src, dest;
    make_source(c.source, &src);
    ASSERT_EQ(VariantChangeTypeEx(&dest, &src, english_us, c.flags, c.to), c.hr) << c;
    EXPECT_EQ(describe(dest.v), c.result) << c;
  }
}

// Source and destination may be the same VARIANT. The conversion must then finish reading the
// string before it is freed and replaced by the number.
TEST(VariantChangeType, ConvertsInPlace) {
  // A plain VARIANT, so nothing clears it automatically. Type and value are both assigned before
  // use, and the VariantClear at the end frees the string left by the second conversion.
  VARIANT v;
  V_VT(&v) = VT_BSTR;
  V_BSTR(&v) = bstr_holder("42").release();
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
  EXPECT_EQ(V_VT(&v), VT_I4);
  EXPECT_EQ(V_I4(&v), 42);

  // The reverse direction replaces a value that owns nothing with an allocated string.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(describe(v), "BSTR:42");
  VariantClear(&v);
}

TEST(VariantChangeType, FailedConversionLeavesTheDestination) {
  variant_holder src, dest;
  V_VT(&src) = VT_BSTR;
  V_BSTR(&src) = bstr_holder("not a number").release();
  // The destination begins with a real value, so "I2:9" afterwards shows that it was neither
  // cleared nor partly written. The table test starts from VT_EMPTY and cannot tell a cleared
  // destination from an untouched one.
  V_VT(&dest) = VT_I2;
  V_I2(&dest) = 9;
  EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(describe(dest.v), "I2:9");
  // The source is left alone as well. It still owns its string, which the holder frees once.
  EXPECT_EQ(V_VT(&src), VT_BSTR);
}

TEST(VariantChangeType, ReadsThroughReferences) {
  double d = 2.5;
  variant_holder dest;
  // No holder is needed: the VARIANT only points at d and owns nothing. The value is read through
  // the pointer during the call, giving 2.5 and then 2 by half to even.
  VARIANT src;
  V_VT(&src) = VT_R8 | VT_BYREF;
  V_R8REF(&src) = &d;
  ASSERT_EQ(VariantChangeType(&dest, &src, 0, VT_I4), S_OK);
  EXPECT_EQ(describe(dest.v), "I4:2");
  // A null reference is reported as a type mismatch and not dereferenced. dest still holds a plain
  // integer, which its holder can clear.
  V_R8REF(&src) = nullptr;
  EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

TEST(VariantChangeType, DispatchGivesItsValueProperty) {
  // Declared before the holders, so it is destroyed after them. Their destructors call Release on
  // it, which would otherwise touch a dead object.
  counted_object obj;
  variant_holder src, dest;
  V_VT(&src) = VT_DISPATCH;
  V_DISPATCH(&src) = &obj;
  // Storing the pointer in a VARIANT does not add a reference, but clearing the VARIANT releases
  // one. This call supplies it, taking the count to 2.
  obj.AddRef();
  // The object is asked for its DISPID_VALUE property through Invoke, which returns the I4 42, and
  // that is then converted to text.
  ASSERT_EQ(VariantChangeType(&dest, &src, 0, VT_BSTR), S_OK);
  EXPECT_EQ(describe(dest.v), "BSTR:42");
  // The flag forbids reading the value property, so the object has nothing to offer as a number.
  EXPECT_EQ(VariantChangeType(&dest, &src, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
  // Asking for another interface type keeps the object itself and does not read its value. The
  // destination drops its old string and takes a reference of its own.
  ASSERT_EQ(VariantChangeType(&dest, &src, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(V_UNKNOWN(&dest), static_cast<IUnknown *>(&obj));
  // One for the test, one for src and one for dest. The earlier conversions must not have leaked
  // any.
  EXPECT_EQ(obj.refs, 3u);
}

TEST(VariantChangeType, ByteArraysAndBstrConvertBothWays) {
  variant_holder src, dest, back;
  V_VT(&src) = VT_BSTR;
  // Three bytes are one and a half OLECHARs, so this BSTR is byte data and not text. SysStringLen
  // would round down to 1, which is why the checks below use the byte length.
  V_BSTR(&src) = SysAllocStringByteLen("abc", 3);
  ASSERT_EQ(VariantChangeType(&dest, &src, 0, VT_ARRAY | VT_UI1), S_OK);
  ASSERT_EQ(V_VT(&dest), VT_ARRAY | VT_UI1);
  LONG ub = -1;
  ASSERT_EQ(SafeArrayGetUBound(V_ARRAY(&dest), 1, &ub), S_OK);
  // One array element per byte with lower bound 0, so the last index is 3 - 1 = 2. No terminator
  // is included.
  EXPECT_EQ(ub, 2);
  ASSERT_EQ(VariantChangeType(&back, &dest, 0, VT_BSTR), S_OK);
  EXPECT_EQ(SysStringByteLen(V_BSTR(&back)), 3u);
  EXPECT_EQ(std::memcmp(V_BSTR(&back), "abc", 3), 0);
  // A byte array converts to a string but not to a number, not even when its bytes would spell one
  // as text.
  EXPECT_EQ(VariantChangeType(&back, &dest, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

// Each source is first turned into a DECIMAL, and text and double are both made from that. The
// text shows whether every digit survived: -9223372036854775807 has more digits than a double can
// hold, and the smallest case needs 27 decimal places, within the 28 that DECIMAL allows.
TEST(VariantChangeType, DecimalCarriesExactValues) {
  const struct {
    const char *source;
    const char *text;
    double real;
  } cases[] = {{"BSTR:1.5", "1.5", 1.5}, {"I8:-9223372036854775807", "-9223372036854775807", -9223372036854775807.0},
               {"CY:-12345", "-1.2345", -1.2345}, {"BSTR:0.000000000000000000000000001", "0.000000000000000000000000001", 1e-27},
               {"R8:0.1", "0.1", 0.1}, {"EMPTY", "0", 0.0}};
  for (const auto &c : cases) {
    variant_holder src, dec, text, real;
    make_source(c.source, &src);
    ASSERT_EQ(VariantChangeType(&dec, &src, 0, VT_DECIMAL), S_OK) << c.source;
    // A DECIMAL covers the whole VARIANT, with the type field lying over its reserved first word.
    // The type must therefore be set after the value is copied in, or it would be overwritten.
    EXPECT_EQ(V_VT(&dec), VT_DECIMAL);
    // The fixed locale ensures a point as the decimal separator in the text compared below.
    ASSERT_EQ(VariantChangeTypeEx(&text, &dec, english_us, 0, VT_BSTR), S_OK) << c.source;
    EXPECT_EQ(describe(text.v), std::string("BSTR:") + c.text);
    ASSERT_EQ(VariantChangeType(&real, &dec, 0, VT_R8), S_OK) << c.source;
    // EXPECT_DOUBLE_EQ tolerates a few units in the last place, so exactness is judged by the text
    // and not by this check.
    EXPECT_DOUBLE_EQ(V_R8(&real), c.real);
  }
}

TEST(VariantChangeType, BadSourceTypeIsRefused) {
  VARIANT src;
  // Only the type is set, so the refusal has to come from the type alone, before any value is
  // read. The table rejects the same number as a target; here it is the source.
  V_VT(&src) = 15;
  variant_holder dest;
  EXPECT_EQ(VariantChangeType(&dest, &src, 0, VT_I4), DISP_E_BADVARTYPE);
}

}  // namespace
