// A child process that loads the module with a DllMain and ends in the way
// its first argument names; its module's events go to standard output.
//   exit_child <how> <module path>
//   how: return | exit-process | dlopen-return | fatal
#include <windows.h>

#include <dlfcn.h>

#include <string>

#include "event_log.h"

int main(int argc, char **argv) {
  if (argc != 3) return 2;
  std::string how = argv[1];
  std::basic_string<WCHAR> path;
  for (const char *p = argv[2]; *p; ++p) path += static_cast<WCHAR>(*p);

  if (how == "dlopen-return") {
    if (!dlopen(argv[2], RTLD_NOW)) return 4;
  } else if (!LoadLibraryW(path.c_str())) {
    return 4;
  }
  qmtest_log_event("main:loaded");
  if (how == "exit-process") ExitProcess(3);
  if (how == "fatal") FatalAppExitA(0, "qmtest fatal exit");
  return 0;
}
