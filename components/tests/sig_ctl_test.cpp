// The signature control's settings, its signature slot, and every setting
// by name through GetProperty/SetProperty (and late binding).
#include <gtest/gtest.h>

#include <string>

#include "component_support.h"
#include "quillmere/com/signature.h"

using namespace quillmere::components::testing;
using namespace QmSigCOMLib;

namespace {

com_ptr<ISigCtl2> new_control() {
  auto control = signature_module().create<ISigCtl2>(CLSID_SigCtl);
  EXPECT_TRUE(control);
  return control;
}

VARIANT long_value(LONG n) {
  VARIANT v{};
  V_VT(&v) = VT_I4;
  V_I4(&v) = n;
  return v;
}

// SetProperty gets a place for its answer even when the caller leaves out done, so a test can
// check just the HRESULT.
HRESULT set(ISigCtl *control, const char16_t *name, const VARIANT &value, VARIANT_BOOL *done = nullptr) {
  bstr n(name);
  VARIANT_BOOL ignored = VARIANT_FALSE;
  return control->SetProperty(n.get(), value, done ? done : &ignored);
}

HRESULT get(ISigCtl *control, const char16_t *name, variant &out) {
  bstr n(name);
  return control->GetProperty(n.get(), out.get());
}

TEST(SigCtlSettings, NewControlDefaultsAndWhatIsWrittenReadsBack) {
  auto control = new_control();
  // -1 is none of the expected values, so a getter that answers S_OK without writing is caught.
  LONG n = -1;
  ASSERT_EQ(control->get_InkColor(&n), S_OK);
  EXPECT_EQ(n, 0x000080);
  ASSERT_EQ(control->get_Zoom(&n), S_OK);
  EXPECT_EQ(n, 100);
  ASSERT_EQ(control->get_CaptureTimeout(&n), S_OK);
  EXPECT_EQ(n, 0);
  VARIANT_BOOL enabled = VARIANT_FALSE;
  ASSERT_EQ(control->get_Enabled(&enabled), S_OK);
  EXPECT_EQ(enabled, VARIANT_TRUE);

  EXPECT_EQ(control->put_InkColor(0x123456), S_OK);
  EXPECT_EQ(control->put_InkWidth(1.5f), S_OK);
  EXPECT_EQ(control->put_Enabled(1), S_OK);  // any non-zero is true
  bstr caption(u"Sign here");
  EXPECT_EQ(control->put_Caption(caption.get()), S_OK);
  EXPECT_EQ(control->put_CaptureTimeout(30000), S_OK);

  ASSERT_EQ(control->get_InkColor(&n), S_OK);
  EXPECT_EQ(n, 0x123456);
  FLOAT width = 0;
  ASSERT_EQ(control->get_InkWidth(&width), S_OK);
  EXPECT_EQ(width, 1.5f);
  ASSERT_EQ(control->get_Enabled(&enabled), S_OK);
  // 1 went in and VARIANT_TRUE, which is -1, comes out, so the setting is normalised and not
  // handed back as given.
  EXPECT_EQ(enabled, VARIANT_TRUE);
  BSTR text = nullptr;
  ASSERT_EQ(control->get_Caption(&text), S_OK);
  EXPECT_EQ(bstr_view(text), u"Sign here");
  // The getter gives the caller a string to free, and text is reused for the version right after.
  SysFreeString(text);
  ASSERT_EQ(control->get_Version(&text), S_OK);
  EXPECT_EQ(bstr_view(text), u"3.3.0");
  SysFreeString(text);
  ASSERT_EQ(control->get_CaptureTimeout(&n), S_OK);
  EXPECT_EQ(n, 30000);
}

TEST(SigCtlSettings, ValuesOutOfRangeAreRefusedAndKeepTheSetting) {
  auto control = new_control();
  EXPECT_EQ(control->put_InkWidth(-1.0f), E_INVALIDARG);
  EXPECT_EQ(take_error().description, u"put_InkWidth: the width must be 0 to 100 millimetres");
  EXPECT_EQ(control->put_CaptureTimeout(-5), E_INVALIDARG);
  take_error();
  // The refused -5 must leave the default of 0 in place; a stored -5 would show here.
  LONG n = -1;
  ASSERT_EQ(control->get_CaptureTimeout(&n), S_OK);
  EXPECT_EQ(n, 0);
}

TEST(SigCtlSignature, ANewControlHoldsNoneAndAnAssignmentIsHeldUntilEmptied) {
  auto control = new_control();
  // A pointer that is neither null nor real proves that the getter wrote null itself; it must not
  // be dereferenced or released.
  ISigObj *held = reinterpret_cast<ISigObj *>(1);
  ASSERT_EQ(control->get_Signature(&held), S_OK);
  EXPECT_EQ(held, nullptr);

  auto signature = signature_module().create<ISigObj>(CLSID_SigObj);
  ASSERT_TRUE(signature);
  ASSERT_EQ(control->putref_Signature(signature.get()), S_OK);
  ASSERT_EQ(control->get_Signature(&held), S_OK);
  // The same pointer means the control holds the object itself and not a copy. get_Signature adds
  // a reference for the caller, so it is released below.
  EXPECT_EQ(held, signature.get());
  held->Release();

  EXPECT_EQ(control->putref_Signature(nullptr), S_OK);  // null empties it
  ASSERT_EQ(control->get_Signature(&held), S_OK);
  EXPECT_EQ(held, nullptr);

  // The slot is filled again so that ClearSignature has something to empty; otherwise the null
  // below would prove nothing.
  ASSERT_EQ(control->putref_Signature(signature.get()), S_OK);
  EXPECT_EQ(control->ClearSignature(), S_OK);
  ASSERT_EQ(control->get_Signature(&held), S_OK);
  EXPECT_EQ(held, nullptr);
}

// One setting written under set_name and read under get_name, which may differ in letter case.
// read_value is a LONGLONG so that handles, 32-bit numbers and booleans fit one comparison.
struct by_name_case {
  const char *what;
  const char16_t *set_name;
  VARIANT value;
  const char16_t *get_name;
  VARTYPE read_type;
  LONGLONG read_value;
};

class SigCtlByName : public ::testing::TestWithParam<by_name_case> {};

TEST_P(SigCtlByName, SetThenGetGivesTheSettingInItsOwnType) {
  const by_name_case &c = GetParam();
  auto control = new_control();
  VARIANT_BOOL done = VARIANT_FALSE;
  ASSERT_EQ(set(control.get(), c.set_name, c.value, &done), S_OK);
  EXPECT_EQ(done, VARIANT_TRUE);
  variant read;
  ASSERT_EQ(get(control.get(), c.get_name, read), S_OK);
  ASSERT_EQ(V_VT(read.get()), c.read_type);
  // Converting to VT_I8 lets one comparison serve VT_UI8, VT_I4 and VT_BOOL. For hWnd, 0x4200017
  // goes in as VT_I4, is read as VT_UI8 and is compared as VT_I8.
  variant as_number;
  ASSERT_EQ(VariantChangeType(as_number.get(), read.get(), 0, VT_I8), S_OK);
  EXPECT_EQ(V_I8(as_number.get()), c.read_value);
}

// The text in what becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores. Enabled is written as 0 because a new control starts enabled, so a write
// that does nothing would fail the case.
INSTANTIATE_TEST_SUITE_P(
    Names, SigCtlByName,
    ::testing::Values(by_name_case{"window_handle_is_VT_UI8", u"hWnd", long_value(0x4200017), u"hWnd", VT_UI8, 0x4200017},
                      by_name_case{"names_ignore_case", u"HWND", long_value(7), u"hwnd", VT_UI8, 7},
                      by_name_case{"a_control_property", u"InkColor", long_value(0xFF0000), u"inkcolor", VT_I4, 0xFF0000},
                      by_name_case{"the_capture_timeout", u"CaptureTimeout", long_value(5000), u"CaptureTimeout", VT_I4,
                                   5000},
                      by_name_case{"a_boolean_setting", u"Enabled", long_value(0), u"Enabled", VT_BOOL, 0}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(SigCtlByName, AWindowHandleNotBeingANumberIsRefused) {
  auto control = new_control();
  bstr text(u"not a handle");
  VARIANT value{};
  V_VT(&value) = VT_BSTR;
  // The VARIANT borrows the string; text stays its owner, so value must not be cleared.
  V_BSTR(&value) = text.get();
  // Starting from true shows that a refusal also writes the answer.
  VARIANT_BOOL done = VARIANT_TRUE;
  EXPECT_EQ(set(control.get(), u"hWnd", value, &done), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(done, VARIANT_FALSE);
  EXPECT_EQ(take_error().description, u"SetProperty: \"hWnd\" takes a window handle (VT_UI8)");
}

TEST(SigCtlByName, UnknownAndReadOnlyNamesAreRefusedWithTheirName) {
  auto control = new_control();
  variant read;
  EXPECT_EQ(get(control.get(), u"NoSuchSetting", read), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(take_error().description, u"GetProperty: no property \"NoSuchSetting\"");
  EXPECT_EQ(set(control.get(), u"Version", long_value(1)), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(take_error().description, u"SetProperty: the property \"Version\" cannot be written");
  EXPECT_EQ(V_VT(read.get()), VT_EMPTY);
}

TEST(SigCtlByName, TheWindowHandleThroughLateBinding) {
  auto control = signature_module().create<IDispatch>(CLSID_SigCtl);
  ASSERT_TRUE(control);
  OLECHAR name[] = u"hWnd";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  ASSERT_EQ(control->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  VARIANT value = long_value(99);
  // A property put passes its value as a named argument whose id is DISPID_PROPERTYPUT, so both
  // counts in put_params are 1.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS put_params{&value, &put, 1, 1};
  ASSERT_EQ(control->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put_params, nullptr, nullptr, nullptr), S_OK);
  DISPPARAMS none{};
  variant read;
  ASSERT_EQ(control->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, read.get(), nullptr, nullptr), S_OK);
  // The 99 given as VT_I4 comes back as VT_UI8, the same conversion as through SetProperty.
  EXPECT_EQ(V_VT(read.get()), VT_UI8);
  EXPECT_EQ(V_UI8(read.get()), 99u);
}

}  // namespace
