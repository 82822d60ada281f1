// user32's wsprintf engine, for narrow (char) and wide (char16_t) output.
// Its rules differ from the C runtime's: flags only in the order '-', '#',
// '0'; no '*', '+' or ' '; a precision of 0 means none and counts the sign;
// the 0x of '#' stands outside the width and is written for 0 too; 'h' does
// not shorten integers; no %o, %n or floating point. An unknown directive
// becomes an empty field and its letter is printed as ordinary text.
#pragma once
#include "text/format_output.h"

namespace qm::text {

template <class Char>
void user_format(bounded_output<Char> &out, const Char *format, arg_list &args);

extern template void user_format<char>(bounded_output<char> &, const char *, arg_list &);
extern template void user_format<char16_t>(bounded_output<char16_t> &, const char16_t *, arg_list &);

}  // namespace qm::text
