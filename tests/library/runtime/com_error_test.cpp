// COM errors as native exceptions: the message text of a code (the system's,
// or the fallback for codes without one), and which failures carry the
// failing object's rich error information.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>

#include "quillmere/jni/com_error.h"
#include "support/case_names.h"
#include "support/com_object.h"

using namespace quillmere::jni;
using namespace qmvk_test;

namespace {

// Asks the system's message table for the code and reports only whether a text came back. The text
// itself is dropped, since the tests compare the text that com_error builds.
bool has_system_text(HRESULT hr) {
  WCHAR *text = nullptr;
  // With the allocating flag the buffer parameter takes the address of a pointer, hence the cast.
  // The flag against inserts leaves sequences such as %1 as they are, because no arguments are
  // passed for them.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                 reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  if (text) LocalFree(text);
  return n != 0;
}

struct text_case {
  const char *name;
  HRESULT hr;
  bool system_text;  // whether the system has a text for the code
  const char16_t *expected;
};

// The dispatch fallback counts from 0x80040200: 0x80040201 gives 1, and 0x8004FFFF gives 0xFDFF,
// which is 65023. The hexadecimal fallback uses capitals and no leading zeros, so 0x0000BEEF
// prints as 0xBEEF.
const text_case texts[] = {
    {"E_INVALIDARG", E_INVALIDARG, true, u"The parameter is incorrect."},
    {"E_POINTER", E_POINTER, true, u"Invalid pointer"},
    {"80040201", static_cast<HRESULT>(0x80040201), false, u"IDispatch error #1"},
    {"8004FFFF", static_cast<HRESULT>(0x8004FFFF), false, u"IDispatch error #65023"},
    {"80040200", static_cast<HRESULT>(0x80040200), false, u"Unknown error 0x80040200"},  // the range's own start has code 0
    {"8BADF00D", static_cast<HRESULT>(0x8BADF00D), false, u"Unknown error 0x8BADF00D"},
    {"0000BEEF", static_cast<HRESULT>(0x0000BEEF), false, u"Unknown error 0xBEEF"},
};

class ComErrorText : public ::testing::TestWithParam<text_case> {};

TEST_P(ComErrorText, IsTheSystemTextWithoutItsLineEndOrTheFallback) {
  const text_case &c = GetParam();
  // Checks the table's premise first, so that a system whose messages differ is not mistaken for a
  // wrong fallback in com_error.
  ASSERT_EQ(has_system_text(c.hr), c.system_text) << "the system's message table changed";
  EXPECT_EQ(com_error(c.hr).message(), c.expected);
}

void PrintTo(const text_case &c, std::ostream *out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Codes, ComErrorText, ::testing::ValuesIn(texts), case_name<text_case>);

// An object that may support rich error information for IID_IHash-like
// interface `supported`.
class erring_object final : public com_object<ISupportErrorInfo> {
 public:
  explicit erring_object(const IID &supported) : supported_(supported) {}
  // S_FALSE is a success code too, so a caller has to compare with S_OK; a SUCCEEDED test would
  // take the refusal for support.
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override { return IsEqualIID(iid, supported_) ? S_OK : S_FALSE; }

 private:
  IID supported_;
};

class plain_object final : public com_object<IUnknown> {};

// The object is filled in through ICreateErrorInfo and handed on through IErrorInfo, the interface
// that SetErrorInfo takes. The returned pointer holds a reference of its own, so the creating one
// may go.
com_ptr<IErrorInfo> error_info_with(const char16_t *description) {
  com_ptr<ICreateErrorInfo> create;
  EXPECT_EQ(CreateErrorInfo(create.put()), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(reinterpret_cast<LPCOLESTR>(description)));
  com_ptr<IErrorInfo> info;
  create->QueryInterface(IID_IErrorInfo, info.put_void());
  return info;
}

// The words in angle brackets keep a missing error object and a failed GetDescription apart from
// each other and from a real description.
std::u16string description_of(const com_error &e) {
  if (!e.error_info()) return u"<none>";
  bstr_ptr text;
  if (FAILED(e.error_info()->GetDescription(text.put()))) return u"<failed>";
  return std::u16string(reinterpret_cast<const char16_t *>(text.get()), text.length());
}

// What raise_com_error carries after the thread's error object was set.
std::u16string raised_description(IUnknown *object, REFIID iid) {
  // The thread's slot keeps its own reference, so the temporary pointer may end with this
  // statement. The slot is filled before each raise because GetErrorInfo empties it when it hands
  // the object out.
  SetErrorInfo(0, error_info_with(u"what went wrong").get());
  try {
    raise_com_error(E_INVALIDARG, object, iid);
  } catch (const com_error &e) {
    EXPECT_EQ(e.hresult(), E_INVALIDARG);
    return description_of(e);
  }
  return u"<not raised>";
}

TEST(RaiseComError, CarriesTheThreadsErrorObjectOnlyWhenTheObjectSupportsItForTheInterface) {
  // Declared before the COM objects and therefore destroyed after them.
  com_scope com;
  const IID iid = IID_IDispatch, other = IID_IStream;
  auto supporting = make<erring_object>(iid);
  auto plain = make<plain_object>();
  EXPECT_EQ(raised_description(supporting.get(), iid), u"what went wrong");
  EXPECT_EQ(raised_description(supporting.get(), other), u"<none>");
  EXPECT_EQ(raised_description(plain.get(), iid), u"<none>");
  EXPECT_EQ(raised_description(nullptr, iid), u"<none>");
  // A raise that does not fetch the error object can leave it on the thread, where a later test
  // would find it.
  SetErrorInfo(0, nullptr);
}

TEST(RaiseComError, WithoutAnErrorObjectOnTheThreadCarriesNone) {
  com_scope com;
  auto supporting = make<erring_object>(IID_IDispatch);
  // The object does support error information for this interface, so the empty slot is the only
  // reason left for a null error_info().
  SetErrorInfo(0, nullptr);
  try {
    raise_com_error(E_FAIL, supporting.get(), IID_IDispatch);
  } catch (const com_error &e) {
    EXPECT_EQ(e.error_info(), nullptr);
  }
}

}  // namespace
