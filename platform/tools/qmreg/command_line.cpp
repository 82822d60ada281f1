/*
 * Turns the arguments into a request in one pass: the operation comes first, then the key name,
 * then switches in any order. Each switch is accepted only where the operation and the switches
 * already read allow it, so one failed condition drops through to the syntax error. The outcome is
 * the return value together with the filled request or an error text.
 */
#include "command_line.h"

#include <vector>

#include "console.h"
#include "value_text.h"

namespace qmreg {

namespace {

// Changes ASCII letters only, which is enough for operations, switches and type names. Key names,
// value names and data are passed on as typed.
std::u16string upper(std::u16string text) {
  for (auto &c : text)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return text;
}

// A lone "/" or "-" is not a switch, as there is no letter after it.
bool is_switch(const std::u16string &arg) { return arg.size() >= 2 && (arg[0] == u'/' || arg[0] == u'-'); }

// reg.exe's "/?", and the "-h" and "--help" of the other tools here.
bool is_help(const std::u16string &arg) {
  const std::u16string word = upper(arg);
  return word == u"/?" || word == u"-?" || word == u"-H" || word == u"--HELP";
}

}  // namespace

bool parse_command_line(int argc, char **argv, request &out, std::u16string &error) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(widen(argv[i]));
  out = {};
  // Set in advance so that each bare return false reports it. It stays set on success as well, so
  // only the return value tells whether parsing worked.
  error = u"Invalid syntax.";
  if (args.empty()) return false;
  std::u16string op = upper(args[0]);
  // Leaves op as the reset request has it and prints nothing, unlike help for a single operation,
  // which is printed below.
  if (is_help(op) || op == u"HELP") return true;
  if (op == u"ADD") out.op = operation::add;
  else if (op == u"QUERY") out.op = operation::query;
  else if (op == u"DELETE") out.op = operation::remove;
  else return false;
  if (args.size() >= 2 && is_help(args[1])) {
    out.op = operation::help;
    print_usage(op == u"ADD" ? operation::add : op == u"QUERY" ? operation::query : operation::remove);
    return true;
  }
  if (args.size() < 2 || is_switch(args[1])) return false;
  if (!parse_key_name(args[1], out.key)) {
    error = u"Invalid key name.";
    return false;
  }
  for (size_t i = 2; i < args.size(); ++i) {
    // After the key name each word must be a switch or the value a switch has just consumed; a
    // stray word is an error.
    if (!is_switch(args[i])) return false;
    std::u16string opt = upper(args[i].substr(1));
    bool has_arg = i + 1 < args.size();
    if (opt == u"V" && has_arg && !out.value && !out.all_values) {
      // Takes the next word whatever it looks like: "/v /f" names a value "/f" and doesn't set
      // force.
      out.value = args[++i];
    } else if (opt == u"VE" && !out.value && !out.all_values) {
      // An empty name that is present means the default value, which differs from no name being
      // given at all.
      out.value = std::u16string();
    } else if (opt == u"VA" && out.op == operation::remove && !out.value) {
      out.all_values = true;
    } else if (opt == u"T" && has_arg && out.op == operation::add && !out.type) {
      DWORD type;
      if (!type_from_name(upper(args[++i]), type)) {
        // The index has already moved on, so this is the type as the user typed it, not the
        // switch.
        error = u"Invalid type: " + args[i];
        return false;
      }
      out.type = type;
    } else if (opt == u"D" && has_arg && out.op == operation::add && !out.data) {
      out.data = args[++i];
    } else if (opt == u"S" && out.op == operation::add && has_arg) {
      // /s depends on the operation: ADD reads a separator from the next word, QUERY takes no word
      // and recurses, and DELETE refuses it. Given twice with ADD, the last separator counts.
      out.separator = args[++i];
    } else if (opt == u"S" && out.op == operation::query) {
      out.recursive = true;
    } else if (opt == u"F" && out.op != operation::query) {
      out.force = true;
    } else {
      return false;
    }
  }
  return true;
}

// These texts repeat by hand what parse_command_line accepts, so a switch changed there has to be
// changed here too.
void print_usage(operation op) {
  switch (op) {
    case operation::add:
      print(u"QMREG ADD KeyName [/v ValueName | /ve] [/t Type] [/s Separator] [/d Data] [/f]\n\n"
            u"  KeyName    ROOTKEY\\SubKey, ROOTKEY one of HKLM, HKCU, HKCR, HKU (or their long names)\n"
            u"  /v         the value to add; /ve the key's default value\n"
            u"  /t         REG_SZ (default), REG_MULTI_SZ, REG_EXPAND_SZ, REG_DWORD, REG_QWORD, REG_BINARY, REG_NONE\n"
            u"  /s         separator of REG_MULTI_SZ items in Data (default \\0)\n"
            u"  /d         the data: text, a number (decimal or 0x hex) or hex digits for REG_BINARY\n"
            u"  /f         overwrite an existing value without asking");
      break;
    case operation::query:
      print(u"QMREG QUERY KeyName [/v ValueName | /ve] [/s]\n\n"
            u"  /v         show this value only; /ve the default value\n"
            u"  /s         show every subkey and value below the key");
      break;
    case operation::remove:
      print(u"QMREG DELETE KeyName [/v ValueName | /ve | /va] [/f]\n\n"
            u"  /v         delete this value; /ve the default value; /va every value of the key\n"
            u"             (without any of them the key is deleted with all below it)\n"
            u"  /f         delete without asking");
      break;
    case operation::help:
      print(u"QMREG Operation [Parameter List]\n\n"
            u"  Operation  ADD | QUERY | DELETE\n\n"
            u"The registry lives in $QM_REGISTRY_ROOT (default $XDG_CONFIG_HOME/qmwin/registry, else\n"
            u"~/.config/qmwin/registry).\n"
            u"Type \"QMREG Operation /?\" for the parameters of one operation.");
      break;
  }
}

}  // namespace qmreg
