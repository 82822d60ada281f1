// The command line of qmreg, in reg.exe's syntax:
//   qmreg add    KEY [/v NAME | /ve] [/t TYPE] [/s SEP] [/d DATA] [/f]
//   qmreg query  KEY [/v NAME | /ve] [/s]
//   qmreg delete KEY [/v NAME | /ve | /va] [/f]
#pragma once
#include <windows.h>

#include <optional>
#include <string>

#include "key_name.h"

namespace qmreg {

enum class operation { add, query, remove, help };

struct request {
  operation op = operation::help;
  key_name key;
  std::optional<std::u16string> value;  // /v NAME, or empty for /ve
  bool all_values = false;              // /va
  std::optional<DWORD> type;            // /t
  std::optional<std::u16string> data;   // /d
  std::u16string separator = u"\\0";    // /s for add
  bool recursive = false;               // /s for query
  bool force = false;                   // /f
};

// False with a message for a command line reg.exe would refuse.
bool parse_command_line(int argc, char **argv, request &out, std::u16string &error);
void print_usage(operation op);

}  // namespace qmreg
