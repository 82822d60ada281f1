/*
 * Runs commands through the shell and counts a non-zero exit status as failure.
 */
#include "shell_commands.h"

#include <cstdio>
#include <cstdlib>

namespace quillmere::components::testing {

std::string output_of(const std::string &command) {
  std::string out;
  if (FILE *pipe = popen(command.c_str(), "r")) {
    // A line longer than 255 characters arrives in pieces, which the append joins.
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pclose(pipe) != 0) out.clear();
  }
  return out;
}

bool run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace quillmere::components::testing
