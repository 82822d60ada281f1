// The dynamic capture's settings: its timeout, and its pen input (the InkML
// a capture takes its strokes from), by operation and by name.
#include <gtest/gtest.h>

#include <string>

#include "component_support.h"
#include "quillmere/com/signature.h"

using namespace quillmere::components::testing;
using namespace QmSigCOMLib;

namespace {

constexpr char16_t ink_sample[] = u"<ink xmlns=\"http://www.w3.org/2003/InkML\"><trace>10 10, 20 20</trace></ink>";

HRESULT set(IDynamicCapture *capture, const char16_t *name, const VARIANT &value) {
  bstr n(name);
  VARIANT_BOOL done = VARIANT_FALSE;
  const HRESULT hr = capture->SetProperty(n.get(), value, &done);
  EXPECT_EQ(done, SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE);
  return hr;
}

HRESULT get(IDynamicCapture *capture, const char16_t *name, variant &out) {
  bstr n(name);
  return capture->GetProperty(n.get(), out.get());
}

TEST(CaptureSettings, TheTimeoutByOperationAndByName) {
  auto capture = signature_module().create<IDynamicCapture2>(CLSID_DynamicCapture);
  ASSERT_TRUE(capture);
  LONG timeout = -1;
  ASSERT_EQ(capture->get_Timeout(&timeout), S_OK);
  EXPECT_EQ(timeout, 0);  // no limit
  EXPECT_EQ(capture->put_Timeout(-1), E_INVALIDARG);
  EXPECT_EQ(take_error().description, u"put_Timeout: the timeout must be 0 (none) or more milliseconds");

  VARIANT value{};
  V_VT(&value) = VT_BSTR;
  bstr text(u"1500");  // coerced to the property's type
  V_BSTR(&value) = text.get();
  ASSERT_EQ(set(capture.get(), u"timeout", value), S_OK);
  variant read;
  ASSERT_EQ(get(capture.get(), u"Timeout", read), S_OK);
  ASSERT_EQ(V_VT(read.get()), VT_I4);
  EXPECT_EQ(V_I4(read.get()), 1500);
}

TEST(CaptureSettings, PenInputIsKeptAsTextAndEmptiedByNothing) {
  auto capture = signature_module().create<IDynamicCapture2>(CLSID_DynamicCapture);
  ASSERT_TRUE(capture);
  variant read;
  ASSERT_EQ(get(capture.get(), u"PenInput", read), S_OK);
  EXPECT_EQ(V_VT(read.get()), VT_EMPTY);

  bstr ink(ink_sample);
  VARIANT value{};
  V_VT(&value) = VT_BSTR;
  V_BSTR(&value) = ink.get();
  ASSERT_EQ(set(capture.get(), u"PenInput", value), S_OK);
  variant again;
  ASSERT_EQ(get(capture.get(), u"peninput", again), S_OK);
  ASSERT_EQ(V_VT(again.get()), VT_BSTR);
  EXPECT_EQ(bstr_view(V_BSTR(again.get())), ink_sample);

  VARIANT nothing{};
  V_VT(&nothing) = VT_NULL;
  ASSERT_EQ(set(capture.get(), u"PenInput", nothing), S_OK);
  variant emptied;
  ASSERT_EQ(get(capture.get(), u"PenInput", emptied), S_OK);
  EXPECT_EQ(V_VT(emptied.get()), VT_EMPTY);
}

TEST(CaptureSettings, UnknownNamesAreRefusedWithTheirName) {
  auto capture = signature_module().create<IDynamicCapture2>(CLSID_DynamicCapture);
  ASSERT_TRUE(capture);
  variant read;
  EXPECT_EQ(get(capture.get(), u"Colour", read), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(take_error().description, u"GetProperty: no property \"Colour\"");
}

}  // namespace
