// Value types and data as qmreg reads them from the command line and shows
// them, the way reg.exe does.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace qmreg {

bool type_from_name(const std::u16string &name, DWORD &type);
std::u16string type_name(DWORD type);
// The bytes a /d argument stands for; false for data the type cannot take.
// REG_MULTI_SZ items are split at separator ("\0" unless /s says otherwise).
bool encode_data(DWORD type, const std::u16string &text, const std::u16string &separator, std::vector<BYTE> &out);
// The data column of `query`.
std::u16string display_data(DWORD type, const std::vector<BYTE> &data);

}  // namespace qmreg
