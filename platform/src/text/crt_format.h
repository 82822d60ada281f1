// The C runtime's printf engine with Windows' conventions, for narrow (char)
// and wide (char16_t) output. See _qm_wcrt.h for the rules it follows.
#pragma once
#include "text/format_output.h"

namespace qm::text {

// Formats into out; false when the format holds a directive the runtime
// refuses (%n), in which case the output is to be discarded.
// Args is arg_list (a va_list) or value_cursor (an array of inserts).
template <class Char, class Args>
bool crt_format(bounded_output<Char> &out, const Char *format, Args &args);

extern template bool crt_format(bounded_output<char> &, const char *, arg_list &);
extern template bool crt_format(bounded_output<char16_t> &, const char16_t *, arg_list &);
extern template bool crt_format(bounded_output<char> &, const char *, value_cursor &);
extern template bool crt_format(bounded_output<char16_t> &, const char16_t *, value_cursor &);

}  // namespace qm::text
