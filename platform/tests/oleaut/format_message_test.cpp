// FormatMessageW/A: the system's English texts, codes without text,
// buffers, inserts and line handling.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>

#include "oleaut_test_support.h"

using namespace oleaut_test;

namespace {

// Allocation spares callers from guessing a size. Ignoring inserts lets texts that contain %1 be
// fetched without arguments.
constexpr DWORD from_system = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

// Owns a LocalAlloc'ed buffer of FORMAT_MESSAGE_ALLOCATE_BUFFER.
class local_text {
 public:
  // The pointer is null after a failed call, and then there is nothing to free.
  ~local_text() {
    if (p_) LocalFree(p_);
  }
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer parameter is really the address of a pointer,
  // passed under the type LPWSTR. A second call on the same holder would overwrite the first block
  // without freeing it, so each holder serves one call.
  LPWSTR as_buffer() { return reinterpret_cast<LPWSTR>(&p_); }
  std::string text(DWORD n) const { return p_ ? narrow(p_, n) : std::string("<none>"); }
  // Lends the pointer for inspection; the holder still frees it.
  LPWSTR get() const { return p_; }

 private:
  LPWSTR p_ = nullptr;
};

std::string system_text(DWORD id, DWORD language = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)) {
  local_text buffer;
  DWORD n = FormatMessageW(from_system, nullptr, id, language, buffer.as_buffer(), 0, nullptr);
  return n ? buffer.text(n) : std::string("<none>");
}

// text is written without the final line break, which the test adds before comparing.
struct message_case {
  DWORD id;
  const char *text;
};
std::ostream &operator<<(std::ostream &os, const message_case &c) {
  char b[16];
  // The cast makes the argument match %lX whatever type DWORD is. "0x" and eight digits need 11
  // bytes with the terminator, so 16 are enough.
  std::snprintf(b, sizeof b, "0x%08lX", static_cast<unsigned long>(c.id));
  return os << b;
}

class SystemMessageText : public ::testing::TestWithParam<message_case> {};

// Wine has texts of its own: these are Windows' (English) ones.
TEST_P(SystemMessageText, IsWindowsText) {
  if (running_under_wine()) GTEST_SKIP() << "Wine's message texts are not Windows'";
  // A row such as "%1 could not be found." is compared with its marker intact, because system_text
  // asks for inserts to be ignored.
  EXPECT_EQ(system_text(GetParam().id), std::string(GetParam().text) + "\r\n");
}

// These codes come from several facilities. Codes of the form 0x8007nnnn take the text of Win32
// error nnnn: 0x8007000E is error 14 and 0x800700B7 is error 183.
INSTANTIATE_TEST_SUITE_P(Hresults, SystemMessageText, ::testing::Values(
    message_case{0x80070057, "The parameter is incorrect."},
    message_case{0x80004001, "Not implemented"},
    message_case{0x80004005, "Unspecified error"},
    message_case{0x80004002, "No such interface supported"},
    message_case{0x80004003, "Invalid pointer"},
    message_case{0x8007000E, "Not enough memory resources are available to complete this operation."},
    message_case{0x80040154, "Class not registered"},
    message_case{0x80020005, "Type mismatch."},
    message_case{0x8002000A, "Out of present range."},
    message_case{0x80010106, "Cannot change thread mode after it is set."},
    message_case{0x80010108, "The object invoked has disconnected from its clients."},
    message_case{0x800401F0, "CoInitialize has not been called."},
    message_case{0x8000FFFF, "Catastrophic failure"},
    message_case{0x80070005, "Access is denied."},
    message_case{0x80070006, "The handle is invalid."},
    message_case{0x80004004, "Operation aborted"},
    message_case{0x8000000A, "The data necessary to complete this operation is not yet available."},
    message_case{0x80020003, "Member not found."},
    message_case{0x80020006, "Unknown name."},
    message_case{0x80020008, "Bad variable type."},
    message_case{0x80020009, "Exception occurred."},
    message_case{0x8002000B, "Invalid index."},
    message_case{0x8002000D, "Memory is locked."},
    message_case{0x8002000E, "Invalid number of parameters."},
    message_case{0x8002802B, "Element not found."},
    message_case{0x8002801D, "Library not registered."},
    message_case{0x80029C4A, "Error loading type library/DLL."},
    message_case{0x80010001, "Call was rejected by callee."},
    message_case{0x80010105, "The server threw an exception."},
    message_case{0x8001010E, "The application called an interface that was marshalled for a different thread."},
    message_case{0x80010109, "The object invoked chose not to process the call now.  Try again later."},
    message_case{0x8001FFFF, "An internal error occurred."},
    message_case{0x800401F1, "CoInitialize has already been called."},
    message_case{0x800401F3, "Invalid class string"},
    message_case{0x800401FD, "Object is not connected to server"},
    message_case{0x800401FF, "Object has been released"},
    message_case{0x80004021, "The operation attempted is not supported."},
    message_case{0x80040110, "Class does not support aggregation (or class object is remote)"},
    message_case{0x80040111, "ClassFactory cannot supply requested class"},
    message_case{0x80040112, "Class is not licensed for use"},
    message_case{0x80040150, "Could not read key from registry"},
    message_case{0x80040155, "Interface not registered"},
    message_case{0x80040156, "Threading model entry is not valid"},
    message_case{0x80080005, "Server execution failed"},
    message_case{0x80030002, "%1 could not be found."},
    message_case{0x80030008, "There is insufficient memory available to complete operation."},
    message_case{0x80030057, "Invalid parameter error."},
    message_case{0x80030102, "Attempted to use an object that has ceased to exist."},
    message_case{0x800706BA, "The RPC server is unavailable."},
    message_case{0x80070002, "The system cannot find the file specified."},
    message_case{0x800700B7, "Cannot create a file when that file already exists."}));

