// Ending the process.
#include <windows.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/api_entry.h"
#include "process/dll_entry.h"
#include "text/utf.h"

using namespace qm::process;

namespace {

// Loops because write may accept only part of the message; a failed or zero-length write ends the
// loop, so abort is reached even when stderr is closed.
[[noreturn]] void fatal_exit(std::string message) {
  message += '\n';
  const char *p = message.data();
  size_t left = message.size();
  while (left) {
    ssize_t n = write(STDERR_FILENO, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  abort();
}

}  // namespace

QM_API void WINAPI FatalAppExitA(UINT uAction, LPCSTR lpMessageText) {
  qm::api_entry();
  (void)uAction;
  fatal_exit(lpMessageText ? lpMessageText : "");
}

QM_API void WINAPI FatalAppExitW(UINT uAction, LPCWSTR lpMessageText) {
  qm::api_entry();
  (void)uAction;
  fatal_exit(lpMessageText ? qm::text::utf16_to_utf8(lpMessageText) : std::string{});
}

QM_API void WINAPI ExitProcess(UINT uExitCode) {
  qm::api_entry();
  // Has to come before exit, which does not return and itself runs atexit handlers and static
  // destructors.
  note_process_ending();
  exit(static_cast<int>(uExitCode));
}
