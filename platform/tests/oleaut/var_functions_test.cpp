// The Var* conversions and currency arithmetic that callers use directly.
#include <gtest/gtest.h>

#include <cstdint>

#include "oleaut_test_support.h"

using namespace oleaut_test;

namespace {

// A CY is a 64-bit integer counting ten-thousandths, and scaled is that raw integer. It is
// compared only when hr is a success, so the zeros in the overflow rows carry no meaning.
struct currency_case {
  double value;
  HRESULT hr;
  LONGLONG scaled;
};
std::ostream &operator<<(std::ostream &os, const currency_case &c) { return os << c.value; }

class VarCyFromR8Table : public ::testing::TestWithParam<currency_case> {};

TEST_P(VarCyFromR8Table, ScalesRoundsAndChecksRange) {
  CY cy;
  cy.int64 = 0;
  EXPECT_EQ(VarCyFromR8(GetParam().value, &cy), GetParam().hr);
  if (SUCCEEDED(GetParam().hr)) {
    EXPECT_EQ(cy.int64, GetParam().scaled);
  }
}

// 12.34567 scales to 123456.7 and rounds to 123457. The limit is 9223372036854775807 / 10000 =
// 922337203685477.5807. Doubles of this size are 1/8 apart, so .5 is exact and fits, while .6 is
// stored as .625 and is already too large.
INSTANTIATE_TEST_SUITE_P(Values, VarCyFromR8Table, ::testing::Values(
    currency_case{0.0, S_OK, 0},
    currency_case{1.5, S_OK, 15000},
    currency_case{-1.5, S_OK, -15000},
    currency_case{12.34567, S_OK, 123457},
    currency_case{0.00005, S_OK, 1},     // the double is a little above one half
    currency_case{-0.00015, S_OK, -1},   // and this one a little below
    currency_case{1.0 / 32, S_OK, 312},  // exactly 312.5: half to even
    currency_case{3.0 / 32, S_OK, 938},  // exactly 937.5
    currency_case{922337203685477.5, S_OK, 9223372036854775000},
    currency_case{-922337203685477.5, S_OK, -9223372036854775000},
    currency_case{922337203685477.6, DISP_E_OVERFLOW, 0},
    currency_case{-922337203685477.6, DISP_E_OVERFLOW, 0},
    currency_case{1e20, DISP_E_OVERFLOW, 0},
    currency_case{-1e20, DISP_E_OVERFLOW, 0}));

TEST(VarConversions, CurrencyBackToReal) {
  CY cy;
  cy.int64 = 123456789;
  double d = 0;
  ASSERT_EQ(VarR8FromCy(cy, &d), S_OK);
  EXPECT_DOUBLE_EQ(d, 12345.6789);
  LONG l = 0;
  ASSERT_EQ(VarI4FromCy(cy, &l), S_OK);
  // 12345.6789 rounds to the nearest integer; the fraction is not cut off.
  EXPECT_EQ(l, 12346);
}

TEST(VarConversions, TextToNumberAndBack) {
  LONG l = 0;
  // Spaces around the number and a thousands separator are accepted. The user's locale decides how
  // the text is read, so these expectations assume US English conventions for comma, point,
  // currency sign and dates.
  EXPECT_EQ(VarI4FromStr(OLESTR("  -1,234 "), LOCALE_USER_DEFAULT, 0, &l), S_OK);
  EXPECT_EQ(l, -1234);
  // A well-formed number one past the LONG maximum is an overflow, while text that is no number is
  // a type mismatch. Callers can tell the two apart.
  EXPECT_EQ(VarI4FromStr(OLESTR("2147483648"), LOCALE_USER_DEFAULT, 0, &l), DISP_E_OVERFLOW);
  EXPECT_EQ(VarI4FromStr(OLESTR("x"), LOCALE_USER_DEFAULT, 0, &l), DISP_E_TYPEMISMATCH);
  bstr_holder text;
  ASSERT_EQ(VarBstrFromI4(-42, LOCALE_USER_DEFAULT, 0, text.out()), S_OK);
  EXPECT_EQ(text.text(), "-42");
  double d = 0;
  ASSERT_EQ(VarR8FromStr(OLESTR("1.25e2"), LOCALE_USER_DEFAULT, 0, &d), S_OK);
  EXPECT_EQ(d, 125.0);
  ASSERT_EQ(VarBstrFromR8(0.1, LOCALE_USER_DEFAULT, 0, text.out()), S_OK);
  EXPECT_EQ(text.text(), "0.1");
  CY cy;
  ASSERT_EQ(VarCyFromStr(OLESTR("$1,234.5"), LOCALE_USER_DEFAULT, 0, &cy), S_OK);
  // 1234.5 * 10000. The way back drops the currency sign, the separator and the trailing zeros, so
  // the text does not round-trip.
  EXPECT_EQ(cy.int64, 12345000);
  ASSERT_EQ(VarBstrFromCy(cy, LOCALE_USER_DEFAULT, 0, text.out()), S_OK);
  EXPECT_EQ(text.text(), "1234.5");
}

TEST(VarConversions, BoolText) {
  VARIANT_BOOL b = 0;
  EXPECT_EQ(VarBoolFromStr(OLESTR("tRuE"), LOCALE_USER_DEFAULT, 0, &b), S_OK);
  EXPECT_EQ(b, VARIANT_TRUE);
  // b still holds VARIANT_TRUE here, so the next check proves that the call wrote false.
  EXPECT_EQ(VarBoolFromStr(OLESTR("0"), LOCALE_USER_DEFAULT, 0, &b), S_OK);
  EXPECT_EQ(b, VARIANT_FALSE);
  EXPECT_EQ(VarBoolFromStr(OLESTR("maybe"), LOCALE_USER_DEFAULT, 0, &b), DISP_E_TYPEMISMATCH);
  bstr_holder text;
  ASSERT_EQ(VarBstrFromBool(VARIANT_TRUE, LOCALE_USER_DEFAULT, 0, text.out()), S_OK);
  // This function gives the word by default, whereas VariantChangeTypeEx gives "-1" unless a flag
  // asks for words.
  EXPECT_EQ(text.text(), "True");
}

TEST(VarConversions, DatesAsText) {
  DATE d = 0;
  ASSERT_EQ(VarDateFromStr(OLESTR("1/1/1970 12:00:00 PM"), LOCALE_USER_DEFAULT, 0, &d), S_OK);
  // A DATE counts days from 30 December 1899, with the time as a fraction of a day: day 25569 is 1
  // January 1970 and .5 is noon.
  EXPECT_EQ(d, 25569.5);
  bstr_holder text;
  ASSERT_EQ(VarBstrFromDate(25569.5, LOCALE_USER_DEFAULT, 0, text.out()), S_OK);
  EXPECT_EQ(text.text(), "1/1/1970 12:00:00 PM");
  // The two flags each select one half of the value, although both a date and a time are present.
  ASSERT_EQ(VarBstrFromDate(25569.5, LOCALE_USER_DEFAULT, VAR_DATEVALUEONLY, text.out()), S_OK);
  EXPECT_EQ(text.text(), "1/1/1970");
  ASSERT_EQ(VarBstrFromDate(25569.5, LOCALE_USER_DEFAULT, VAR_TIMEVALUEONLY, text.out()), S_OK);
  EXPECT_EQ(text.text(), "12:00:00 PM");
}

TEST(CurrencyArithmetic, ExactWithOverflow) {
  CY a, b, r;
  a.int64 = 15000;  // 1.5
  b.int64 = 25000;  // 2.5
  ASSERT_EQ(VarCyAdd(a, b, &r), S_OK);
  EXPECT_EQ(r.int64, 40000);
  ASSERT_EQ(VarCySub(a, b, &r), S_OK);
  EXPECT_EQ(r.int64, -10000);
  ASSERT_EQ(VarCyMul(a, b, &r), S_OK);
  // The raw product 15000 * 25000 = 375000000 is scaled twice, so it is divided by 10000 once to
  // give 3.75.
  EXPECT_EQ(r.int64, 37500);
  ASSERT_EQ(VarCyMulI4(a, -3, &r), S_OK);
  EXPECT_EQ(r.int64, -45000);
  EXPECT_EQ(VarCyCmp(a, b), VARCMP_LT);
  EXPECT_EQ(VarCyCmp(b, a), VARCMP_GT);
  EXPECT_EQ(VarCyCmp(a, a), VARCMP_EQ);
  a.int64 = INT64_MAX;
  // The sum would not fit in 64 bits, and this is reported instead of wrapping to a negative
  // amount.
  EXPECT_EQ(VarCyAdd(a, b, &r), DISP_E_OVERFLOW);
  a.int64 = 12345;  // 1.2345
  ASSERT_EQ(VarCyRound(a, 2, &r), S_OK);
  // To two decimals, 123.45 hundredths become 123. The result keeps the scale of four decimals, so
  // it reads 12300.
  EXPECT_EQ(r.int64, 12300);
  a.int64 = 12500;  // 1.25 to one decimal: half to even
  ASSERT_EQ(VarCyRound(a, 1, &r), S_OK);
  EXPECT_EQ(r.int64, 12000);
  EXPECT_EQ(VarCyRound(a, -1, &r), E_INVALIDARG);
}

}  // namespace
