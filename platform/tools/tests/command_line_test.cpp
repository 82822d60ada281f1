// The tools' command lines: each row runs qmreg, qmregsvr or qmdbgview
// once, in a registry of its own, and checks the exit code and the text on
// standard output or standard error.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tool_process.h"

namespace {

using qm::tools_test::run_tool;
using qm::tools_test::scratch_folder;

// Picks which captured stream a row's texts are searched in. The other one is shown only when the
// exit code is wrong.
enum class stream { out, err };

// The rows below fill these fields by position, so a new field belongs at the end or every row
// must change.
struct tool_case {
  // Becomes part of the gtest test name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char *name;
  const char *program;
  std::vector<std::string> args;  // "{scratch}" stands for the row's own folder
  int exit_code;
  stream where;
  std::vector<std::string> texts;  // each a part of that stream
};

// gtest finds this through the namespace of tool_case, so the two must stay together. Without it a
// failing row would be printed as raw bytes.
void PrintTo(const tool_case &c, std::ostream *os) { *os << c.name; }

const char *const qmreg = QMREG_PATH;
const char *const qmregsvr = QMREGSVR_PATH;
const char *const qmdbgview = QMDBGVIEW_PATH;

// The usage strings must stay above the table: globals of one file are initialized in order of
// definition, and the rows copy these strings while the table is built.
const std::string reg_usage = "QMREG Operation [Parameter List]";
const std::string regsvr_usage = "Usage: qmregsvr [/u] [/s] [/user] <module>";
const std::string viewer_usage = "usage: qmdbgview [--socket PATH]";

// In these rows help exits with 0 and writes to standard output, while refusals write to standard
// error. qmreg and qmregsvr answer 1 for bad arguments, qmregsvr 3 for a module that fails to
// load, and qmdbgview 2 for bad arguments.
const tool_case cases[] = {
    {"qmreg_dash_h_prints_usage", qmreg, {"-h"}, 0, stream::out, {reg_usage}},
    {"qmreg_double_dash_help_prints_usage", qmreg, {"--help"}, 0, stream::out, {reg_usage}},
    {"qmreg_slash_question_prints_usage", qmreg, {"/?"}, 0, stream::out, {reg_usage}},
    {"qmreg_help_of_one_operation", qmreg, {"query", "--help"}, 0, stream::out, {"QMREG QUERY KeyName"}},
    {"qmreg_dword_data_not_a_number",
     qmreg,
     {"add", "HKLM\\Software\\QmToolsTest", "/v", "N", "/t", "REG_DWORD", "/d", "x", "/f"},
     1,
     stream::err,
     {"ERROR:"}},
    {"qmregsvr_dash_h_prints_usage", qmregsvr, {"-h"}, 0, stream::out, {regsvr_usage}},
    {"qmregsvr_double_dash_help_prints_usage", qmregsvr, {"--help"}, 0, stream::out, {regsvr_usage}},
    {"qmregsvr_slash_question_prints_usage", qmregsvr, {"/?"}, 0, stream::out, {regsvr_usage}},
    {"qmregsvr_without_module_is_refused", qmregsvr, {"/u"}, 1, stream::err, {regsvr_usage}},
    {"qmregsvr_user_switch_is_no_module", qmregsvr, {"/USER"}, 1, stream::err, {regsvr_usage}},
    {"qmregsvr_missing_module_says_not_found",
     qmregsvr,
     {"{scratch}/absent.so"},
     3,
     stream::err,
     {"failed to load", "The specified module could not be found. (error 126)"}},
    {"qmregsvr_module_not_a_library_shows_loader_text",
     qmregsvr,
     {"{scratch}/not-a-library.so"},
     3,
     stream::err,
     {"is not a valid Win32 application. (error 193)", "The loader says: ", "invalid ELF header"}},
    {"qmregsvr_unresolved_symbol_shows_loader_text",
     qmregsvr,
     {UNRESOLVED_MODULE_PATH},
     3,
     stream::err,
     {"(error 127)", "undefined symbol: qm_tools_test_function_nobody_defines"}},
    {"qmdbgview_dash_h_prints_usage", qmdbgview, {"-h"}, 0, stream::out, {viewer_usage}},
    {"qmdbgview_double_dash_help_prints_usage", qmdbgview, {"--help"}, 0, stream::out, {viewer_usage}},
    {"qmdbgview_slash_question_prints_usage", qmdbgview, {"/?"}, 0, stream::out, {viewer_usage}},
    {"qmdbgview_count_not_a_number", qmdbgview, {"--count", "x"}, 2, stream::err,
     {"--count needs a positive whole number, not \"x\""}},
    {"qmdbgview_count_with_trailing_text", qmdbgview, {"--count", "5x"}, 2, stream::err, {"not \"5x\""}},
    {"qmdbgview_count_zero", qmdbgview, {"--count", "0"}, 2, stream::err, {"not \"0\""}},
    {"qmdbgview_count_too_large", qmdbgview, {"--count", "99999999999999999999"}, 2, stream::err,
     {"positive whole number"}},
    {"qmdbgview_pid_negative", qmdbgview, {"--pid", "-3"}, 2, stream::err, {"--pid needs a positive whole number"}},
    {"qmdbgview_count_without_value", qmdbgview, {"--count"}, 2, stream::err, {"--count needs a value"}},
    {"qmdbgview_unknown_argument", qmdbgview, {"--bogus"}, 2, stream::err, {"unknown argument \"--bogus\""}},
};

class ToolCommandLine : public testing::TestWithParam<tool_case> {};

TEST_P(ToolCommandLine, ExitCodeAndText) {
  const tool_case &c = GetParam();
  // Lives to the end of the body, so the module file and the registry path stay usable while the
  // tool runs.
  scratch_folder scratch;
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // tool starts. 200 bytes are more than an ELF header needs, so the loader objects to the content
  // and not to a short file.
  std::ofstream(scratch.path() + "/not-a-library.so") << std::string(200, 'x');
  std::vector<std::string> args;
  for (std::string arg : c.args) {
    // 9 is the length of "{scratch}", and only its first occurrence is replaced. In
    // "{scratch}/absent.so" it is found at 0, which leaves the folder's path followed by
    // "/absent.so".
    if (auto at = arg.find("{scratch}"); at != std::string::npos) arg.replace(at, 9, scratch.path());
    args.push_back(arg);
  }
  const auto result = run_tool(c.program, args, scratch.path() + "/registry");
  // EXPECT and not ASSERT: after a wrong exit code the texts are still checked.
  EXPECT_EQ(result.exit_code, c.exit_code) << "out:\n" << result.out << "err:\n" << result.err;
  const std::string &text = c.where == stream::out ? result.out : result.err;
  // Each part is searched from the start of the stream, so their order is not checked.
  for (const std::string &part : c.texts)
    EXPECT_NE(text.find(part), std::string::npos) << "missing \"" << part << "\" in:\n" << text;
}

// The row's name replaces gtest's running number, as in
// Cases/ToolCommandLine.ExitCodeAndText/qmreg_dash_h_prints_usage.
INSTANTIATE_TEST_SUITE_P(Cases, ToolCommandLine, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<tool_case> &info) { return std::string(info.param.name); });

}  // namespace
