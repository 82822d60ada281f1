// Every message the runtime raises to Java for a native error: the printf
// rules of the message buffer and its cut, COM errors with and without the
// component's description (and the fallback texts of codes the system has no
// text for), standard exceptions under their type names, and the catch
// pattern.
#include <gtest/gtest.h>
#include <windows.h>

#include <new>
#include <stdexcept>
#include <ostream>
#include <string>

#include "quillmere/jni/errors.h"
#include "support/com_object.h"
#include "support/case_names.h"
#include "support/jvm.h"

using namespace quillmere::jni;
using namespace qmvk_test;

namespace {

// Good for comparing ASCII texts only: any other unit becomes '?'. One character comes out for
// each unit, so lengths and cut positions stay the same.
std::string utf8(const std::u16string &s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) out += static_cast<char>(c);
    else out += '?';
  }
  return out;
}

class ErrorMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = jni();
    // A pending exception left by earlier code would win over the one a test raises, so each test
    // must start without one.
    ASSERT_FALSE(env_->ExceptionCheck());
  }
  // The pending exception must be a java.lang.Exception; its message.
  std::string raised() {
    // The class is looked at first because taking the message also clears the exception, which
    // lets a test raise and check several in a row.
    EXPECT_EQ(pending_exception_class(env_), "java.lang.Exception");
    return take_exception_message(env_);
  }
  JNIEnv *env_ = nullptr;
  com_scope com_;
};

// In this platform's wide formats %ls takes wide text, while %S and %hs take narrow text. The
// width in %#08x counts the 0x prefix: 0x80070057 already has ten characters, so nothing is
// padded.
TEST_F(ErrorMessages, FormatsWithTheWidePrintfRulesOfThePlatform) {
  const char narrow[] = "narrow";
  throw_java_exception(env_, OLESTR("%ls|%s|%S|%hs|%#08x|%x|%d"), OLESTR("wide"), OLESTR("also wide"), narrow, narrow,
                       0x80070057u, 0xabcu, -12);
  EXPECT_EQ(raised(), "wide|also wide|narrow|narrow|0x80070057|abc|-12");
}

// The lengths straddle the limit: 4094 and 4095 come through whole, 4096 loses one character, and
// 9000 ends at 4095 as well.
TEST_F(ErrorMessages, ATextLongerThan4095CharactersIsCutThere) {
  for (size_t length : {4094u, 4095u, 4096u, 9000u}) {
    SCOPED_TRACE(length);
    const std::u16string text(length, u'x');
    throw_java_exception(env_, OLESTR("%ls"), reinterpret_cast<const WCHAR *>(text.c_str()));
    EXPECT_EQ(raised(), std::string(length < 4095 ? length : 4095, 'x'));
  }
}

// JNI allows few calls while an exception is pending, so the second throw has to give way to the
// first.
TEST_F(ErrorMessages, AnExceptionAlreadyPendingIsTheOneThatStays) {
  throw_java_exception(env_, OLESTR("first"));
  throw_java_exception(env_, OLESTR("second"));
  EXPECT_EQ(raised(), "first");
}

// The object made by CreateErrorInfo has a writing and a reading interface; the query gets the
// reading one. It is not set as the thread's error object, so the message can find it only through
// the com_error.
com_ptr<IErrorInfo> error_info_with(const std::u16string &description) {
  com_ptr<ICreateErrorInfo> create;
  EXPECT_EQ(CreateErrorInfo(create.put()), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(reinterpret_cast<LPCOLESTR>(description.c_str())));
  com_ptr<IErrorInfo> info;
  create->QueryInterface(IID_IErrorInfo, info.put_void());
  return info;
}

// An error object whose description cannot be read.
class mute_error_info final : public com_object<IErrorInfo> {
 public:
  // In each method the comma expression first writes the out value and then yields the HRESULT; a
  // null pointer gets E_POINTER with nothing written.
  STDMETHODIMP GetGUID(GUID *guid) override { return guid ? (*guid = GUID_NULL, S_OK) : E_POINTER; }
  STDMETHODIMP GetSource(BSTR *source) override { return source ? (*source = nullptr, E_FAIL) : E_POINTER; }
  STDMETHODIMP GetDescription(BSTR *description) override { return description ? (*description = nullptr, E_FAIL) : E_POINTER; }
  STDMETHODIMP GetHelpFile(BSTR *file) override { return file ? (*file = nullptr, E_FAIL) : E_POINTER; }
  STDMETHODIMP GetHelpContext(DWORD *context) override { return context ? (*context = 0, E_FAIL) : E_POINTER; }
};

struct com_case {
  const char *name;
  HRESULT hr;
  const char16_t *description;  // null: no error object
  const char *expected;
};

// Cases print as their names (test names stay the same from build to build).
void PrintTo(const com_case &c, std::ostream *out) { *out << c.name; }

