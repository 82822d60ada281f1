// Every operation the library calls stands at its position: called through
// the vtable slot of its position, on the interface the library fetches, it
// reaches the intended operation. Classes whose operations come later show
// it by the error object each operation sets, which names it; Hash and Key
// show it by the operation's effect.
#include <olectl.h>
#include <gtest/gtest.h>

#include "component_support.h"
#include "quillmere/com/signature.h"
#include "quillmere/com/wizard.h"
#include "positions.h"
#include "slot_call.h"

using namespace quillmere::components::testing;
using namespace QmSigCOMLib;
using namespace QmWizCOMLib;

namespace {

// Holds no state of its own. The position_case passed as parameter carries the module, class,
// interfaces, slot and call, so a further unimplemented operation needs a new row in
// library_positions() and no new test body.
class Position : public ::testing::TestWithParam<position_case> {};

// The stubs share one result code, so E_NOTIMPL alone would not tell a right slot from a wrong
// one. The description and GUID in the error object identify the operation that was really
// reached.
TEST_P(Position, ReachesTheIntendedOperation) {
  const position_case &c = GetParam();
  com_ptr<IUnknown> object;
  // The pointer is typed IUnknown, but it is requested by the fetched IID. The slot is counted in
  // that interface's vtable, so asking for IID_IUnknown here could hand the call a different or
  // shorter table.
  ASSERT_EQ(c.module().create_raw(*c.clsid, *c.fetched, object.put_void()), S_OK);
  EXPECT_EQ(c.call(object.get(), c.slot), E_NOTIMPL);
  const error_record error = take_error();
  ASSERT_TRUE(error.present);
  EXPECT_EQ(error.description, std::u16string(c.operation) + u" is not implemented yet");
  // The GUID expected is that of the declaring interface, which can be a base of the one fetched.
  EXPECT_EQ(error.guid, *c.declared);
}

// Empty while no class has operations still to come.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Position);
// GoogleTest accepts only letters, digits and underscores in a generated name and needs it to be
// unique. The AT macro meets this by joining interface, position and method with underscores.
INSTANTIATE_TEST_SUITE_P(LibraryCalls, Position, ::testing::ValuesIn(library_positions()),
                         [](const auto &info) { return std::string(info.param.label); });

// A plain TEST, so it gets no position_case and builds its own table. Reserved slots also answer
// E_NOTIMPL, but with a different message from operations still to come, and that message names
// the slot that was hit.
TEST(Position, ReservedSlotsAnswerENotImpl) {
  struct reserved {
    const component_module &(*module)();
    const CLSID *clsid;
    const IID *fetched;
    std::size_t slot;
    std::u16string operation;
  };
  // The first argument of slot_of counts the operations inherited before the declaring interface.
  // For ISigObj3 it is 23: 18 from ISigObj, then 5 from ISigObj2. IWizCtl is counted from 0
  // because nothing of its own precedes it.
  std::vector<reserved> slots = {
      {&signature_module, &CLSID_SigObj, &IID_ISigObj3, slot_of(23, 2), u"ISigObj3::Reserved2"},
      {&wizard_module, &CLSID_WizCtl, &IID_IWizCtl, slot_of(0, 18), u"IWizCtl::Reserved18"},
      {&wizard_module, &CLSID_WizCtl, &IID_IWizCtl, slot_of(0, 20), u"IWizCtl::Reserved20"},
  };
  // Adds 28 rows, positions 29 to 56 inclusive, the gap between SetSignature-side operations and
  // the about box at 57. The digits are ASCII, so widening them one by one gives the right UTF-16
  // name, such as ISigCtl::Reserved29 for n = 29.
  for (int n = 29; n <= 56; ++n) {
    const std::string digits = std::to_string(n);
    slots.push_back({&signature_module, &CLSID_SigCtl, &IID_ISigCtl2, slot_of(0, n),
                     u"ISigCtl::Reserved" + std::u16string(digits.begin(), digits.end())});
  }
  for (const reserved &r : slots) {
    com_ptr<IUnknown> object;
    ASSERT_EQ(r.module().create_raw(*r.clsid, *r.fetched, object.put_void()), S_OK);
    // Reserved29 lends only its parameterless signature to the call; r.slot decides which function
    // runs. That is why one member pointer serves the other SigCtl slots and even the ISigObj3 and
    // IWizCtl rows.
    EXPECT_EQ(call_slot<&ISigCtl::Reserved29>(object.get(), r.slot), E_NOTIMPL);
    EXPECT_EQ(take_error().description, r.operation + u" is a reserved slot");
  }
}

// Hash: 1 read the type, 2 set it, 3 read the digest, 4 add, 5 clear.
TEST(Position, HashOperationsByTheirEffect) {
  auto hash = signature_module().create<IHash>(CLSID_Hash);
  ASSERT_TRUE(hash);
  void *object = hash.get();

  // Each accessor is tested against its counterpart called by name: first the setter through its
  // slot with a named read, then a named write with the getter through its slot. Using slots on
  // both sides could let a swapped or shifted pair agree with itself.
  ASSERT_EQ(call_slot<&IHash::put_Type>(object, slot_of(0, 2), LONG(HashType_MD5)), S_OK);
  // Starts at -1 so that a getter that returns S_OK without writing cannot pass.
  LONG type = -1;
  ASSERT_EQ(hash->get_Type(&type), S_OK);
  EXPECT_EQ(type, HashType_MD5);

  ASSERT_EQ(hash->put_Type(HashType_SHA1), S_OK);
  type = -1;
  ASSERT_EQ(call_slot<&IHash::get_Type>(object, slot_of(0, 1), &type), S_OK);
  EXPECT_EQ(type, HashType_SHA1);

  // With HashType_None the digest is the added data itself, which makes the effect of Add
  // readable: "abc" becomes 61 62 63 followed by a terminating 00, hence 61626300.
  ASSERT_EQ(hash->put_Type(HashType_None), S_OK);
  variant value;
  set_text(value, u"abc");
  ASSERT_EQ(call_slot<&IHash::Add>(object, slot_of(0, 4), *value.get()), S_OK);
  bstr digest;
  ASSERT_EQ(call_slot<&IHash::get_Hash>(object, slot_of(0, 3), digest.put()), S_OK);
  EXPECT_EQ(to_hex(unpack(digest.get())), "61626300");

  // After Clear the digest is an empty string returned with S_OK, not an error.
  ASSERT_EQ(call_slot<&IHash::Clear>(object, slot_of(0, 5)), S_OK);
  ASSERT_EQ(hash->get_Hash(digest.put()), S_OK);
  EXPECT_EQ(SysStringLen(digest.get()), 0u);
}

// SigCtl: 24 read the signature, 25 assign it, 57 the about box, 58 set a
// named property, 59 read one.
TEST(Position, SigCtlOperationsByTheirEffect) {
  auto control = signature_module().create<ISigCtl2>(CLSID_SigCtl);
  auto signature = signature_module().create<ISigObj>(CLSID_SigObj);
  ASSERT_TRUE(control && signature);
  void *object = control.get();

  // Creation and use share one thread here, so no proxy stands between them and the pointer read
  // back can be compared directly with the one assigned.
  ASSERT_EQ(call_slot<&ISigCtl::putref_Signature>(object, slot_of(0, 25), signature.get()), S_OK);
  ISigObj *held = nullptr;
  ASSERT_EQ(control->get_Signature(&held), S_OK);
  EXPECT_EQ(held, signature.get());
  // get_Signature hands the caller a reference, so each successful read is paired with a Release.
  // Setting held to null afterwards keeps the second comparison from passing on the old pointer.
  held->Release();
  held = nullptr;
  ASSERT_EQ(call_slot<&ISigCtl::get_Signature>(object, slot_of(0, 24), &held), S_OK);
  EXPECT_EQ(held, signature.get());
  held->Release();

  bstr window(u"hWnd");
  VARIANT value{};
  V_VT(&value) = VT_UI8;
  V_UI8(&value) = 0x1234;
  VARIANT_BOOL done = VARIANT_FALSE;
  // Slot 58 writes 0x1234 and a named call reads it; then a named call writes 0x5678 and slot 59
  // reads it. The second value differs so that a leftover of the first cannot satisfy the last
  // check.
  ASSERT_EQ(call_slot<&ISigCtl::SetProperty>(object, slot_of(0, 58), window.get(), value, &done), S_OK);
  variant read;
  ASSERT_EQ(control->GetProperty(window.get(), read.get()), S_OK);
  EXPECT_EQ(V_UI8(read.get()), 0x1234u);
  V_UI8(&value) = 0x5678;
  ASSERT_EQ(control->SetProperty(window.get(), value, &done), S_OK);
  variant again;
  ASSERT_EQ(call_slot<&ISigCtl::GetProperty>(object, slot_of(0, 59), window.get(), again.get()), S_OK);
  EXPECT_EQ(V_UI8(again.get()), 0x5678u);

  unsetenv("DISPLAY");  // its debugger line, not a box waiting for a click
  EXPECT_EQ(call_slot<&ISigCtl::AboutBox>(object, slot_of(0, 57)), S_OK);
  EXPECT_FALSE(take_error().present);
}

// WizCtl: every operation the library calls, through its slot, shown by
// what it does: 11 the version, 13 the font, 14 inking, 15/16 the desktop
// display, 17/19 the size, 21/22 the zoom, 23/24 (dis)connecting, 10 the
// connection, 26 adding an object, 28 its state, 31 clicking it, 29 the
// sink, 30 displaying, 32/33 named properties, 25 resetting.
TEST(Position, WizCtlOperationsByTheirEffect) {
  auto control = wizard_module().create<IWizCtl>(CLSID_WizCtl);
  ASSERT_TRUE(control);
  void *object = control.get();

  bstr version;
  ASSERT_EQ(call_slot<&IWizCtl::get_Version>(object, slot_of(0, 11), version.put()), S_OK);
  EXPECT_EQ(bstr_view(version.get()), u"1.0.0");
  IDispatch *font = nullptr;
  ASSERT_EQ(call_slot<&IWizCtl::get_Font>(object, slot_of(0, 13), &font), S_OK);
  ASSERT_TRUE(font);
  com_ptr<IUnknown> as_font;
  // The property is typed IDispatch, so a query for IFont is what shows that the object is a font.
  // The query adds its own reference, held by as_font, and the Release below drops only the one
  // from get_Font.
  EXPECT_EQ(font->QueryInterface(IID_IFont, as_font.put_void()), S_OK);
  font->Release();
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(call_slot<&IWizCtl::get_InkingPad>(object, slot_of(0, 14), &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  ASSERT_EQ(call_slot<&IWizCtl::put_EnableWizardDisplay>(object, slot_of(0, 16), VARIANT_BOOL(VARIANT_TRUE)), S_OK);
  flag = VARIANT_FALSE;
  ASSERT_EQ(call_slot<&IWizCtl::get_EnableWizardDisplay>(object, slot_of(0, 15), &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  // 2.5 is exact in binary floating point, so comparing the value read back with plain equality is
  // sound.
  ASSERT_EQ(call_slot<&IWizCtl::put_Zoom>(object, slot_of(0, 22), FLOAT(2.5f)), S_OK);
  FLOAT zoom = 0;
  ASSERT_EQ(call_slot<&IWizCtl::get_Zoom>(object, slot_of(0, 21), &zoom), S_OK);
  EXPECT_EQ(zoom, 2.5f);

  // Connecting comes before the size reads, whose checks accept any side of 64 or more instead of
  // fixing one pad's dimensions.
  ASSERT_EQ(call_slot<&IWizCtl::PadConnect>(object, slot_of(0, 23), &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  flag = VARIANT_FALSE;
  ASSERT_EQ(call_slot<&IWizCtl::get_PadConnected>(object, slot_of(0, 10), &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  LONG side = 0;
  ASSERT_EQ(call_slot<&IWizCtl::get_PadWidth>(object, slot_of(0, 17), &side), S_OK);
  EXPECT_GE(side, 64);
  side = 0;
  ASSERT_EQ(call_slot<&IWizCtl::get_PadHeight>(object, slot_of(0, 19), &side), S_OK);
  EXPECT_GE(side, 64);

  VARIANT x{}, y{}, none{};  // a check box without a caption: no font work
  V_VT(&x) = VT_I4, V_I4(&x) = 10;
  V_VT(&y) = VT_I4, V_I4(&y) = 20;
  bstr id(u"tick");
  ASSERT_EQ(call_slot<&IWizCtl::AddObject>(object, slot_of(0, 26), LONG(2), id.get(), x, y, none, none), S_OK);
  // A single click turns the new check box from unchecked to checked, so state 1 shows both that
  // the click reached this id and that slot 28 reads its state.
  ASSERT_EQ(call_slot<&IWizCtl::FireClick>(object, slot_of(0, 31), id.get()), S_OK);
  variant state;
  ASSERT_EQ(call_slot<&IWizCtl::GetObjectState>(object, slot_of(0, 28), id.get(), state.get()), S_OK);
  EXPECT_EQ(V_VT(state.get()), VT_I4);
  EXPECT_EQ(V_I4(state.get()), 1) << "clicked once: checked";
  EXPECT_EQ(call_slot<&IWizCtl::SetEventHandler>(object, slot_of(0, 29), static_cast<IDispatch *>(nullptr)), S_OK);
  ASSERT_EQ(call_slot<&IWizCtl::Display>(object, slot_of(0, 30)), S_OK);

  bstr inking(u"InkingPad");
  VARIANT off{};
  V_VT(&off) = VT_BOOL, V_BOOL(&off) = VARIANT_FALSE;
  VARIANT_BOOL done = VARIANT_FALSE;
  // InkingPad read as true through slot 14 earlier, so writing false is a real change of the
  // setting.
  ASSERT_EQ(call_slot<&IWizCtl::SetProperty>(object, slot_of(0, 33), inking.get(), off, &done), S_OK);
  EXPECT_EQ(done, VARIANT_TRUE);
  variant read;
  ASSERT_EQ(call_slot<&IWizCtl::GetProperty>(object, slot_of(0, 32), inking.get(), read.get()), S_OK);
  EXPECT_EQ(V_BOOL(read.get()), VARIANT_FALSE);

  ASSERT_EQ(call_slot<&IWizCtl::Reset>(object, slot_of(0, 25)), S_OK);
  variant gone;
  // Uses the id that answered with state 1 before Reset, so the refusal comes from the removal and
  // not from a mistyped id.
  EXPECT_EQ(control->GetObjectState(id.get(), gone.get()), E_INVALIDARG) << "reset: the object is gone";
  // Takes any error object the refused lookup left on the thread, so that it cannot be mistaken
  // for the result of a later call.
  take_error();
  ASSERT_EQ(call_slot<&IWizCtl::PadDisconnect>(object, slot_of(0, 24)), S_OK);
  // flag still holds true from the read through slot 10, so false can only have been written by
  // this getter.
  ASSERT_EQ(control->get_PadConnected(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
}

// DynamicCapture: 1 capture, 2 set a named property, 3 read one.
TEST(Position, DynamicCapturePropertiesByTheirEffect) {
  auto capture = signature_module().create<IDynamicCapture2>(CLSID_DynamicCapture);
  ASSERT_TRUE(capture);
  void *object = capture.get();
  bstr name(u"Timeout");
  VARIANT value{};
  V_VT(&value) = VT_I4;
  V_I4(&value) = 2500;
  VARIANT_BOOL done = VARIANT_FALSE;
  // The named property and the Timeout getter share one setting: 2500 written by name through slot
  // 2 must appear in get_Timeout, and again through slot 3.
  ASSERT_EQ(call_slot<&IDynamicCapture::SetProperty>(object, slot_of(0, 2), name.get(), value, &done), S_OK);
  LONG timeout = 0;
  ASSERT_EQ(capture->get_Timeout(&timeout), S_OK);
  EXPECT_EQ(timeout, 2500);
  variant read;
  ASSERT_EQ(call_slot<&IDynamicCapture::GetProperty>(object, slot_of(0, 3), name.get(), read.get()), S_OK);
  EXPECT_EQ(V_I4(read.get()), 2500);

  auto control = signature_module().create<ISigCtl>(CLSID_SigCtl);
  ASSERT_TRUE(control);
  VARIANT none{};
  LONG status = -1;
  // Capture reports two things: the HRESULT says that the call itself worked, and status says how
  // the capture ended. Without a pad the call still returns S_OK.
  ASSERT_EQ(call_slot<&IDynamicCapture::Capture>(object, slot_of(0, 1), control.get(), none, none, none, none, &status),
            S_OK);
  EXPECT_EQ(status, 100);  // no pen input: no pad
}

// eSeal: each numeric setting written through its slot reads back through
// the slot of its getter, unchanged whatever its value.
TEST(Position, ESealSettingsByTheirEffect) {
  auto seal = signature_module().create<IeSeal2>(CLSID_eSeal);
  ASSERT_TRUE(seal);
  void *object = seal.get();
  // Covers both ends of the 32-bit range. The minimum is written as -2147483647 - 1 because
  // 2147483648 does not fit a 32-bit literal before the minus sign applies.
  for (LONG value : {LONG(-2147483647 - 1), LONG(-1), LONG(7), LONG(2147483647)}) {
    LONG read = 0;
    ASSERT_EQ(call_slot<&IeSeal::put_HAlign>(object, slot_of(0, 4), value), S_OK);
    ASSERT_EQ(call_slot<&IeSeal::get_HAlign>(object, slot_of(0, 3), &read), S_OK);
    EXPECT_EQ(read, value);
    // Flipping the lowest bit gives VAlign a value other than HAlign's, for example 6 beside 7, so
    // a slot that reached the other alignment would be noticed.
    ASSERT_EQ(call_slot<&IeSeal::put_VAlign>(object, slot_of(0, 6), LONG(value ^ 1)), S_OK);
    ASSERT_EQ(call_slot<&IeSeal::get_VAlign>(object, slot_of(0, 5), &read), S_OK);
    EXPECT_EQ(read, value ^ 1);
  }
  for (SHORT value : {SHORT(-32768), SHORT(-1), SHORT(250), SHORT(32767)}) {
    SHORT read = 0;
    ASSERT_EQ(call_slot<&IeSeal::put_HScale>(object, slot_of(0, 8), value), S_OK);
    ASSERT_EQ(call_slot<&IeSeal::get_HScale>(object, slot_of(0, 7), &read), S_OK);
    EXPECT_EQ(read, value);
    // The three settings get distinct values in each round: 250 gives HScale 250, VScale 248 (250
    // ^ 2) and Transparency 254 (250 ^ 4). The XOR is computed as int, so the cast brings the
    // result back to SHORT.
    ASSERT_EQ(call_slot<&IeSeal::put_VScale>(object, slot_of(0, 10), SHORT(value ^ 2)), S_OK);
    ASSERT_EQ(call_slot<&IeSeal::get_VScale>(object, slot_of(0, 9), &read), S_OK);
    EXPECT_EQ(read, SHORT(value ^ 2));
    ASSERT_EQ(call_slot<&IeSeal::put_Transparency>(object, slot_of(0, 12), SHORT(value ^ 4)), S_OK);
    ASSERT_EQ(call_slot<&IeSeal::get_Transparency>(object, slot_of(0, 11), &read), S_OK);
    EXPECT_EQ(read, SHORT(value ^ 4));
  }
  VARIANT_BOOL cache = VARIANT_FALSE;
  ASSERT_EQ(call_slot<&IeSeal::put_CacheImage>(object, slot_of(0, 14), VARIANT_BOOL(VARIANT_TRUE)), S_OK);
  ASSERT_EQ(call_slot<&IeSeal::get_CacheImage>(object, slot_of(0, 13), &cache), S_OK);
  EXPECT_EQ(cache, VARIANT_TRUE);

  bstr text(u"file:///seal.png");
  ASSERT_EQ(call_slot<&IeSeal::put_URL>(object, slot_of(0, 2), text.get()), S_OK);
  bstr read_url;
  ASSERT_EQ(call_slot<&IeSeal::get_URL>(object, slot_of(0, 1), read_url.put()), S_OK);
  EXPECT_EQ(bstr_view(read_url.get()), u"file:///seal.png");
  bstr name(u"Seal");
  ASSERT_EQ(call_slot<&IeSeal::put_Name>(object, slot_of(0, 18), name.get()), S_OK);
  bstr read_name;
  ASSERT_EQ(call_slot<&IeSeal::get_Name>(object, slot_of(0, 17), read_name.put()), S_OK);
  EXPECT_EQ(bstr_view(read_name.get()), u"Seal");
  bstr id;
  ASSERT_EQ(call_slot<&IeSeal::get_Id>(object, slot_of(0, 19), id.put()), S_OK);
  EXPECT_EQ(SysStringLen(id.get()), 38u);

  bstr property(u"HScale");
  VARIANT value{};
  V_VT(&value) = VT_I2;
  V_I2(&value) = 42;
  VARIANT_BOOL done = VARIANT_FALSE;
  // The loop left HScale at 32767, so reading 42 shows that the write by name took effect. The
  // value is passed as VT_I2, matching the SHORT of the typed accessors.
  ASSERT_EQ(call_slot<&IeSeal::SetProperty>(object, slot_of(0, 21), property.get(), value, &done), S_OK);
  variant read;
  ASSERT_EQ(call_slot<&IeSeal::GetProperty>(object, slot_of(0, 22), property.get(), read.get()), S_OK);
  EXPECT_EQ(V_I2(read.get()), 42);
}

// SigObj: its data, text, facts and ink through their slots (the first
// extension's after the base's 18).
TEST(Position, SigObjOperationsByTheirEffect) {
  // Both objects are fetched as ISigObj3, whose vtable holds the base operations first and the
  // extension's after them, so one pointer serves slot_of(0, n) and slot_of(18, n).
  auto signature = signature_module().create<ISigObj3>(CLSID_SigObj);
  auto copy = signature_module().create<ISigObj3>(CLSID_SigObj);
  ASSERT_TRUE(signature && copy);
  void *object = signature.get();
  bstr ink(u"<ink><trace>0 0, 30 40</trace></ink>");
  // The trace has two points, (0, 0) and (30, 40). Their extent gives the width 30 and height 40
  // checked below, and their number gives the 2 read from AdditionalData.
  ASSERT_EQ(call_slot<&ISigObj::put_Ink>(object, slot_of(0, 13), ink.get()), S_OK);
  VARIANT_BOOL captured = VARIANT_FALSE;
  ASSERT_EQ(call_slot<&ISigObj::get_IsCaptured>(object, slot_of(0, 5), &captured), S_OK);
  EXPECT_EQ(captured, VARIANT_TRUE);
  LONG width = 0, height = 0;
  ASSERT_EQ(call_slot<&ISigObj::get_Width>(object, slot_of(0, 6), &width), S_OK);
  ASSERT_EQ(call_slot<&ISigObj::get_Height>(object, slot_of(0, 7), &height), S_OK);
  EXPECT_EQ(width, 30);
  EXPECT_EQ(height, 40);
  variant facts;
  ASSERT_EQ(call_slot<&ISigObj::get_AdditionalData>(object, slot_of(0, 11), LONG(3), facts.get()), S_OK);
  EXPECT_EQ(V_I4(facts.get()), 2);  // points
  // Starts at 1 because the expected answer is 0; a getter that wrote nothing would otherwise
  // pass.
  DATE when = 1;
  ASSERT_EQ(call_slot<&ISigObj::get_When>(object, slot_of(0, 10), LONG(0), &when), S_OK);
  EXPECT_EQ(when, 0.0);  // no capture time
  bstr who, why, inkml;
  ASSERT_EQ(call_slot<&ISigObj::get_Who>(object, slot_of(0, 8), who.put()), S_OK);
  ASSERT_EQ(call_slot<&ISigObj::get_Why>(object, slot_of(0, 9), why.put()), S_OK);
  // The lengths are unsigned, so a sum of 0 means that both are empty. SysStringLen also gives 0
  // for a null BSTR, so either form of an empty answer is accepted.
  EXPECT_EQ(SysStringLen(who.get()) + SysStringLen(why.get()), 0u);
  ASSERT_EQ(call_slot<&ISigObj::get_Ink>(object, slot_of(0, 12), inkml.put()), S_OK);
  EXPECT_NE(bstr_view(inkml.get()).find(u"<trace"), std::u16string::npos);

  bstr key(u"Document"), value(u"Contract 7");
  ASSERT_EQ(call_slot<&ISigObj2::put_ExtraData>(object, slot_of(18, 3), key.get(), value.get()), S_OK);
  bstr read;
  ASSERT_EQ(call_slot<&ISigObj2::get_ExtraData>(object, slot_of(18, 2), key.get(), read.put()), S_OK);
  EXPECT_EQ(bstr_view(read.get()), u"Contract 7");

  variant data;
  ASSERT_EQ(call_slot<&ISigObj::get_SigData>(object, slot_of(0, 1), data.get()), S_OK);
  // Sends the state round in a circle: data from signature into copy, then text from copy back
  // into signature. The extra data was never set on copy directly, so finding "Contract 7" there
  // proves that the binary form carries it.
  ASSERT_EQ(call_slot<&ISigObj::put_SigData>(copy.get(), slot_of(0, 2), *data.get()), S_OK);
  bstr text;
  ASSERT_EQ(call_slot<&ISigObj::get_SigText>(copy.get(), slot_of(0, 4), text.put()), S_OK);
  ASSERT_EQ(call_slot<&ISigObj::put_SigText>(object, slot_of(0, 3), text.get()), S_OK);
  ASSERT_EQ(copy->get_ExtraData(key.get(), read.put()), S_OK);
  EXPECT_EQ(bstr_view(read.get()), u"Contract 7");

  bstr name(u"Width");
  variant by_name;
  ASSERT_EQ(call_slot<&ISigObj2::GetProperty>(object, slot_of(18, 5), name.get(), by_name.get()), S_OK);
  EXPECT_EQ(V_I4(by_name.get()), 30);
  VARIANT_BOOL done = VARIANT_TRUE;
  // Width can be read by name but not written. The value offered is the one just read, so the
  // refusal concerns the property and not an unsuitable value.
  EXPECT_EQ(call_slot<&ISigObj2::SetProperty>(object, slot_of(18, 4), name.get(), *by_name.get(), &done),
            DISP_E_MEMBERNOTFOUND);
  take_error();

  ASSERT_EQ(call_slot<&ISigObj::Clear>(object, slot_of(0, 14)), S_OK);
  ASSERT_EQ(signature->get_IsCaptured(&captured), S_OK);
  EXPECT_EQ(captured, VARIANT_FALSE);
}

// Key: 1 read the type, 2 set the key (type, optional material).
TEST(Position, KeyOperationsByTheirEffect) {
  auto key = signature_module().create<IKey>(CLSID_Key);
  ASSERT_TRUE(key);
  void *object = key.get();
  // Automation's convention for an optional argument left out is VT_ERROR holding
  // DISP_E_PARAMNOTFOUND; an empty VARIANT would be a different argument.
  VARIANT omitted{};
  V_VT(&omitted) = VT_ERROR;
  V_ERROR(&omitted) = DISP_E_PARAMNOTFOUND;

  ASSERT_EQ(call_slot<&IKey::Set>(object, slot_of(0, 2), LONG(KeyType_SHA256), omitted), S_OK);
  LONG type = -1;
  ASSERT_EQ(key->get_Type(&type), S_OK);
  EXPECT_EQ(type, KeyType_SHA256);

  // Switches to a second type so that the read through slot 1 cannot succeed on the SHA256 setting
  // made above.
  ASSERT_EQ(key->Set(KeyType_SHA512, omitted), S_OK);
  type = -1;
  ASSERT_EQ(call_slot<&IKey::get_Type>(object, slot_of(0, 1), &type), S_OK);
  EXPECT_EQ(type, KeyType_SHA512);
}

}  // namespace
