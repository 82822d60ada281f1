/*
 * Converts between UTF-8 and UTF-16 and handles the tool's terminal input and output. Messages are
 * built in UTF-16 and pass through narrow just before they are written as bytes. error_text turns
 * a registry status into a message that suits print_error, and confirm writes a prompt and then
 * reads one line of reply.
 */
#include "console.h"

#include <cstdio>

namespace qmreg {

std::u16string widen(const char *utf8) {
  // The length -1 makes the count include the terminating null: "abc" gives 4 units, and pop_back
  // below leaves 3.
  int units = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  if (units <= 0) return {};
  std::u16string text(size_t(units), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), units);
  text.pop_back();
  return text;
}

std::string narrow(const std::u16string &text) {
  // WideCharToMultiByte treats a length of zero as an error, so empty text is answered here.
  if (text.empty()) return {};
  int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(size_t(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), bytes, nullptr, nullptr);
  return out;
}

void print(const std::u16string &line) {
  std::string text = narrow(line);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

void print_error(const std::u16string &message) {
  std::string text = narrow(u"ERROR: " + message);
  // Flushing first keeps the error after the lines already printed when both streams share a
  // terminal.
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
}

std::u16string error_text(LSTATUS status) {
  switch (status) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return u"The system was unable to find the specified registry key or value.";
    case ERROR_ACCESS_DENIED: return u"Access is denied.";
    case ERROR_KEY_DELETED: return u"Illegal operation attempted on a registry key that has been marked for deletion.";
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER: return u"Invalid key name.";
    case ERROR_DISK_FULL: return u"There is not enough space on the disk.";
    default: {
      // The system's own text of the error, as reg.exe shows it, with its number.
      WCHAR text[512];
      // No insert arguments are passed, so placeholders such as %1 must be left as they are.
      DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                               static_cast<DWORD>(status), 0, text, 512, nullptr);
      while (n > 0 && (text[n - 1] == u'\r' || text[n - 1] == u'\n')) --n;
      std::string code = " (error " + std::to_string(status) + ")";
      if (n == 0) return widen(("The registry operation failed" + code + ".").c_str());
      return std::u16string(reinterpret_cast<const char16_t *>(text), n) + widen(code.c_str());
    }
  }
}

bool confirm(const std::u16string &question) {
  std::string text = narrow(question + u"(Yes/No)? ");
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  char answer[64];
  // End of input counts as a no; the newline closes the unanswered prompt line.
  if (!std::fgets(answer, sizeof answer, stdin)) {
    std::fputc('\n', stdout);
    return false;
  }
  return answer[0] == 'y' || answer[0] == 'Y';
}

}  // namespace qmreg