// Plain Win32 codes go through the same test. Code 0 has a text of its own, so it must not be
// taken for a missing message. Errors 8 and 14 differ only in their last words.
INSTANTIATE_TEST_SUITE_P(Win32, SystemMessageText, ::testing::Values(
    message_case{0, "The operation completed successfully."},
    message_case{1, "Incorrect function."},
    message_case{2, "The system cannot find the file specified."},
    message_case{3, "The system cannot find the path specified."},
    message_case{5, "Access is denied."},
    message_case{6, "The handle is invalid."},
    message_case{8, "Not enough memory resources are available to process this command."},
    message_case{14, "Not enough memory resources are available to complete this operation."},
    message_case{87, "The parameter is incorrect."},
    message_case{122, "The data area passed to a system call is too small."},
    message_case{126, "The specified module could not be found."},
    message_case{127, "The specified procedure could not be found."},
    message_case{183, "Cannot create a file when that file already exists."},
    message_case{193, "%1 is not a valid Win32 application."},
    message_case{234, "More data is available."},
    message_case{258, "The wait operation timed out."},
    message_case{259, "No more data is available."},
    message_case{317, "The system cannot find message text for message number 0x%1 in the message file for %2."},
    message_case{1400, "Invalid window handle."},
    message_case{1444, "Invalid thread identifier."},
    message_case{1460, "This operation returned because the timeout period expired."}));

// No text: 0 and ERROR_MR_MID_NOT_FOUND, with no buffer allocated.
class NoSystemText : public ::testing::TestWithParam<DWORD> {};

TEST_P(NoSystemText, AnswersMessageNotFound) {
  local_text buffer;
  // Clears the error first, so the code checked below must have been set by this call.
  SetLastError(0);
  EXPECT_EQ(FormatMessageW(from_system, nullptr, GetParam(), 0, buffer.as_buffer(), 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
  // On failure the pointer must stay null; the holder would otherwise pass it to LocalFree.
  EXPECT_EQ(buffer.get(), nullptr);
}

// 0x00070057 is 0x80070057 without its top bit, and unlike that code it has no text.
INSTANTIATE_TEST_SUITE_P(Codes, NoSystemText,
                         ::testing::Values(0x80040200u, 0x80040201u, 0x80040202u, 0x80041000u, 0x8004FFFFu,
                                           0x00070057u, 0x8FFF1234u));

TEST(FormatMessage, Win32HresultHasTheWin32Text) {
  // Comparing two lookups instead of fixed wording lets this run under Wine as well.
  EXPECT_EQ(system_text(0x80070057), system_text(87));
  EXPECT_EQ(system_text(0x80070002), system_text(2));
}

TEST(FormatMessage, NeutralAndDefaultLanguagesAreAccepted) {
  std::string reference = system_text(87, 0);
  EXPECT_NE(reference, "<none>");
  EXPECT_EQ(system_text(87, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)), reference);
  EXPECT_EQ(system_text(87, MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT)), reference);
  EXPECT_EQ(system_text(87, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), reference);
}

