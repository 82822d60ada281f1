// The process's table of string atoms 0xC000..0xFFFF, shared by registered
// window messages and window classes as on Windows: the same name, in any
// case, always answers the same atom.
#pragma once
#include <windows.h>

#include <string>

namespace qm::user {

constexpr ATOM first_string_atom = 0xC000;
constexpr std::size_t max_atom_name = 255;

// The atom of name, added if new; 0 with ERROR_INVALID_NAME for an empty
// name, ERROR_INVALID_PARAMETER for none or one over 255 characters,
// ERROR_NOT_ENOUGH_MEMORY when the table is full.
ATOM add_atom(const char16_t *name);
// The atom of name if it exists, else 0.
ATOM find_atom(const char16_t *name);

}  // namespace qm::user
