// The dynamic capture's settings: its timeout, and its pen input (the InkML
// a capture takes its strokes from), by operation and by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "component_support.h"
#include "quillmere/com/signature.h"

using namespace quillmere::components::testing;
using namespace QmSigCOMLib;

namespace {

// One trace of two points, enough ink for the sealing test below to end with status 0. The same
// text serves the round trip, which compares it character for character.
constexpr char16_t ink_sample[] = u"<ink xmlns=\"http://www.w3.org/2003/InkML\"><trace>10 10, 20 20</trace></ink>";

// Goes through SetProperty and checks on each call that the done flag agrees with the HRESULT, so
// a test need compare just the returned code. The value stays the caller's.
HRESULT set(IDynamicCapture *capture, const char16_t *name, const VARIANT &value) {
  bstr n(name);
  VARIANT_BOOL done = VARIANT_FALSE;
  const HRESULT hr = capture->SetProperty(n.get(), value, &done);
  EXPECT_EQ(done, SUCCEEDED(hr) ? VARIANT_TRUE : VARIANT_FALSE);
  return hr;
}

// Each test passes a variant that has not been filled yet, so a type read back can't be left over
// from an earlier read.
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
  // The refused call also leaves an error record on the thread. take_error picks it up and removes
  // it, so it must come right after the call it belongs to.
  EXPECT_EQ(capture->put_Timeout(-1), E_INVALIDARG);
  EXPECT_EQ(take_error().description, u"put_Timeout: the timeout must be 0 (none) or more milliseconds");

  // A plain VARIANT has no destructor, so it merely borrows the string and text still frees it.
  // Calling VariantClear on value would free the string twice.
  VARIANT value{};
  V_VT(&value) = VT_BSTR;
  bstr text(u"1500");  // coerced to the property's type
  V_BSTR(&value) = text.get();
  ASSERT_EQ(set(capture.get(), u"timeout", value), S_OK);
  variant read;
  ASSERT_EQ(get(capture.get(), u"Timeout", read), S_OK);
  // The type is asserted before V_I4 is read, because the VARIANT is a union and the number means
  // something for VT_I4 alone.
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
  // Written as PenInput and read as peninput: the lookup of names ignores case.
  ASSERT_EQ(get(capture.get(), u"peninput", again), S_OK);
  ASSERT_EQ(V_VT(again.get()), VT_BSTR);
  EXPECT_EQ(bstr_view(V_BSTR(again.get())), ink_sample);

  // VT_NULL removes the text. Reading it back then gives VT_EMPTY, the same as before the first
  // set, and not the VT_NULL that was passed in.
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
  // The message quotes the name as the caller spelled it.
  EXPECT_EQ(take_error().description, u"GetProperty: no property \"Colour\"");
}

}  // namespace

namespace {

// A capture object and the control it signs into. Pen input has to be set before run, and
// signature then reads the result from the control.
struct capture_rig {
  com_ptr<IDynamicCapture2> capture = signature_module().create<IDynamicCapture2>(CLSID_DynamicCapture);
  com_ptr<ISigCtl2> control = signature_module().create<ISigCtl2>(CLSID_SigCtl);

  // A failed ASSERT in here returns from this helper alone. The test goes on, with the failure
  // recorded.
  void pen_input(const char16_t *inkml) {
    bstr ink(inkml);
    VARIANT value{};
    V_VT(&value) = VT_BSTR;
    V_BSTR(&value) = ink.get();
    ASSERT_EQ(set(capture.get(), u"PenInput", value), S_OK);
  }
  // A null hash or key is passed as VT_EMPTY, which stands for leaving it out. The four variants
  // borrow their strings and objects without adding references, so none of them is cleared.
  HRESULT run(LONG &status, IDispatch *hash = nullptr, IDispatch *key = nullptr) {
    bstr who(u"A. Signer"), why(u"I agree");
    VARIANT w{}, y{}, h{}, k{};
    V_VT(&w) = VT_BSTR;
    V_BSTR(&w) = who.get();
    V_VT(&y) = VT_BSTR;
    V_BSTR(&y) = why.get();
    V_VT(&h) = hash ? VT_DISPATCH : VT_EMPTY;
    V_DISPATCH(&h) = hash;
    V_VT(&k) = key ? VT_DISPATCH : VT_EMPTY;
    V_DISPATCH(&k) = key;
    return capture->Capture(control.get(), w, y, h, k, &status);
  }
  // The getter must answer S_OK even when nothing was signed; a null pointer is how a test sees
  // that there is no signature.
  com_ptr<ISigObj> signature() {
    com_ptr<ISigObj> held;
    EXPECT_EQ(control->get_Signature(held.put()), S_OK);
    return held;
  }
};

// DISPLAY unset for a while: a capture without pen input opens no window.
class without_display {
 public:
  // The value is copied into a string before unsetenv, since the pointer from getenv need not
  // outlive a change to the environment.
  without_display() : had_(std::getenv("DISPLAY") != nullptr), saved_(had_ ? std::getenv("DISPLAY") : "") {
    unsetenv("DISPLAY");
  }
  // A copy would restore the variable a second time, at a moment of its own.
  without_display(const without_display &) = delete;
  without_display &operator=(const without_display &) = delete;
  ~without_display() {
    // If DISPLAY was not set before, it stays unset instead of coming back as an empty value.
    if (had_) setenv("DISPLAY", saved_.c_str(), 1);
  }