// The line break belongs to the description: an empty one still adds "\r\n", a missing error
// object adds nothing. 0x80040201 is one above 0x80040200, hence "#1". The bracketed code is in
// lower-case hex, the fallback text in upper case.
const com_case com_cases[] = {
    {"invalid argument with a description", E_INVALIDARG, u"Set: 2 is not a key type",
     "COM error: [0x80070057] The parameter is incorrect.\r\nSet: 2 is not a key type"},
    {"invalid argument without error information", E_INVALIDARG, nullptr, "COM error: [0x80070057] The parameter is incorrect."},
    {"an empty description still counts", E_INVALIDARG, u"", "COM error: [0x80070057] The parameter is incorrect.\r\n"},
    {"dispatch range one above its start", static_cast<HRESULT>(0x80040201), nullptr, "COM error: [0x80040201] IDispatch error #1"},
    {"a code without any text", static_cast<HRESULT>(0x8BADF00D), nullptr, "COM error: [0x8badf00d] Unknown error 0x8BADF00D"},
    {"a pointer error with its description", E_POINTER, u"get_Type: the out pointer is null",
     "COM error: [0x80004003] Invalid pointer\r\nget_Type: the out pointer is null"},
};

// ErrorMessages is already a Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ComErrorMessage : public ErrorMessages, public ::testing::WithParamInterface<com_case> {};

TEST_P(ComErrorMessage, IsTheCodeItsTextAndTheDescription) {
  const com_case &c = GetParam();
  throw_com_error(env_, com_error(c.hr, c.description ? error_info_with(c.description) : nullptr));
  EXPECT_EQ(raised(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Codes, ComErrorMessage, ::testing::ValuesIn(com_cases), case_name<com_case>);

// A failed read counts as no description at all, so even the line break that an empty description
// brings is absent.
TEST_F(ErrorMessages, AnErrorObjectWhoseDescriptionCannotBeReadAddsNothing) {
  auto mute = make<mute_error_info>();
  throw_com_error(env_, com_error(E_INVALIDARG, com_ptr<IErrorInfo>::share(mute.get())));
  EXPECT_EQ(raised(), "COM error: [0x80070057] The parameter is incorrect.");
}

TEST_F(ErrorMessages, ALongDescriptionIsCutWithTheWholeMessage) {
  std::u16string description;
  // Pieces of seven characters are added until the size reaches 5000, which takes 715 of them,
  // 5005 characters. The fixed part before them has 53, so 4042 characters of the description
  // survive the cut at 4095. The changing digit makes a shifted text fail the comparison.
  for (int i = 0; description.size() < 5000; ++i) description += u"part " + std::u16string(1, u'0' + i % 10) + u" ";
  throw_com_error(env_, com_error(E_INVALIDARG, error_info_with(description)));
  const std::string full = "COM error: [0x80070057] The parameter is incorrect.\r\n" + utf8(description);
  EXPECT_EQ(raised(), full.substr(0, 4095));
}

struct std_case {
  const char *name;
  void (*raise)();
  const char *expected;
};

// Cases print as their names (test names stay the same from build to build).
void PrintTo(const std_case &c, std::ostream *out) { *out << c.name; }

// The text of std::bad_alloc is its own type name here, so the name appears twice.
// message_exception is expected to show as std::exception.
const std_case std_cases[] = {
    {"closed object", [] { throw message_exception("Attempt to use closed object"); }, "std::exception - Attempt to use closed object"},
    {"not initialized", [] { throw std::logic_error("Object not initialized"); }, "std::logic_error - Object not initialized"},
    {"allocation failure", [] { throw std::bad_alloc(); }, "std::bad_alloc - std::bad_alloc"},
    {"runtime error", [] { throw std::runtime_error("lost"); }, "std::runtime_error - lost"},
};

class StdExceptionMessage : public ErrorMessages, public ::testing::WithParamInterface<std_case> {};

// Catching by reference keeps the dynamic type; a catch by value would slice the object and lose
// the name under test.
TEST_P(StdExceptionMessage, IsTheDynamicTypeNameAndTheText) {
  try {
    GetParam().raise();
  } catch (const std::exception &e) {
    throw_std_exception(env_, e);
  }
  EXPECT_EQ(raised(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Types, StdExceptionMessage, ::testing::ValuesIn(std_cases), case_name<std_case>);

// The 5 is the value handed back when the body throws; a body that returns gives its own 7
// instead. The form for void bodies takes no such value. An int is no std::exception, so it ends
// in the fixed text.
TEST_F(ErrorMessages, TheCatchPatternTurnsEachKindOfErrorIntoItsMessage) {
  EXPECT_EQ(guarded(env_, 5, [] { return 7; }), 7);
  EXPECT_FALSE(env_->ExceptionCheck());

  // The return type is spelled out because a lambda that only throws would be deduced as void.
  EXPECT_EQ(guarded(env_, 5, []() -> int { throw com_error(E_INVALIDARG); }), 5);
  EXPECT_EQ(raised(), "COM error: [0x80070057] The parameter is incorrect.");
  guarded(env_, [] { throw std::logic_error("Object not initialized"); });
  EXPECT_EQ(raised(), "std::logic_error - Object not initialized");
  guarded(env_, [] { throw 42; });
  EXPECT_EQ(raised(), "Unknown exception");
}

}  // namespace
