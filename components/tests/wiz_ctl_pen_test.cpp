// Pen input replayed to a displayed screen, one stroke a timer tick on the
// apartment's thread: taps click what they land on, strokes that start in
// a signature box are its ink and events, and the box's data is a
// signature a SigObj reads and verifies against the Hash and the Key it
// was bound to and sealed with. Also the queue read back, its errors, and
// the gaps the time channel gives.
#include <gtest/gtest.h>

#include <string>

#include "quillmere/com/signature.h"
#include "quillmere/com/wizard.h"
#include "wiz_ctl_testing.h"

using namespace quillmere::components::testing;
using namespace QmWizCOMLib;
using namespace QmSigCOMLib;

namespace {

// Each test queues strokes as an InkML document through the "PenInput" property and lets Display
// start their replay. The strokes are played after run has returned, so tests that need their
// effect wait on the sink from the test thread before they look at events, object states or
// pixels. A stroke that raises no event needs another sign that it is done: an emptied queue, or
// the event of a later stroke. Tests of the queue itself never call Display, so that what they
// queued stays there to be read.
std::u16string inkml(std::u16string_view traces, std::u16string_view format = u"") {
  // The format goes ahead of the traces because it tells how their numbers are to be read. Left
  // empty, the traces are plain x y pairs.
  return u"<ink xmlns=\"http://www.w3.org/2003/InkML\">" + std::u16string(format) + std::u16string(traces) + u"</ink>";
}

// The temporary made by text lives until the end of the full expression, so the VARIANT taken from
// it stays valid throughout set_property.
HRESULT pen(IWizCtl *pad, std::u16string_view document) { return set_property(pad, u"PenInput", text(document).get()); }

TEST(WizCtlPen, TapsClickButtonsAndCheckBoxesOnceDisplayed) {
  pad_in_apartment rig;
  ASSERT_EQ(rig.run([](IWizCtl *pad) {
    EXPECT_EQ(add_object(pad, 1, u"next", 100, 100, text(u"Next").get()), S_OK);  // 120 x 48
    EXPECT_EQ(add_object(pad, 2, u"agree", 100, 200, text(u"Yes").get()), S_OK);
    // The button covers x 100 to 220 and y 100 to 148, so 150,120 is inside it, and a drift of a
    // pixel or two still counts as a tap. The point 105,210 lies just inside the check box placed
    // at 100,200.
    EXPECT_EQ(pen(pad, inkml(u"<trace>150 120, 152 121, 151 123</trace>"   // a tap on the button
                             u"<trace>105 210</trace>"                      // one on the check box
                             u"<trace>500 400, 600 420</trace>")),          // a stroke on nothing
              S_OK);
    return S_OK;
  }), S_OK);
  // The wait is kept to 100 ms because it is expected to run out, so the test spends that time on
  // every pass.
  EXPECT_FALSE(rig.sink().wait_for(1, 100)) << "nothing before Display";
  ASSERT_EQ(rig.run([](IWizCtl *pad) { return pad->Display(); }), S_OK);
  ASSERT_TRUE(rig.sink().wait_for(2));
  const auto events = rig.sink().events();
  EXPECT_EQ(events[0].id, std::u16string(u"next"));
  EXPECT_EQ(events[0].type, VT_EMPTY);
  EXPECT_EQ(events[1].id, std::u16string(u"agree"));
  EXPECT_EQ(events[1].number, 1);
  EXPECT_TRUE(events[0].in_handler && events[1].in_handler);
  // The third stroke only inks: wait until nothing is queued any more.
  ASSERT_EQ(rig.run([](IWizCtl *pad) {
    // This lambda occupies the apartment's thread, so the timer messages that replay the strokes
    // are dispatched here or not at all. The loop gives up after 500 rounds of 5 ms, about 2.5
    // seconds of sleep, and E_FAIL then fails the test.
    for (int i = 0; i < 500; ++i) {
      variant queued;
      EXPECT_EQ(get_property(pad, u"PenInput", queued), S_OK);
      // An empty queue reads as VT_EMPTY, not as a document without traces.
      if (V_VT(queued.get()) == VT_EMPTY) return S_OK;
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      Sleep(5);
    }
    return E_FAIL;
  }), S_OK);
  // Counted again now that the third stroke has been played: it must not have added an event.
  EXPECT_EQ(rig.sink().events().size(), 2u);
  ASSERT_EQ(rig.run([](IWizCtl *pad) {
    variant image;
    EXPECT_EQ(get_property(pad, u"ScreenImage", image), S_OK);
    const picture screen = decode_png(*image.get());
    // 550,410 is the midpoint of the stroke from 500,400 to 600,420, so the line passes through
    // it.
    EXPECT_NE(screen.rgb(550, 410), 0xFFFFFFu) << "the stroke on nothing is inked";
    return S_OK;
  }), S_OK);
}

TEST(WizCtlPen, AnObjectWithoutAnIdGivesEventsWithANullId) {
  pad_in_apartment rig;
  ASSERT_EQ(rig.run([](IWizCtl *pad) {
    EXPECT_EQ(add_object(pad, 1, nullptr, 0, 0, text(u"Anonymous").get()), S_OK);
    // An empty id must act like the null one above: both events arrive without an id, not with an
    // empty string.
    EXPECT_EQ(add_object(pad, 5, u"", 0, 100, nothing()), S_OK);
    // 20,20 falls on the button at the origin, and the second stroke starts at 20,120, inside the
    // box placed at 0,100.
    EXPECT_EQ(pen(pad, inkml(u"<trace>20 20</trace><trace>20 120, 80 150</trace>")), S_OK);
    return pad->Display();
  }), S_OK);
  ASSERT_TRUE(rig.sink().wait_for(2));
  for (const seen_event &e : rig.sink().events()) EXPECT_FALSE(e.id.has_value());
  EXPECT_EQ(rig.sink().events()[1].number, 1) << "the box's first stroke";
}

// The hash and key behind one signature. The test keeps them after the pad has been given them, to
// check the finished signature against the same two objects.
struct signing_rig {
  com_ptr<IHash> hash;
  com_ptr<IKey> key;
};

signing_rig make_signing_rig() {
  signing_rig r;
  r.hash = signature_module().create<IHash>(CLSID_Hash);
  r.key = signature_module().create<IKey>(CLSID_Key);
  EXPECT_TRUE(r.hash && r.key);
  EXPECT_EQ(r.hash->put_Type(HashType_SHA256), S_OK);
  EXPECT_EQ(r.hash->Add(text(u"Order 42: 3 chairs").get()), S_OK);
  EXPECT_EQ(r.key->Set(KeyType_SHA256, text(u"a secret of the shop").get()), S_OK);
  return r;
}

TEST(WizCtlPen, StrokesInASignatureBoxBecomeASignatureThatVerifies) {
  pad_in_apartment rig;
  // Filled by the first run and used by the second, so it is declared outside both lambdas. Both
  // run on the apartment's thread, where the objects were made.
  signing_rig signing;
  auto why = make_fake<fake_options>();
  text_arg reason = text(u"I order these chairs");
  why->set(u"Why", reason.get()).set(u"InkColor", long_value(0xFF0000));
  ASSERT_EQ(rig.run([&](IWizCtl *pad) {
    signing = make_signing_rig();
    // Hash and key are in place before Display starts the replay, so they are known when the first
    // stroke makes the box's data.
    EXPECT_EQ(set_property(pad, u"SignatureHash", dispatch_value(signing.hash.get())), S_OK);
    EXPECT_EQ(set_property(pad, u"SignatureKey", dispatch_value(signing.key.get())), S_OK);
    EXPECT_EQ(add_object(pad, 5, u"sig", 100, 100, text(u"Ann Example").get(), dispatch_value(why.get())), S_OK);
    EXPECT_EQ(pen(pad, inkml(u"<trace>120 150, 200 180, 300 150</trace><trace>150 200, 350 200</trace>")), S_OK);
    return pad->Display();
  }), S_OK);
  ASSERT_TRUE(rig.sink().wait_for(2));
  const auto events = rig.sink().events();
  EXPECT_EQ(events[0].id, std::u16string(u"sig"));
  EXPECT_EQ(events[0].number, 1);
  EXPECT_EQ(events[1].number, 2) << "the stroke count after each stroke";

  ASSERT_EQ(rig.run([&](IWizCtl *pad) {
    bstr id(u"sig");
    variant data;
    EXPECT_EQ(pad->GetObjectState(id.get(), data.get()), S_OK);
    // Before any stroke a signature box answers VT_EMPTY. With ink in it the state is the
    // signature itself, as a byte array that put_SigData takes unchanged.
    EXPECT_EQ(V_VT(data.get()), VT_ARRAY | VT_UI1);
    auto signature = signature_module().create<ISigObj>(CLSID_SigObj);
    EXPECT_EQ(signature->put_SigData(*data.get()), S_OK);
    bstr who, reason_read;
    EXPECT_EQ(signature->get_Who(who.put()), S_OK);
    EXPECT_EQ(bstr_view(who.get()), u"Ann Example");
    EXPECT_EQ(signature->get_Why(reason_read.put()), S_OK);
    EXPECT_EQ(bstr_view(reason_read.get()), u"I order these chairs");
    // Starts at -1, so a call that succeeded without writing a status would fail the comparison
    // with 0.
    LONG status = -1;
    EXPECT_EQ(signature->CheckSignedData(signing.hash.get(), &status), S_OK);
    EXPECT_EQ(status, 0) << "bound to the hash";
    EXPECT_EQ(signature->CheckIntegrity(dispatch_value(signing.key.get()), &status), S_OK);
    EXPECT_EQ(status, 0) << "sealed with the key";
    // The signature stays as it was and the hash changes. The check still returns S_OK and reports
    // the mismatch through status, which held 0 from the integrity check just before.
    EXPECT_EQ(signing.hash->Add(text(u", amended").get()), S_OK);
    EXPECT_EQ(signature->CheckSignedData(signing.hash.get(), &status), S_OK);
    EXPECT_NE(status, 0) << "other data";

    variant image;
    EXPECT_EQ(get_property(pad, u"ScreenImage", image), S_OK);
    const picture screen = decode_png(*image.get());
    // The second stroke runs level at y 200 from x 150 to 350, so 250,200 is its middle. 250,240
    // lies 40 pixels below it, clear of both strokes.
    EXPECT_EQ(screen.rgb(250, 200), 0xFF0000u) << "the box's ink, in its colour";
    EXPECT_EQ(screen.rgb(250, 240), 0xFFFFFFu) << "and nothing where no stroke went";
    return S_OK;
  }), S_OK);
}

TEST(WizCtlPen, TheQueueReadsBackUntilReplayedAndResetDiscardsIt) {
  pad_in_apartment rig;
  ASSERT_EQ(rig.run([](IWizCtl *pad) {
    variant queued;
    EXPECT_EQ(get_property(pad, u"PenInput", queued), S_OK);
    EXPECT_EQ(V_VT(queued.get()), VT_EMPTY);
    // Display is never called in this test, so the stroke stays queued and can be read back.
    EXPECT_EQ(pen(pad, inkml(u"<trace>1 2, 3 4</trace>")), S_OK);
    variant pending;
    EXPECT_EQ(get_property(pad, u"PenInput", pending), S_OK);
    EXPECT_EQ(V_VT(pending.get()), VT_BSTR);
    // Only the presence of a trace is checked, so the text read back need not match the document
    // that was set character for character.
    EXPECT_NE(bstr_view(V_BSTR(pending.get())).find(u"<trace"), std::u16string::npos);
    EXPECT_EQ(pad->Reset(), S_OK);
    variant after;
    EXPECT_EQ(get_property(pad, u"PenInput", after), S_OK);
    EXPECT_EQ(V_VT(after.get()), VT_EMPTY) << "discarded";
    EXPECT_EQ(pen(pad, inkml(u"<trace>1 2</trace>")), S_OK);
    EXPECT_EQ(set_property(pad, u"PenInput", nothing()), S_OK);
    variant cleared;
    EXPECT_EQ(get_property(pad, u"PenInput", cleared), S_OK);
    EXPECT_EQ(V_VT(cleared.get()), VT_EMPTY) << "VT_EMPTY clears";

    // The second point is a word where coordinates belong, which makes the whole document fail.
    EXPECT_EQ(pen(pad, u"<ink><trace>1 2, oops</trace></ink>"), E_INVALIDARG);
    const std::u16string why = take_error().description;
    // rfind with position 0 can only match at the start, so this is a prefix test. The column and
    // the parser's reason that follow are left open.
    EXPECT_EQ(why.rfind(u"SetProperty: \"PenInput\" is not InkML: line 1, column ", 0), 0u) << std::string(why.begin(), why.end());
    return S_OK;
  }), S_OK);
}

TEST(WizCtlPen, TheTimeChannelSetsTheGapBetweenStrokes) {
  pad_in_apartment rig;
  const std::u16string format =
      u"<traceFormat><channel name=\"X\"/><channel name=\"Y\"/><channel name=\"T\"/></traceFormat>";
  ASSERT_EQ(rig.run([&](IWizCtl *pad) {
    EXPECT_EQ(add_object(pad, 1, u"a", 0, 0, nothing()), S_OK);
    // The third number of each point is the time in milliseconds. Both taps hit the button at the
    // origin, the second 700 ms after the first, so each gives an event.
    EXPECT_EQ(pen(pad, inkml(u"<trace>10 10 0</trace><trace>10 10 700</trace>", format)), S_OK);
    return pad->Display();
  }), S_OK);
  ASSERT_TRUE(rig.sink().wait_for(1));
  const DWORD first = GetTickCount();
  EXPECT_EQ(rig.sink().events().size(), 1u) << "the second stroke waits its 700 ms";
  ASSERT_TRUE(rig.sink().wait_for(2));
  // The clock is read only after the first event has been noticed, so less than the full 700 ms
  // may remain. The bound of 500 leaves room for that and for the coarse tick. The unsigned
  // subtraction stays right if the tick count wraps.
  EXPECT_GE(GetTickCount() - first, 500u);
}

TEST(WizCtlPen, WithoutInkingTheScreenStaysAsDrawn) {
  pad_in_apartment rig;
  ASSERT_EQ(rig.run([](IWizCtl *pad) {
    EXPECT_EQ(set_property(pad, u"InkingPad", bool_value(false)), S_OK);
    EXPECT_EQ(add_object(pad, 1, u"a", 0, 0, nothing()), S_OK);
    // The order matters: strokes are played in sequence, so the event from the tap at 10,10 shows
    // that the stroke at y 300 has already been handled and its pixels can be checked.
    EXPECT_EQ(pen(pad, inkml(u"<trace>300 300, 400 300</trace><trace>10 10</trace>")), S_OK);
    return pad->Display();
  }), S_OK);
  ASSERT_TRUE(rig.sink().wait_for(1));
  ASSERT_EQ(rig.run([](IWizCtl *pad) {
    variant image;
    EXPECT_EQ(get_property(pad, u"ScreenImage", image), S_OK);
    // The middle of the stroke from 300,300 to 400,300, where ink would show if inking were on.
    EXPECT_EQ(decode_png(*image.get()).rgb(350, 300), 0xFFFFFFu);
    return S_OK;
  }), S_OK);
}

}  // namespace
