// Text in and out of qmreg: the command line and the terminal speak UTF-8,
// the registry UTF-16.
#pragma once
#include <windows.h>

#include <string>

namespace qmreg {

std::u16string widen(const char *utf8);
std::string narrow(const std::u16string &text);

void print(const std::u16string &line);  // to standard output, with a newline
void print_error(const std::u16string &message);  // "ERROR: ..." on standard error
// Windows' message for a registry error code.
std::u16string error_text(LSTATUS status);
// Asks a question ending in "(Yes/No)? " on the terminal; anything but yes is no.
bool confirm(const std::u16string &question);

}  // namespace qmreg