 private:
  // Must stay declared before saved_: members are initialised in this order, and saved_ reads
  // had_.
  bool had_;
  std::string saved_;
};

TEST(Capture, WithoutPenInputThereIsNoPadAndNoSignature) {
  without_display none;
  capture_rig rig;
  // Starts at a value no test here expects, so a status that was never written shows up.
  LONG status = -1;
  ASSERT_EQ(rig.run(status), S_OK);
  // Having no pad is an outcome and not an error: the call returns S_OK and the status carries the
  // 100.
  EXPECT_EQ(status, 100);
  EXPECT_FALSE(rig.signature());
}

TEST(Capture, PenInputWithoutPointsIsStatusTwoAndBadInkMLIsRefused) {
  capture_rig rig;
  rig.pen_input(u"<ink xmlns=\"http://www.w3.org/2003/InkML\"></ink>");
  LONG status = -1;
  ASSERT_EQ(rig.run(status), S_OK);
  EXPECT_EQ(status, 2);
  EXPECT_FALSE(rig.signature());
  rig.pen_input(u"<ink><trace>1 2, oops</trace></ink>");
  EXPECT_EQ(rig.run(status), E_INVALIDARG);
  // rfind with position 0 can match at the start alone, so this is a test for a prefix. The column
  // number after it is left open.
  EXPECT_EQ(take_error().description.rfind(u"Capture: the pen input is not InkML: line 1, column ", 0), 0u);
}

TEST(Capture, TheSignatureIsStoredBoundAndSealed) {
  capture_rig rig;
  rig.pen_input(ink_sample);
  auto hash = signature_module().create<IHash>(CLSID_Hash);
  auto key = signature_module().create<IKey>(CLSID_Key);
  ASSERT_TRUE(hash && key);
  variant document;
  set_text(document, u"the contract");
  ASSERT_EQ(hash->Add(*document.get()), S_OK);
  // VT_ERROR with DISP_E_PARAMNOTFOUND is how COM passes an optional argument that was left out.
  VARIANT random{};
  V_VT(&random) = VT_ERROR;
  V_ERROR(&random) = DISP_E_PARAMNOTFOUND;
  ASSERT_EQ(key->Set(KeyType_SHA256, random), S_OK);

  LONG status = -1;
  ASSERT_EQ(rig.run(status, hash.get(), key.get()), S_OK);
  EXPECT_EQ(status, 0);
  auto signature = rig.signature();
  ASSERT_TRUE(signature);
  bstr who;
  ASSERT_EQ(signature->get_Who(who.put()), S_OK);
  EXPECT_EQ(bstr_view(who.get()), u"A. Signer");
  // A DATE counts days from 30 December 1899, and day 45000 falls in March 2023. A time left at 0
  // would fail the check.
  DATE when = 0;
  ASSERT_EQ(signature->get_When(0, &when), S_OK);
  EXPECT_GT(when, 45000.0);  // after 2023

  LONG check = -1;
  ASSERT_EQ(signature->CheckSignedData(hash.get(), &check), S_OK);
  EXPECT_EQ(check, 0);
  // Adding text to the same hash object changes what it covers, so the check moves from 0 to 2.
  // The call itself still succeeds; the mismatch is told by the result alone.
  variant more;
  set_text(more, u" and more");
  ASSERT_EQ(hash->Add(*more.get()), S_OK);
  ASSERT_EQ(signature->CheckSignedData(hash.get(), &check), S_OK);
  EXPECT_EQ(check, 2);

  // The key used for the capture is needed again here to check the seal.
  VARIANT with_key{};
  V_VT(&with_key) = VT_DISPATCH;
  V_DISPATCH(&with_key) = key.get();
  ASSERT_EQ(signature->CheckIntegrity(with_key, &check), S_OK);
  EXPECT_EQ(check, 0);
}

}  // namespace
