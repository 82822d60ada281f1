// Error objects and the thread's error slot.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "com_test_support.h"

namespace {

using comtest::com_ptr;

// Builds an error object through ICreateErrorInfo and returns its IErrorInfo side. QueryInterface
// adds a reference of its own, so the object outlives create, which releases on return. A null
// description or source skips the setter and leaves that text unset, which is not the same as
// setting an empty string. The checks are EXPECTs because ASSERT needs a function returning void.
com_ptr<IErrorInfo> make_error(const OLECHAR *description, const OLECHAR *source = nullptr) {
  com_ptr<ICreateErrorInfo> create;
  EXPECT_EQ(CreateErrorInfo(create.put()), S_OK);
  if (description) create->SetDescription(const_cast<LPOLESTR>(description));
  if (source) create->SetSource(const_cast<LPOLESTR>(source));
  com_ptr<IErrorInfo> info;
  EXPECT_EQ(create->QueryInterface(IID_IErrorInfo, info.put_void()), S_OK);
  return info;
}

// Takes the length from SysStringLen, so embedded nulls would be kept. A null BSTR also comes out
// as empty text, so tests that must tell null from empty look at the pointer itself.
std::u16string text_of(BSTR b) { return b ? std::u16string(reinterpret_cast<const char16_t *>(b), SysStringLen(b)) : u""; }

TEST(ErrorObject, KeepsWhatWasSet) {
  com_ptr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(create.put()), S_OK);
  const GUID where = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(create->SetGUID(where), S_OK);
  EXPECT_EQ(create->SetSource(const_cast<LPOLESTR>(OLESTR("Source.Object"))), S_OK);
  EXPECT_EQ(create->SetDescription(const_cast<LPOLESTR>(OLESTR("it went wrong"))), S_OK);
  EXPECT_EQ(create->SetHelpFile(const_cast<LPOLESTR>(OLESTR("help.chm"))), S_OK);
  EXPECT_EQ(create->SetHelpContext(42), S_OK);
  com_ptr<IErrorInfo> info;
  ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, info.put_void()), S_OK);
  GUID got;
  ASSERT_EQ(info->GetGUID(&got), S_OK);
  EXPECT_TRUE(IsEqualGUID(got, where));
  BSTR text = nullptr;
  // Each getter hands over a BSTR that the caller owns, so text is freed before the next getter
  // overwrites the pointer.
  ASSERT_EQ(info->GetSource(&text), S_OK);
  EXPECT_EQ(text_of(text), u"Source.Object");
  SysFreeString(text);
  ASSERT_EQ(info->GetDescription(&text), S_OK);
  EXPECT_EQ(text_of(text), u"it went wrong");
  SysFreeString(text);
  ASSERT_EQ(info->GetHelpFile(&text), S_OK);
  EXPECT_EQ(text_of(text), u"help.chm");
  SysFreeString(text);
  DWORD context = 0;
  ASSERT_EQ(info->GetHelpContext(&context), S_OK);
  EXPECT_EQ(context, 42u);
}

TEST(ErrorObject, UnsetTextsAreNullStrings) {
  com_ptr<IErrorInfo> info = make_error(nullptr);
  // Starts from a non-null value, so the check below proves that GetDescription wrote null rather
  // than leaving the variable alone. It is never dereferenced or freed.
  BSTR text = reinterpret_cast<BSTR>(1);
  ASSERT_EQ(info->GetDescription(&text), S_OK);
  EXPECT_EQ(text, nullptr);
}

TEST(ErrorObject, AnEmptyDescriptionIsNotNull) {
  com_ptr<IErrorInfo> info = make_error(OLESTR(""));
  BSTR text = nullptr;
  ASSERT_EQ(info->GetDescription(&text), S_OK);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 0u);
  SysFreeString(text);
}

TEST(ErrorSlot, GetReturnsWhatWasSetOnceThenNothing) {
  com_ptr<IErrorInfo> info = make_error(OLESTR("once"));
  ASSERT_EQ(SetErrorInfo(0, info.get()), S_OK);
  com_ptr<IErrorInfo> got;
  // Reading moves the slot's reference to the caller and empties the slot, hence S_FALSE on the
  // second read.
  ASSERT_EQ(GetErrorInfo(0, got.put()), S_OK);
  EXPECT_EQ(got.get(), info.get());
  com_ptr<IErrorInfo> again;
  EXPECT_EQ(GetErrorInfo(0, again.put()), S_FALSE);
  EXPECT_EQ(again.get(), nullptr);
}

TEST(ErrorSlot, SettingNullClearsIt) {
  com_ptr<IErrorInfo> info = make_error(OLESTR("cleared"));
  ASSERT_EQ(SetErrorInfo(0, info.get()), S_OK);
  ASSERT_EQ(SetErrorInfo(0, nullptr), S_OK);
  com_ptr<IErrorInfo> got;
  EXPECT_EQ(GetErrorInfo(0, got.put()), S_FALSE);
}

TEST(ErrorSlot, BelongsToTheThread) {
  com_ptr<IErrorInfo> info = make_error(OLESTR("mine"));
  ASSERT_EQ(SetErrorInfo(0, info.get()), S_OK);
  // The new thread starts with an empty slot of its own, while the error set above stays with the
  // calling thread.
  std::thread([] {
    com_ptr<IErrorInfo> other;
    EXPECT_EQ(GetErrorInfo(0, other.put()), S_FALSE);
  }).join();
  com_ptr<IErrorInfo> got;
  // This read also empties the slot, so no error is left for a later test on the same thread.
  EXPECT_EQ(GetErrorInfo(0, got.put()), S_OK);
}

TEST(ErrorSlot, BadArguments) {
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_INVALIDARG);
  com_ptr<IErrorInfo> got;
  // The first parameter is reserved and must be 0, for reading and for setting.
  EXPECT_EQ(GetErrorInfo(1, got.put()), E_INVALIDARG);
  EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
  EXPECT_EQ(CreateErrorInfo(nullptr), E_INVALIDARG);
}

}  // namespace