TEST(FormatMessage, CallerBufferMustHoldTextAndTerminator) {
  // The returned length leaves out the terminator, so the smallest buffer that works has needed +
  // 1 characters. For "The parameter is incorrect." with CR LF that is 29 + 1 = 30.
  DWORD needed = DWORD(system_text(87).size());
  WCHAR buffer[200];
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 87, 0, buffer, needed + 1,
                           nullptr),
            needed);
  EXPECT_EQ(buffer[needed], 0);
  SetLastError(0);
  // Five characters cannot hold the text, and the call fails with an error instead of returning a
  // shortened message.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 87, 0, buffer, 5,
                           nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SetLastError(0);
  // Without the allocate flag a null buffer is a bad parameter, whatever size is claimed for it.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 87, 0, nullptr, 100, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(FormatMessage, AllocatedBufferHasAtLeastTheMinimumSize) {
  local_text buffer;
  // When the function allocates, the size argument is a minimum in characters. The text for error
  // 5 is much shorter than 100, so the size checked below comes from that minimum.
  DWORD n = FormatMessageW(from_system, nullptr, 5, 0, buffer.as_buffer(), 100, nullptr);
  ASSERT_GT(n, 0u);
  // LocalSize counts bytes, hence the multiplication.
  EXPECT_GE(LocalSize(buffer.get()), 100 * sizeof(WCHAR));
  EXPECT_EQ(buffer.get()[n], 0);
}

TEST(FormatMessage, SystemMessageWithInsertsNeedsArguments) {
  local_text buffer;
  SetLastError(0);
  // Text 193 contains %1 and inserts are not ignored here, so a null argument list is refused.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 193, 0,
                           buffer.as_buffer(), 0, nullptr),
            0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Formats a template with C variadic arguments and returns the text, or the error number in angle
// brackets, so one string comparison covers both outcomes. An empty message also returns 0 and
// would be reported as an error. The arguments must match the types the template names, since
// nothing checks them.
std::string format_string(DWORD flags, LPCWSTR source, ...) {
  va_list args;
  va_start(args, source);
  WCHAR buffer[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | flags, source, 0, 0, buffer, 512, &args);
  va_end(args);
  return n ? narrow(buffer, n) : "<error " + std::to_string(GetLastError()) + ">";
}

TEST(FormatMessage, StringInsertsAndFormats) {
  // Inserts are chosen by number, so %1 and %2 can appear twice and still read the same argument.
  // 255 as %04x is 00ff, -42 in a field of 5 gets two leading spaces, and "ab" in a left-justified
  // field of 6 gets four trailing ones.
  EXPECT_EQ(format_string(0, TEXT("[%1] [%2!d!] [%3!04x!] [%1] [%4!S!] [%2!5d!] [%5!-6s!|] [%6!c!] [%7!I64u!]"), TEXT("wide"),
                          -42, 255, "narrow", TEXT("ab"), int('Z'), 1234567890123ULL),
            "[wide] [-42] [00ff] [wide] [narrow] [  -42] [ab    |] [Z] [1234567890123]");
}

TEST(FormatMessage, ArgumentArray) {
  // With FORMAT_MESSAGE_ARGUMENT_ARRAY each argument fills one pointer-sized slot, whether it is a
  // string pointer or an integer. The array is passed under the va_list* type only to fit the
  // signature.
  DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(TEXT("x")), 7};
  WCHAR buffer[32];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, TEXT("%1-%2!u!"), 0, 0, buffer, 32,
                           reinterpret_cast<va_list *>(args));
  EXPECT_EQ(narrow(buffer, n), "x-7");
}

// '*' takes the width or precision from the argument before the value, read
// as an int as printf reads it: all bits set is -1 (left-justified, width 1).
struct star_case {
  const char *name;
  const WCHAR *format;
  DWORD_PTR star;
  bool string_value;
  std::string expected;
};
// GoogleTest uses this to show the case by its name instead of its raw bytes.
void PrintTo(const star_case &c, std::ostream *os) { *os << c.name; }

class StarField : public ::testing::TestWithParam<star_case> {};

TEST_P(StarField, TakesItsSizeFromTheArguments) {
  const auto &c = GetParam();
  // The formats all name %1, which is the star; the value printed is taken from the slot after it.
  DWORD_PTR args[] = {c.star, c.string_value ? reinterpret_cast<DWORD_PTR>(TEXT("abc")) : DWORD_PTR(7)};
  local_text buffer;
  SetLastError(0);
  // The function allocates because the longest row gives 300 characters.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                           c.format, 0, 0, buffer.as_buffer(), 0, reinterpret_cast<va_list *>(args));
  EXPECT_EQ(buffer.text(n), c.expected) << "error " << GetLastError();
}

// 0xFFFFFFFB read as a 32-bit int is -5, so "abc" is left-justified in five columns; read as a
// full 64-bit slot it would be a huge positive width. The last two rows pad the single digit 7
// with 299 spaces and 199 zeros.
INSTANTIATE_TEST_SUITE_P(Inserts, StarField, ::testing::Values(
    star_case{"width_pads", TEXT("[%1!*s!]"), 6, true, "[   abc]"},
    star_case{"negative_width_left_justifies", TEXT("[%1!*s!]"), DWORD_PTR(0xFFFFFFFB), true, "[abc  ]"},
    star_case{"all_bits_width_is_minus_one", TEXT("[%1!*s!]"), DWORD_PTR(0xFFFFFFFF), true, "[abc]"},
    star_case{"precision_cuts", TEXT("[%1!.*s!]"), 2, true, "[ab]"},
    star_case{"number_wider_than_a_line", TEXT("%1!*d!"), 300, false, std::string(299, ' ') + "7"},
    star_case{"zeros_wider_than_a_line", TEXT("%1!0*x!"), 200, false, std::string(199, '0') + "7"}));

