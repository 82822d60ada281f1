// The qmreg tool: reg.exe's command lines, output and exit codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "private_root.h"
#include "tool_runner.h"

namespace {

using namespace qm::registry_test;

// Runs the qmreg tool through a table of short command scripts and checks exit code and output
// after each command. tool_cases() builds the table, the instantiation at the end makes one test
// of each entry, and the test body hands the steps to run_qmreg in order. The steps of a case
// depend on each other through the registry: a later query reads what an earlier add stored. Most
// cases work below one shared key, which TearDown deletes so that the next case finds none of its
// values.
struct tool_step {
  std::vector<std::string> args;
  int exit_code;
  std::string expected_output;  // a part of the output; empty: anything
};

struct tool_case {
  const char *label;
  std::vector<tool_step> steps;
};

// GoogleTest finds this overload through the argument's namespace and prints the label where it
// would otherwise dump the bytes of the struct.
void PrintTo(const tool_case &c, std::ostream *os) { *os << c.label; }

// Commands use the short root and outputs are compared with the long one in shown, so the cases
// also pin that qmreg prints full root names.
const std::string key = "HKLM\\Software\\QmToolTest";
const std::string shown = "HKEY_LOCAL_MACHINE\\Software\\QmToolTest";
const std::string ok = "The operation completed successfully.";
const std::string not_found = "ERROR: The system was unable to find the specified registry key or value.";

// In the C++ text "one\\0two" the tool gets a backslash and a zero, its item separator, not a NUL.
// Decimal 48 comes back as 0x30 (3 * 16), and 4294967296 is 2^32, one more than a REG_DWORD holds.
// The query for "tracefile" expects the spelling of the command line, not the stored "TraceFile".
std::vector<tool_case> tool_cases() {
  // Where a case leaves out /f to meet the question, exit code 1 is expected and the query after
  // it shows that the old value stayed.
  return {
      {"dword_in_decimal_shows_hex",
       {{{"add", key, "/v", "TraceFlags", "/t", "REG_DWORD", "/d", "48", "/f"}, 0, ok},
        {{"query", key, "/v", "TraceFlags"}, 0, "\n" + shown + "\n    TraceFlags    REG_DWORD    0x30\n"}}},
      {"text_is_the_default_type",
       {{{"add", key, "/v", "TraceFile", "/d", "C:\\trace log.txt"}, 0, ok},
        {{"query", key, "/v", "tracefile"}, 0, "    tracefile    REG_SZ    C:\\trace log.txt\n"}}},
      {"default_value",
       {{{"add", key, "/ve", "/d", "qmsig.dll", "/f"}, 0, ok},
        {{"query", key, "/ve"}, 0, "    (Default)    REG_SZ    qmsig.dll\n"}}},
      {"multi_string_items",
       {{{"add", key, "/v", "M", "/t", "REG_MULTI_SZ", "/d", "one\\0two"}, 0, ok},
        {{"query", key, "/v", "M"}, 0, "    M    REG_MULTI_SZ    one\\0two\n"}}},
      {"multi_string_separator",
       {{{"add", key, "/v", "M", "/t", "REG_MULTI_SZ", "/s", ",", "/d", "a,b,c"}, 0, ok},
        {{"query", key, "/v", "M"}, 0, "    M    REG_MULTI_SZ    a\\0b\\0c\n"}}},
      {"binary_as_hex_digits",
       {{{"add", key, "/v", "B", "/t", "REG_BINARY", "/d", "0aFF10"}, 0, ok},
        {{"query", key, "/v", "B"}, 0, "    B    REG_BINARY    0AFF10\n"}}},
      {"qword_in_hex",
       {{{"add", key, "/v", "Q", "/t", "REG_QWORD", "/d", "0x123456789"}, 0, ok},
        {{"query", key, "/v", "Q"}, 0, "    Q    REG_QWORD    0x123456789\n"}}},
      {"expand_string_kept_unexpanded",
       {{{"add", key, "/v", "E", "/t", "REG_EXPAND_SZ", "/d", "%HOME%\\x"}, 0, ok},
        {{"query", key, "/v", "E"}, 0, "    E    REG_EXPAND_SZ    %HOME%\\x\n"}}},
      {"existing_value_kept_without_force",
       {{{"add", key, "/v", "V", "/d", "first"}, 0, ok},
        {{"add", key, "/v", "V", "/d", "second"}, 1, "exists, overwrite(Yes/No)?"},
        {{"query", key, "/v", "V"}, 0, "REG_SZ    first\n"}}},
      {"key_only",
       {{{"add", key + "\\Empty"}, 0, ok}, {{"query", key}, 0, "\n" + shown + "\\Empty\n"}}},
      {"recursive_query",
       {{{"add", key + "\\A\\B", "/v", "Deep", "/t", "REG_DWORD", "/d", "7"}, 0, ok},
        {{"query", key, "/s"}, 0, shown + "\\A\\B\n    Deep    REG_DWORD    0x7\n"},
        {{"query", key, "/s"}, 0, "End of search: 3 match(es) found."}}},
      {"long_root_names_and_classes_root",
       {{{"add", "HKEY_CLASSES_ROOT\\QmToolTest.Class", "/ve", "/d", "x"}, 0, ok},
        {{"query", "HKLM\\Software\\Classes\\QmToolTest.Class", "/ve"}, 0, "(Default)    REG_SZ    x"},
        {{"delete", "HKCR\\QmToolTest.Class", "/f"}, 0, ok}}},
      {"delete_value",
       {{{"add", key, "/v", "Gone", "/d", "x"}, 0, ok},
        {{"delete", key, "/v", "Gone", "/f"}, 0, ok},
        {{"query", key, "/v", "Gone"}, 1, not_found},
        {{"delete", key, "/v", "Gone", "/f"}, 1, not_found}}},
      {"delete_all_values_keeps_subkeys",
       {{{"add", key, "/v", "A", "/d", "x"}, 0, ok},
        {{"add", key + "\\Sub", "/v", "B", "/d", "y"}, 0, ok},
        {{"delete", key, "/va", "/f"}, 0, ok},
        {{"query", key, "/v", "A"}, 1, not_found},
        {{"query", key + "\\Sub", "/v", "B"}, 0, "REG_SZ    y"}}},
      {"delete_key_tree",
       {{{"add", key + "\\X\\Y", "/v", "A", "/d", "x"}, 0, ok},
        {{"delete", key + "\\X", "/f"}, 0, ok},
        {{"query", key + "\\X"}, 1, not_found}}},
      {"delete_asks_first",
       {{{"add", key, "/v", "A", "/d", "x"}, 0, ok},
        {{"delete", key, "/v", "A"}, 1, "Delete the registry value A (Yes/No)?"},
        {{"query", key, "/v", "A"}, 0, "REG_SZ    x"}}},
      {"missing_key", {{{"query", key + "\\Missing"}, 1, not_found}}},
      {"bad_root", {{{"query", "HKXX\\Software"}, 1, "ERROR: Invalid key name."}}},
      {"bad_type", {{{"add", key, "/v", "A", "/t", "REG_WHAT", "/d", "x"}, 1, "ERROR: Invalid type"}}},
      {"bad_number", {{{"add", key, "/v", "A", "/t", "REG_DWORD", "/d", "12x"}, 1, "ERROR: Invalid data"}}},
      {"dword_overflow", {{{"add", key, "/v", "A", "/t", "REG_DWORD", "/d", "4294967296"}, 1, "ERROR: Invalid data"}}},
      {"unknown_switch", {{{"query", key, "/x"}, 1, "ERROR: Invalid syntax."}}},
      {"no_operation", {{{}, 1, "ERROR: Invalid syntax."}}},
      {"usage", {{{"add", "/?"}, 0, "QMREG ADD KeyName"}}},
      {"root_cannot_be_deleted", {{{"delete", "HKLM", "/f"}, 1, "ERROR: Invalid key name."}}},
  };
}

class Qmreg : public ::testing::TestWithParam<tool_case> {
 protected:
  // Runs after a failed case too. The result is ignored because many error cases leave no key to
  // delete. Only the shared key goes here: a case that writes elsewhere must delete that in its
  // own steps, as the classes root case does.
  void TearDown() override { run_qmreg({"delete", key, "/f"}); }
};

TEST_P(Qmreg, AnswersAsRegDoes) {
  for (const auto &step : GetParam().steps) {
    tool_result r = run_qmreg(step.args);
    // Rebuilt only for the failure message, to tell which step of a case went wrong.
    std::string command;
    for (const auto &a : step.args) command += a + " ";
    // EXPECT, not ASSERT: the later steps still run and show how far the damage goes.
    EXPECT_EQ(r.exit_code, step.exit_code) << command << "\n" << r.output;
    // An empty expected_output is found at position 0, so such a step checks the exit code alone.
    EXPECT_NE(r.output.find(step.expected_output), std::string::npos) << command << "\n" << r.output;
  }
}

// The label becomes part of the test name, so labels must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Commands, Qmreg, ::testing::ValuesIn(tool_cases()),
                         [](const auto &info) { return std::string(info.param.label); });

}  // namespace
