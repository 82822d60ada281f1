// Numbers as text in the invariant (United States) format: the parser
// behind the Var*FromStr functions and the formatter behind Var*Bstr*.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>

namespace qm::oleaut {

struct parsed_number {
  bool negative = false;
  bool radix = false;       // written as &H... or &O...: `bits` holds the value
  uint64_t bits = 0;
  std::string digits;       // significant decimal digits, no leading zeros
  int exponent = 0;         // value = digits x 10^exponent
};

// S_OK, DISP_E_TYPEMISMATCH (not a number) or DISP_E_OVERFLOW (a radix
// number wider than 64 bits).
HRESULT parse_number(LPCOLESTR text, parsed_number &out);

// The nearest double; false when it is out of the double range.
bool to_double(const parsed_number &n, double &out);

// value x 10^scale rounded half to even; false when it does not fit.
bool to_scaled_integer(const parsed_number &n, int scale, __int128 &out);

// Text forms: 15 significant digits for doubles, 7 for floats, currency
// with up to four decimals.
std::u16string format_double(double d, int significant_digits);
std::u16string format_currency(CY cy);
std::u16string format_signed(int64_t v);
std::u16string format_unsigned(uint64_t v);

// A new BSTR of the text (E_OUTOFMEMORY when allocation fails).
HRESULT make_bstr(const std::u16string &text, BSTR *out);

}  // namespace qm::oleaut