TEST(FormatMessage, EscapesAndLineBreaks) {
  // Percent followed by another percent, a dot, an exclamation mark or a space gives that
  // character. %t gives a tab and %r a lone carriage return, while an unknown letter such as q
  // stays and loses its percent sign.
  EXPECT_EQ(format_string(0, TEXT("p%%q%.r%!s% t%tu%rv%qw")), "p%q.r!s t\tu\rvqw");
  // Ignoring inserts leaves %1 and %% as written, but %n still breaks the line and %0 still ends
  // the message, so the e is dropped.
  EXPECT_EQ(format_string(FORMAT_MESSAGE_IGNORE_INSERTS, TEXT("a%1b%%c%nd%0e")), "a%1b%%c\r\nd");
  // A CR LF pair, a lone LF and a lone CR each become one CR LF; the pair must not be counted as
  // two breaks.
  EXPECT_EQ(format_string(FORMAT_MESSAGE_IGNORE_INSERTS, TEXT("one\r\ntwo\nthree\rfour\r\n")),
            "one\r\ntwo\r\nthree\r\nfour\r\n");
  // With the full width mask, line breaks in the template turn into spaces, the last one included.
  EXPECT_EQ(format_string(FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK, TEXT("one\r\ntwo\nthree\r\n")),
            "one two three ");
  // %n is still a real break under the width mask, and %0 cuts off the z.
  EXPECT_EQ(format_string(FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK, TEXT("x%ny%0z")), "x\r\ny");
  // The low byte of the flags is the line width. "alpha beta" is 10 characters and does not fit in
  // 8, so the line breaks at the space, which CR LF replaces.
  EXPECT_EQ(format_string(FORMAT_MESSAGE_IGNORE_INSERTS | 8, TEXT("alpha beta gamma delta epsilon")),
            "alpha\r\nbeta\r\ngamma\r\ndelta\r\nepsilon");
}

// Every UTF-16 unit of a template or an insert is text, U+FFFF included:
// only %n and the line breaks of the template become CR LF.
TEST(FormatMessage, EveryUnitOfTextIsKept) {
  // The hex escape ends at j because j is not a hex digit; a letter from a to f there would become
  // part of the number.
  DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(TEXT("i\xFFFFj"))};
  // Width 40 turns on line wrapping, although the text is too short to be wrapped, so the result
  // must be the same in both passes.
  for (DWORD width : {DWORD(0), DWORD(40)}) {
    WCHAR buffer[32];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY | width,
                             TEXT("a\xFFFF%1%nb"), 0, 0, buffer, 32, reinterpret_cast<va_list *>(args));
    // Two units before the insert, three from it, two for %n and the final b make 8.
    ASSERT_EQ(n, 8u) << width;
    const WCHAR expected[] = {'a', 0xFFFF, 'i', 0xFFFF, 'j', '\r', '\n', 'b'};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(buffer[i], expected[i]) << width << " at " << i;
  }
}

TEST(FormatMessage, BadTemplatesAreInvalidParameter) {
  WCHAR buffer[32];
  SetLastError(0);
  // The template has an insert but no arguments are passed.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, TEXT("a%1b"), 0, 0, buffer, 32, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  // A percent sign at the very end has no character to complete it.
  EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, TEXT("abc%"), 0, 0, buffer, 32, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  // No flag says where the message comes from, so the id alone is not enough.
  EXPECT_EQ(FormatMessageW(0, nullptr, 87, 0, buffer, 32, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(FormatMessage, NarrowEntryPoint) {
  char buffer[256];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 2, 0, buffer, 256,
                           nullptr);
  // More than the two characters of the line break must come back.
  ASSERT_GT(n, 2u);
  // This text is plain ASCII, so its narrow form matches the converted wide one byte for byte.
  EXPECT_EQ(std::string(buffer, n), system_text(2));
  // The temporary array behind the initializer list lives until the end of this full expression,
  // which covers the call. Here %1 reads a narrow string, as the narrow entry point expects.
  n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "<%1>", 0, 0, buffer, 256,
                     reinterpret_cast<va_list *>(const_cast<char **>(std::initializer_list<const char *>{"hi"}.begin())));
  EXPECT_EQ(std::string(buffer, n), "<hi>");
}

}  // namespace
