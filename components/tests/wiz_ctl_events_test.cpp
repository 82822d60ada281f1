// Pad events: FireClick delivered to the sink synchronously on the
// apartment thread with (control, id, value) while "_InEventHandler" reads
// true, a sink that detaches itself or resets the screen from inside, the
// wizard event reset by Display and Reset, and keypad input into the
// focused input field.
#include <gtest/gtest.h>

#include <string>

#include "quillmere/com/wizard.h"
#include "wiz_ctl_testing.h"

using namespace quillmere::components::testing;
using namespace QmWizCOMLib;

namespace {

// Each test builds a small screen, clicks or types into it, and compares what the pad returned
// with what the spy sink recorded. Most do their pad calls in a lambda given to run, which hands
// back the lambda's HRESULT, and read the sink's events on the test thread afterwards. No test
// waits for an event, because delivery ends before the call that caused it returns. The sink's
// hook, where one is set, calls back into the pad during delivery. That checks the pad's behaviour
// when its sink or its objects disappear in the middle of a click.
HRESULT click(IWizCtl *pad, const char16_t *id) {
  bstr i(id);
  return pad->FireClick(i.get());
}

TEST(WizCtlEvents, AClickIsDeliveredBeforeFireClickReturnsInsideTheHandler) {
  pad_in_apartment rig;
  // The lambdas returning an HRESULT use EXPECT, not ASSERT: a failed ASSERT expands to a bare
  // return, which does not compile in a function with a result.
  ASSERT_EQ(rig.run([](IWizCtl *pad) {
    EXPECT_EQ(add_object(pad, 1, u"next", 10, 10, text(u"Next").get()), S_OK);
    EXPECT_EQ(add_object(pad, 2, u"agree", 10, 80, text(u"I agree").get()), S_OK);
    EXPECT_EQ(click(pad, u"next"), S_OK);
    EXPECT_EQ(click(pad, u"agree"), S_OK);
    EXPECT_EQ(click(pad, u"agree"), S_OK);
    // Read after three clicks, so a flag left set by any of them would show here. The sink's own
    // reading, taken during delivery, is checked as in_handler below.
    variant outside;
    EXPECT_EQ(get_property(pad, u"_InEventHandler", outside), S_OK);
    EXPECT_EQ(V_VT(outside.get()), VT_BOOL);
    EXPECT_EQ(V_BOOL(outside.get()), VARIANT_FALSE);
    return S_OK;
  }), S_OK);
  const auto events = rig.sink().events();  // no wait: every event came before its FireClick returned
  // ASSERT, because the lines below index the vector and must not run on a shorter one.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].id, std::u16string(u"next"));
  EXPECT_EQ(events[0].type, VT_EMPTY);
  EXPECT_EQ(events[1].id, std::u16string(u"agree"));
  EXPECT_EQ(events[1].type, VT_I4);
  // The box starts unchecked, so the first click on "agree" gives 1 and the second gives 0. A
  // button has no state, which is why its event carries VT_EMPTY.
  EXPECT_EQ(events[1].number, 1) << "checked";
  EXPECT_EQ(events[2].number, 0) << "and unchecked";
  for (const seen_event &e : events) {
    EXPECT_TRUE(e.in_handler);
    EXPECT_TRUE(e.control_given);
  }
}

TEST(WizCtlEvents, ClicksWorkThroughAProxyWithoutADisplay) {
  // Declared first so that it is destroyed last: the proxy is released and the apartment thread
  // object is gone before COM is uninitialized on this thread. Only a successful CoInitializeEx,
  // S_FALSE included, may be balanced by CoUninitialize.
  struct multithreaded {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ~multithreaded() {
      if (SUCCEEDED(hr)) CoUninitialize();
    }
  } com;
  apartment_thread sta;
  auto sink = make_fake<spy_sink>();
  com_ptr<IWizCtl> proxy;
  // The pad is made and given its sink inside the apartment, and only the requested interface
  // leaves it. QueryInterface adds the reference that keeps the pad alive once the local com_ptr
  // goes.
  ASSERT_EQ(sta.create([&](REFIID iid, void **out) {
    com_ptr<IWizCtl> pad;
    HRESULT hr = wizard_module().create_raw(CLSID_WizCtl, IID_IWizCtl, pad.put_void());
    if (SUCCEEDED(hr)) hr = pad->SetEventHandler(sink.get());  // the sink lives in the apartment
    return SUCCEEDED(hr) ? pad->QueryInterface(iid, out) : hr;
  }, IID_IWizCtl, proxy.put_void()), S_OK);
  ASSERT_EQ(add_object(proxy.get(), 1, u"ok", 0, 0, text(u"OK").get()), S_OK);
  // FireClick finds its object by id, not by position, so the screen need not have been displayed.
  ASSERT_EQ(click(proxy.get(), u"ok"), S_OK);
  // Read at once, without waiting: the call through the proxy must also return only after the sink
  // has been called.
  ASSERT_EQ(sink->events().size(), 1u);
  EXPECT_EQ(sink->events()[0].id, std::u16string(u"ok"));
  EXPECT_TRUE(sink->events()[0].in_handler);
}

// One refused click. The field what becomes part of the test's name, so it may hold only letters,
// digits and underscores and must differ between cases.
struct click_refusal {
  const char *what;
  const char16_t *id;
  const char16_t *description;
};
class FireClickRefusals : public ::testing::TestWithParam<click_refusal> {};

// Both objects exist in every case, so the id alone decides the outcome: "gone" matches nothing,
// while "title" and "sig" are found but are of types that take no click.
TEST_P(FireClickRefusals, NameTheObject) {
  const click_refusal &c = GetParam();
  pad_in_apartment rig;
  ASSERT_EQ(rig.run([&](IWizCtl *pad) {
    EXPECT_EQ(add_object(pad, 3, u"title", 0, 0, text(u"Title").get()), S_OK);
    EXPECT_EQ(add_object(pad, 5, u"sig", 0, 100, nothing()), S_OK);
    EXPECT_EQ(click(pad, c.id), E_INVALIDARG);
    EXPECT_EQ(take_error().description, c.description);
    return S_OK;
  }), S_OK);
  // A refused click must fail before the sink is called, not after.
  EXPECT_TRUE(rig.sink().events().empty());
}
INSTANTIATE_TEST_SUITE_P(
    WizCtlEvents, FireClickRefusals,
    ::testing::Values(click_refusal{"unknown", u"gone", u"FireClick: no object with id \"gone\""},
                      click_refusal{"text", u"title", u"FireClick: object \"title\" cannot be clicked"},
                      click_refusal{"signature_box", u"sig", u"FireClick: object \"sig\" cannot be clicked"}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(WizCtlEvents, ASinkMayDetachItselfOrResetTheScreenFromInside) {
  pad_in_apartment rig;
  // The hook is set before run, so it is in place for the first click, and it removes the very
  // sink that is being called.
  rig.sink().during = [](IWizCtl *pad) { EXPECT_EQ(pad->SetEventHandler(nullptr), S_OK); };
  ASSERT_EQ(rig.run([](IWizCtl *pad) {
    EXPECT_EQ(add_object(pad, 1, u"a", 0, 0, nothing()), S_OK);
    // The click that detaches the sink still succeeds. The next one also returns S_OK, since a
    // missing sink is no error, but it adds no event, so the count stays at 1.
    EXPECT_EQ(click(pad, u"a"), S_OK);
    EXPECT_EQ(click(pad, u"a"), S_OK) << "dropped: no sink";
    return S_OK;
  }), S_OK);
  EXPECT_EQ(rig.sink().events().size(), 1u);

  // A second rig, because the first one's pad has lost its sink and its hook does something else.
  pad_in_apartment resetting;
  resetting.sink().during = [](IWizCtl *pad) { EXPECT_EQ(pad->Reset(), S_OK); };
  ASSERT_EQ(resetting.run([](IWizCtl *pad) {
    EXPECT_EQ(add_object(pad, 1, u"a", 0, 0, nothing()), S_OK);
    EXPECT_EQ(click(pad, u"a"), S_OK);
    // Here the second click fails, unlike above: Reset removed object "a" itself, not just the
    // listener, so the id is unknown.
    EXPECT_EQ(click(pad, u"a"), E_INVALIDARG) << "the screen was reset inside the event";
    take_error();
    return S_OK;
  }), S_OK);
  EXPECT_EQ(resetting.sink().events().size(), 1u);
}

TEST(WizCtlEvents, TheWizardEventIsResetAtDisplayAndReset) {
  pad_in_apartment rig;
  ASSERT_EQ(rig.run([](IWizCtl *pad) {
    variant handle;
    EXPECT_EQ(get_property(pad, u"_EventHandle", handle), S_OK);
    EXPECT_EQ(V_VT(handle.get()), VT_UI8);
    // The handle travels as a 64-bit integer and is usable as it stands because the pad runs in
    // the same process. The test borrows it and does not close it, since the pad goes on using the
    // same event.
    const HANDLE event = reinterpret_cast<HANDLE>(V_UI8(handle.get()));
    EXPECT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Signalled first, so that the timeout expected after Display can only come from Display
    // resetting it.
    EXPECT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    // The second wait tells the two kinds of event apart: an auto-reset event would have been
    // cleared by the first successful wait, and this one would time out.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "manual reset";
    EXPECT_EQ(pad->Display(), S_OK);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "a new screen resets it";
    // Signalled again, because Display has just cleared it and the check after Reset would
    // otherwise pass without Reset doing anything.
    EXPECT_TRUE(SetEvent(event));
    EXPECT_EQ(pad->Reset(), S_OK);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "so does Reset";
    variant again;
    EXPECT_EQ(get_property(pad, u"_EventHandle", again), S_OK);
    EXPECT_EQ(V_UI8(again.get()), V_UI8(handle.get())) << "the same event for the control's life";
    return S_OK;
  }), S_OK);
}

// This pad is made without the rig and never gets a sink. The click must still succeed, so a
// caller may use a pad without listening to it.
TEST(WizCtlEvents, NoSinkDropsTheEvent) {
  auto pad = wizard_module().create<IWizCtl>(CLSID_WizCtl);
  ASSERT_TRUE(pad);
  ASSERT_EQ(add_object(pad.get(), 1, u"ok", 0, 0, nothing()), S_OK);
  EXPECT_EQ(click(pad.get(), u"ok"), S_OK);
}

TEST(WizCtlKeypad, TypesIntoTheFocusedFieldWithinItsMaxLength) {
  pad_in_apartment rig;
  // The first field takes 3 characters. The second is left at the fake's default, which the three
  // letters typed into it do not reach.
  auto first = make_fake<fake_input>(3);
  auto second = make_fake<fake_input>();
  ASSERT_EQ(rig.run([&](IWizCtl *pad) {
    EXPECT_EQ(add_object(pad, 4, u"pin", 10, 10, dispatch_value(first.get())), S_OK);
    EXPECT_EQ(add_object(pad, 4, u"name", 10, 60, dispatch_value(second.get())), S_OK);
    // Five keys meet a limit of 3, so the count stops at 3, and the backspace then brings it to 2.
    text_arg keys = text(u"12345");
    EXPECT_EQ(set_property(pad, u"KeypadInput", keys.get()), S_OK) << "no focus yet: the first field";
    text_arg back = text(u"\b");
    EXPECT_EQ(set_property(pad, u"KeypadInput", back.get()), S_OK);
    EXPECT_EQ(click(pad, u"name"), S_OK) << "an input field takes the focus, no event";
    text_arg name = text(u"Ann");
    EXPECT_EQ(set_property(pad, u"KeypadInput", name.get()), S_OK);
    bstr pin(u"pin"), nm(u"name");
    variant state;
    // An input field's state is the number of characters it holds as VT_I4, not the text, which
    // stays with the input object.
    EXPECT_EQ(pad->GetObjectState(pin.get(), state.get()), S_OK);
    EXPECT_EQ(V_I4(state.get()), 2);
    variant other;
    EXPECT_EQ(pad->GetObjectState(nm.get(), other.get()), S_OK);
    EXPECT_EQ(V_I4(other.get()), 3);
    return S_OK;
  }), S_OK);
  const auto events = rig.sink().events();
  // Two writes to "pin" and one to "name" make three. The click that moved the focus would be a
  // fourth if it raised an event.
  ASSERT_EQ(events.size(), 3u) << "one event per SetProperty";
  EXPECT_EQ(events[0].id, std::u16string(u"pin"));
  EXPECT_EQ(events[0].number, 3) << "characters past MaxLength are refused";
  EXPECT_EQ(events[1].number, 2) << "a backspace deletes one";
  EXPECT_EQ(events[2].id, std::u16string(u"name"));
  EXPECT_EQ(events[2].number, 3);
  // The fake logs each call as it came, so "12345" arrives whole although the pad counts only 3.
  // The limit is therefore applied twice, by the pad for its count and by the input object for its
  // text, and the two must agree.
  EXPECT_EQ(first->typed(), (std::vector<std::u16string>{u"12345", u"\b"})) << "the input object gets every key";
  EXPECT_EQ(second->typed(), (std::vector<std::u16string>{u"Ann"}));
}

TEST(WizCtlKeypad, TheRealInputObjectGetsTheTextWithinItsLimit) {
  pad_in_apartment rig;
  ASSERT_EQ(rig.run([](IWizCtl *pad) {
    auto input = wizard_module().create<IInputObj>(CLSID_InputObj);
    EXPECT_TRUE(input);
    // EXPECT_TRUE does not stop the lambda, so this return keeps the null pointer from being used,
    // and E_FAIL makes the ASSERT around run end the test.
    if (!input) return E_FAIL;
    EXPECT_EQ(input->put_MaxLength(4), S_OK);
    EXPECT_EQ(add_object(pad, 4, u"pin", 10, 10, dispatch_value(input.get())), S_OK);
    // With a limit of 4, "123456" leaves "1234", and the backspace leaves "123". The events
    // therefore carry 4 and then 3.
    text_arg keys = text(u"123456");
    EXPECT_EQ(set_property(pad, u"KeypadInput", keys.get()), S_OK);
    text_arg back = text(u"\b");
    EXPECT_EQ(set_property(pad, u"KeypadInput", back.get()), S_OK);
    bstr typed;
    EXPECT_EQ(input->get_Text(typed.put()), S_OK);
    EXPECT_EQ(bstr_view(typed.get()), u"123");
    bstr pin(u"pin");
    variant state;
    EXPECT_EQ(pad->GetObjectState(pin.get(), state.get()), S_OK);
    EXPECT_EQ(V_I4(state.get()), 3) << "the pad's count and the object's text agree";
    return S_OK;
  }), S_OK);
  const auto events = rig.sink().events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].number, 4);
  EXPECT_EQ(events[1].number, 3);
}

TEST(WizCtlKeypad, NoInputFieldNoTyping) {
  pad_in_apartment rig;
  ASSERT_EQ(rig.run([](IWizCtl *pad) {
    EXPECT_EQ(add_object(pad, 1, u"ok", 0, 0, nothing()), S_OK);
    text_arg keys = text(u"1");
    // The screen holds only a button, so nothing can take the focus. The text itself is valid, and
    // the refusal is E_FAIL rather than E_INVALIDARG.
    EXPECT_EQ(set_property(pad, u"KeypadInput", keys.get()), E_FAIL);
    EXPECT_EQ(take_error().description, u"KeypadInput: no input field on the screen");
    return S_OK;
  }), S_OK);
  EXPECT_TRUE(rig.sink().events().empty());
}

}  // namespace
