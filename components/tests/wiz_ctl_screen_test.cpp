// The virtual pad's connection and settings, the objects of a screen and
// their states, the errors of AddObject, AddPrimitive and GetObjectState,
// and the displayed screen as PNG, checked at a few pixels.
#include <olectl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "encode.h"
#include "quillmere/com/wizard.h"
#include "wiz_ctl_testing.h"

using namespace quillmere::components::testing;
using namespace QmWizCOMLib;

namespace {

// The tests use the pad directly, without a sink: they set it up, put objects on it, and check
// return codes, error texts, states or pixels of the decoded screen. This initializer runs before
// main, so the temporary registry is chosen before any test makes a pad, which matters because
// pads take defaults from the registry both when made and when connected. Tests that write
// registry values therefore do so before calling new_pad and delete them at the end. Image tests
// go through Display first, since there is no picture before it.
const bool registry_chosen = (use_temporary_registry(), true);

// Gives a connected pad unless told otherwise. Tests that write the pad's size or resolution pass
// false, because those are refused once it is connected.
com_ptr<IWizCtl> new_pad(bool connect = true) {
  auto pad = wizard_module().create<IWizCtl>(CLSID_WizCtl);
  EXPECT_TRUE(pad);
  VARIANT_BOOL connected = VARIANT_FALSE;
  if (pad && connect) {
    EXPECT_EQ(pad->PadConnect(&connected), S_OK);
  }
  return pad;
}

// A PNG of one colour, made with the render room.
std::vector<unsigned char> solid_png(uint32_t w, uint32_t h, uint32_t rgb) {
  // The image object holds the surface for the encoder, while the drawing context is destroyed as
  // soon as the painting is done.
  quillmere::render::image img(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h)));
  cairo_t *cr = cairo_create(img.surface());
  // Cairo takes channels from 0 to 1, so each byte is shifted out and divided by 255: 0xFF0000
  // becomes 1, 0, 0.
  cairo_set_source_rgb(cr, (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  auto png = quillmere::render::encode(img, {quillmere::render::image_format::png, 24});
  // A failed encoding gives an empty vector, which shows up later when the bytes are refused as an
  // image.
  return png ? *png.value : std::vector<unsigned char>{};
}

// Needs a displayed screen, since the property is VT_EMPTY before that. The name selects between
// the picture at full size and "DisplayImage", which follows the zoom.
picture screen_of(IWizCtl *pad, const char16_t *name = u"ScreenImage") {
  variant image;
  EXPECT_EQ(get_property(pad, name, image), S_OK);
  return decode_png(*image.get());
}

TEST(WizCtlPad, ConnectsWithTheDefaultsAndTellsItsSettings) {
  auto pad = new_pad(false);
  // Starts as true, so the false expected next must have been written by the call.
  VARIANT_BOOL flag = VARIANT_TRUE;
  ASSERT_EQ(pad->get_PadConnected(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  ASSERT_EQ(pad->PadConnect(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  // Connecting a connected pad is no error and leaves it connected.
  ASSERT_EQ(pad->PadConnect(&flag), S_OK) << "again: still true";
  EXPECT_EQ(flag, VARIANT_TRUE);
  LONG n = 0;
  ASSERT_EQ(pad->get_PadWidth(&n), S_OK);
  EXPECT_EQ(n, 800);
  ASSERT_EQ(pad->get_PadHeight(&n), S_OK);
  EXPECT_EQ(n, 480);
  variant resolution;
  ASSERT_EQ(get_property(pad.get(), u"PadResolution", resolution), S_OK);
  EXPECT_EQ(V_I4(resolution.get()), 100);
  ASSERT_EQ(pad->get_InkingPad(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  ASSERT_EQ(pad->get_EnableWizardDisplay(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  FLOAT zoom = 0;
  ASSERT_EQ(pad->get_Zoom(&zoom), S_OK);
  EXPECT_EQ(zoom, 1.0f);
  bstr version;
  ASSERT_EQ(pad->get_Version(version.put()), S_OK);
  EXPECT_EQ(bstr_view(version.get()), u"1.0.0");
  // The variable stays unset for the rest of the process, so tests that run later in it see no
  // display either.
  unsetenv("DISPLAY");  // its debugger line, not a box waiting for a click
  EXPECT_EQ(pad->AboutBox(), S_OK);
  variant image;
  ASSERT_EQ(get_property(pad.get(), u"ScreenImage", image), S_OK);
  // Connecting alone makes no picture: reading the image then succeeds with VT_EMPTY instead of
  // failing.
  EXPECT_EQ(V_VT(image.get()), VT_EMPTY) << "nothing displayed yet";
  ASSERT_EQ(pad->PadDisconnect(), S_OK);
  ASSERT_EQ(pad->get_PadConnected(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
}

TEST(WizCtlPad, TheFontIsAnOleFontOfSans12Points) {
  auto pad = new_pad();
  com_ptr<IDispatch> font;
  ASSERT_EQ(pad->get_Font(font.put()), S_OK);
  // The property hands out an IDispatch, and the typed values are read through the IFont of the
  // same object.
  com_ptr<IFont> ole;
  ASSERT_EQ(font->QueryInterface(IID_IFont, ole.put_void()), S_OK);
  bstr name;
  ASSERT_EQ(ole->get_Name(name.put()), S_OK);
  EXPECT_EQ(bstr_view(name.get()), u"Sans");
  CY size{};
  ASSERT_EQ(ole->get_Size(&size), S_OK);
  // CY is a fixed-point number scaled by 10,000, so 12 points read as 120000.
  EXPECT_EQ(size.int64, 120000);
  SHORT weight = 0;
  ASSERT_EQ(ole->get_Weight(&weight), S_OK);
  // 400 is the normal weight, FW_NORMAL.
  EXPECT_EQ(weight, 400);
}

struct named_setting {
  const char *what;
  const char16_t *name;
  // A plain VARIANT without an owner, which is enough because the cases hold only numbers and
  // booleans, and these have nothing to free.
  VARIANT value;
  bool connected;
  HRESULT expected;
};
class PadSettings : public ::testing::TestWithParam<named_setting> {};

// Writes one setting by name on a fresh pad. A refused value needs only to leave an error behind,
// while an accepted one is read back and compared.
TEST_P(PadSettings, AreWrittenWhileNotConnectedWithinTheirBounds) {
  const named_setting &c = GetParam();
  auto pad = new_pad(c.connected);
  EXPECT_EQ(set_property(pad.get(), c.name, c.value), c.expected);
  if (FAILED(c.expected)) {
    EXPECT_TRUE(take_error().present);
    // After a refusal there is no new value to read back, and for the unknown name there is
    // nothing to read at all.
    return;
  }
  variant read;
  ASSERT_EQ(get_property(pad.get(), c.name, read), S_OK);
  // Both sides are converted to VT_I4 so that one comparison serves numbers and booleans:
  // "InkingPad" set to false compares as 0 with 0.
  variant as_long;
  ASSERT_EQ(VariantChangeType(as_long.get(), read.get(), 0, VT_I4), S_OK);
  variant given;
  // The cast only drops const for the call. The result goes to a different variant, so the shared
  // parameter is not changed.
  ASSERT_EQ(VariantChangeType(given.get(), const_cast<VARIANT *>(&c.value), 0, VT_I4), S_OK);
  EXPECT_EQ(V_I4(as_long.get()), V_I4(given.get()));
}
// The bounds are probed at their edges: a height of 64 passes and a width of 63 does not, a height
// of 4097 is too much, and a pen interval of 1001 is refused. Size is fixed while connected and
// gives E_FAIL, whereas inking and the pen interval may change at any time. A name that exists but
// is read-only gives a different code from one that is unknown.
INSTANTIATE_TEST_SUITE_P(
    WizCtlPad, PadSettings,
    ::testing::Values(named_setting{"width", u"PadWidth", long_value(640), false, S_OK},
                      named_setting{"height_smallest", u"PadHeight", long_value(64), false, S_OK},
                      named_setting{"resolution_largest", u"PadResolution", long_value(2000), false, S_OK},
                      named_setting{"width_too_small", u"PadWidth", long_value(63), false, E_INVALIDARG},
                      named_setting{"height_too_large", u"PadHeight", long_value(4097), false, E_INVALIDARG},
                      named_setting{"resolution_too_small", u"PadResolution", long_value(49), false, E_INVALIDARG},
                      named_setting{"width_while_connected", u"PadWidth", long_value(640), true, E_FAIL},
                      named_setting{"inking_off", u"InkingPad", bool_value(false), true, S_OK},
                      named_setting{"pen_interval", u"PenInputInterval", long_value(250), true, S_OK},
                      named_setting{"pen_interval_too_long", u"PenInputInterval", long_value(1001), true,
                                    E_INVALIDARG},
                      named_setting{"event_handle_read_only", u"_EventHandle", long_value(1), true,
                                    DISP_E_MEMBERNOTFOUND},
                      named_setting{"unknown_name", u"NoSuchThing", long_value(1), true, DISP_E_UNKNOWNNAME}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(WizCtlPad, ZoomIsFiniteFromATenthToTen) {
  auto pad = new_pad();
  // NaN is listed because it compares false with everything: a check written as below 0.1 or above
  // 10 would let it through, so the range has to be tested as being inside.
  for (FLOAT bad : {0.05f, 10.5f, std::numeric_limits<FLOAT>::quiet_NaN(), std::numeric_limits<FLOAT>::infinity()}) {
    EXPECT_EQ(pad->put_Zoom(bad), E_INVALIDARG) << bad;
    EXPECT_EQ(take_error().description, u"put_Zoom: the zoom must be 0.1 to 10");
  }
  // Both ends belong to the range. As a float, 0.1 is slightly above the decimal value, so it also
  // passes a comparison made in double.
  EXPECT_EQ(pad->put_Zoom(0.1f), S_OK);
  EXPECT_EQ(pad->put_Zoom(10.0f), S_OK);
}

TEST(WizCtlPad, TheRegistryGivesTheSizeAtConnectAndNamedPropertiesWin) {
  // Closes the key on every way out, including the early return of a failed ASSERT.
  struct reg_key {
    HKEY h = nullptr;
    ~reg_key() {
      if (h) RegCloseKey(h);
    }
  } key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(u"Software\\Quillmere\\Wizard"), 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &key.h, nullptr),
            ERROR_SUCCESS);
  const DWORD width = 1024, height = 20000;  // the height is out of bounds: ignored
  RegSetValueExW(key.h, reinterpret_cast<LPCWSTR>(u"PadWidth"), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&width), 4);
  RegSetValueExW(key.h, reinterpret_cast<LPCWSTR>(u"PadHeight"), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&height), 4);
  // Made after the values were written, since connecting is what reads them. The width becomes
  // 1024, while the height of 20000 is above the limit of 4096 and leaves the default of 480,
  // without making the connection fail.
  auto pad = new_pad();
  LONG n = 0;
  ASSERT_EQ(pad->get_PadWidth(&n), S_OK);
  EXPECT_EQ(n, 1024);
  ASSERT_EQ(pad->get_PadHeight(&n), S_OK);
  EXPECT_EQ(n, 480);

  // The registry still says 1024 here. A width set by name before connecting must survive the
  // connection, so 320 is expected.
  auto named = new_pad(false);
  ASSERT_EQ(set_property(named.get(), u"PadWidth", long_value(320)), S_OK);
  VARIANT_BOOL connected = VARIANT_FALSE;
  ASSERT_EQ(named->PadConnect(&connected), S_OK);
  ASSERT_EQ(named->get_PadWidth(&n), S_OK);
  EXPECT_EQ(n, 320);
  // Removed so that tests expecting the default size do not pick up 1024.
  RegDeleteTreeW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(u"Software\\Quillmere\\Wizard"));
}

// "EnableWizardDisplay" of the user's settings over the machine's, read
// when the control is made; without a display it opens no window.
struct display_default {
  const char *what;
  // An empty optional means that the value is not written at all, which differs from writing 0.
  std::optional<DWORD> user, machine;
  VARIANT_BOOL expected;
  // Found by GoogleTest through argument-dependent lookup, so a failing case is shown by its name
  // and not as raw bytes.
  friend void PrintTo(const display_default &d, std::ostream *out) { *out << d.what; }
};

class WizCtlDisplayDefault : public ::testing::TestWithParam<display_default> {};

// Writes the case's values under the two roots, makes a pad, and checks both the setting it took
// and that Display still works with it.
TEST_P(WizCtlDisplayDefault, TheRegistryMakesTheWindowTheDefault) {
  const char16_t *path = u"Software\\Quillmere\\Wizard";
  // Returns nothing, so ASSERT can be used inside. A failure there leaves only this lambda, and
  // the test goes on.
  auto write = [&](HKEY root, std::optional<DWORD> value) {
    if (!value) return;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, reinterpret_cast<LPCWSTR>(path), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, reinterpret_cast<LPCWSTR>(u"EnableWizardDisplay"), 0, REG_DWORD,
                   reinterpret_cast<const BYTE *>(&*value), sizeof(DWORD));
    RegCloseKey(key);
  };
  write(HKEY_CURRENT_USER, GetParam().user);
  write(HKEY_LOCAL_MACHINE, GetParam().machine);
  // Has to come after both writes, because a pad that already exists would not notice them.
  auto pad = new_pad();
  // 7 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, so a getter that writes nothing is
  // caught in every case.
  VARIANT_BOOL enabled = 7;
  EXPECT_EQ(pad->get_EnableWizardDisplay(&enabled), S_OK);
  EXPECT_EQ(enabled, GetParam().expected);
  ASSERT_EQ(pad->Display(), S_OK);
  variant open;
  ASSERT_EQ(get_property(pad.get(), u"PadWindow", open), S_OK);
  // The window is reported as a number even when there is none: 0, not VT_EMPTY.
  EXPECT_EQ(V_VT(open.get()), VT_I4);
  EXPECT_EQ(V_I4(open.get()), 0) << "no display: the setting is only kept";
  // Both roots are cleared whichever were written, so no case inherits a value from the one
  // before.
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) RegDeleteTreeW(root, reinterpret_cast<LPCWSTR>(path));
}

// The fourth case is the telling one: a user value of 0 over a machine value of 1 gives false, so
// a 0 counts as a choice and must not be taken for a missing value.
INSTANTIATE_TEST_SUITE_P(
    Cases, WizCtlDisplayDefault,
    ::testing::Values(display_default{"none", std::nullopt, std::nullopt, VARIANT_FALSE},
                      display_default{"user_on", 1, std::nullopt, VARIANT_TRUE},
                      display_default{"machine_on", std::nullopt, 1, VARIANT_TRUE},
                      display_default{"user_off_over_machine_on", 0, 1, VARIANT_FALSE},
                      display_default{"user_on_over_machine_off", 1, 0, VARIANT_TRUE}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(WizCtlPad, ThePadWindowIsReadOnly) {
  auto pad = new_pad();
  // The name is known and can be read, hence DISP_E_MEMBERNOTFOUND and not the code for an unknown
  // name.
  EXPECT_EQ(set_property(pad.get(), u"PadWindow", bool_value(true)), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(take_error().description, u"SetProperty: the property \"PadWindow\" cannot be written");
}

// Puts at least one object of each type from 1 to 6 on one screen and asks for its state before
// anything has been clicked, typed or signed.
TEST(WizCtlObjects, EachTypeAnswersItsState) {
  auto pad = new_pad();
  auto input = make_fake<fake_input>();
  auto checked = make_fake<fake_options>();
  // The option sets the starting state: "news" answers 1 without a click, while "agree", added
  // without options, answers 0.
  checked->set(u"Checked", bool_value(true));
  const auto png = solid_png(8, 8, 0xFF0000);
  variant image;
  set_bytes(image, png);
  ASSERT_EQ(add_object(pad.get(), 1, u"ok", 10, 10, text(u"OK").get()), S_OK);
  ASSERT_EQ(add_object(pad.get(), 2, u"agree", 10, 70, text(u"I agree").get()), S_OK);
  ASSERT_EQ(add_object(pad.get(), 2, u"news", 10, 100, text(u"News").get(), dispatch_value(checked.get())), S_OK);
  ASSERT_EQ(add_object(pad.get(), 3, u"title", 200, 10, text(u"Please sign").get()), S_OK);
  ASSERT_EQ(add_object(pad.get(), 4, u"pin", 200, 60, dispatch_value(input.get())), S_OK);
  ASSERT_EQ(add_object(pad.get(), 5, u"sig", 200, 200, text(u"Ann Example").get()), S_OK);
  ASSERT_EQ(add_object(pad.get(), 6, u"logo", 700, 10, *image.get()), S_OK);
  ASSERT_EQ(add_object(pad.get(), 1, nullptr, 10, 400, text(u"No id").get()), S_OK) << "a null id is allowed";
  ASSERT_EQ(add_object(pad.get(), 1, u"", 140, 400, text(u"Empty id").get()), S_OK) << "so is an empty one, twice";

  struct expected_state {
    const char16_t *id;
    VARTYPE type;
    LONG number;
  };
  // Buttons, images and an unsigned signature box answer VT_EMPTY with S_OK, so an empty state is
  // not an error. The number is compared only for VT_I4, and the title's text is checked after the
  // loop.
  for (const expected_state &e : {expected_state{u"ok", VT_EMPTY, 0}, expected_state{u"agree", VT_I4, 0},
                                  expected_state{u"news", VT_I4, 1}, expected_state{u"title", VT_BSTR, 0},
                                  expected_state{u"pin", VT_I4, 0}, expected_state{u"sig", VT_EMPTY, 0},
                                  expected_state{u"logo", VT_EMPTY, 0}}) {
    bstr id(e.id);
    variant state;
    // The label is the first three characters of the id. For "ok" the third is the terminating
    // null, so the range stays within the literal.
    ASSERT_EQ(pad->GetObjectState(id.get(), state.get()), S_OK) << std::string(e.id, e.id + 3);
    EXPECT_EQ(V_VT(state.get()), e.type);
    if (e.type == VT_I4) {
      EXPECT_EQ(V_I4(state.get()), e.number);
    }
  }
  bstr title(u"title");
  variant state;
  ASSERT_EQ(pad->GetObjectState(title.get(), state.get()), S_OK);
  EXPECT_EQ(bstr_view(V_BSTR(state.get())), u"Please sign");
}

// The values of the refusals' arguments, made (and owned) by each case.
enum class arg { none, one, far_out, word, three, garbage };
// The case table holds only these enum values, so no string or array has to be allocated while the
// tests are being registered. The value none leaves the variant as it was passed, which is
// VT_EMPTY for a fresh one.
void make(arg a, variant &out) {
  switch (a) {
    case arg::none: break;
    case arg::one: V_VT(out.get()) = VT_I4, V_I4(out.get()) = 1; break;
    case arg::far_out: V_VT(out.get()) = VT_I4, V_I4(out.get()) = 100000; break;
    case arg::three: V_VT(out.get()) = VT_I4, V_I4(out.get()) = 3; break;
    case arg::word: set_text(out, u"left"); break;
    case arg::garbage: set_bytes(out, std::vector<unsigned char>(16, 0)); break;  // no image format
  }
}

// One bad call to AddObject: x, third and options stand for those arguments, and y is the same
// valid number in every case.
struct refusal {
  const char *what;
  LONG type;
  arg x, third, options;
  HRESULT expected;
  const char16_t *description;
};
class AddObjectRefusals : public ::testing::TestWithParam<refusal> {};

// Checks the code, the text and that the failed call left the screen unchanged.
TEST_P(AddObjectRefusals, SayWhatIsWrong) {
  const refusal &c = GetParam();
  auto pad = new_pad();
  bstr id(u"x1");
  variant x, third, options;
  make(c.x, x);
  make(c.third, third);
  make(c.options, options);
  EXPECT_EQ(pad->AddObject(c.type, id.get(), *x.get(), long_value(5), *third.get(), *options.get()), c.expected);
  EXPECT_EQ(take_error().description, c.description);
  variant state;
  // The id is free before the call, so finding no object under it shows that nothing was stored
  // before the arguments had been checked.
  EXPECT_EQ(pad->GetObjectState(id.get(), state.get()), E_INVALIDARG) << "nothing was added";
  take_error();
}
// Each row has one wrong argument, so the text must name that one. A value of the wrong kind gives
// DISP_E_TYPEMISMATCH, and one of the right kind with unusable content gives E_INVALIDARG. The
// last two rows show both for an image: a string is no byte array, while 16 zero bytes are one but
// cannot be read.
INSTANTIATE_TEST_SUITE_P(
    WizCtlObjects, AddObjectRefusals,
    ::testing::Values(
        refusal{"unknown_type", 7, arg::one, arg::none, arg::none, E_INVALIDARG, u"AddObject: unknown object type 7"},
        refusal{"x_not_a_number", 1, arg::word, arg::none, arg::none, DISP_E_TYPEMISMATCH,
                u"AddObject: x must be a number"},
        refusal{"x_far_out", 1, arg::far_out, arg::none, arg::none, E_INVALIDARG,
                u"AddObject: x must be -32,767 to 32,767 pixels"},
        refusal{"options_not_options", 1, arg::one, arg::none, arg::three, DISP_E_TYPEMISMATCH,
                u"AddObject: the options must be an ObjectOptions object"},
        refusal{"input_without_input_object", 4, arg::one, arg::word, arg::none, DISP_E_TYPEMISMATCH,
                u"AddObject: an input field needs an InputObj"},
        refusal{"image_not_bytes", 6, arg::one, arg::word, arg::none, DISP_E_TYPEMISMATCH,
                u"AddObject: the image must be bytes (VT_ARRAY | VT_UI1)"},
        refusal{"image_unreadable", 6, arg::one, arg::garbage, arg::none, E_INVALIDARG,
                u"AddObject: the image cannot be read: not a PNG, JPEG or BMP file"}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(WizCtlObjects, IdsAreUniqueAndAScreenHoldsAtMost256Objects) {
  auto pad = new_pad();
  ASSERT_EQ(add_object(pad.get(), 1, u"next", 0, 0, text(u"Next").get()), S_OK);
  // The second object has another type, so an id must be unique over the whole screen and not just
  // among objects of its own type.
  EXPECT_EQ(add_object(pad.get(), 3, u"next", 0, 0, text(u"Again").get()), E_INVALIDARG);
  EXPECT_EQ(take_error().description, u"AddObject: an object with id \"next\" exists");
  // 255 objects without an id join "next" to make 256, so the next call is the first one over the
  // limit. They also show that missing ids do not clash with each other.
  for (int i = 1; i < 256; ++i) ASSERT_EQ(add_object(pad.get(), 1, nullptr, i, 0, nothing()), S_OK) << i;
  EXPECT_EQ(add_object(pad.get(), 1, nullptr, 0, 0, nothing()), E_INVALIDARG);
  EXPECT_EQ(take_error().description, u"AddObject: too many objects");
  bstr unknown(u"nope");
  variant state;
  EXPECT_EQ(pad->GetObjectState(unknown.get(), state.get()), E_INVALIDARG);
  EXPECT_EQ(take_error().description, u"GetObjectState: no object with id \"nope\"");
  ASSERT_EQ(pad->Reset(), S_OK);
  // Reset frees both the places and the ids: "next" can be used again on a screen that was full a
  // moment ago.
  EXPECT_EQ(add_object(pad.get(), 1, u"next", 0, 0, nothing()), S_OK) << "a reset screen is empty";
  VARIANT_BOOL connected = VARIANT_FALSE;
  ASSERT_EQ(pad->get_PadConnected(&connected), S_OK);
  EXPECT_EQ(connected, VARIANT_TRUE) << "and the pad stays connected";
}

TEST(WizCtlObjects, PrimitivesAreBoundedInTypeWidthAndNumber) {
  auto pad = new_pad();
  EXPECT_EQ(pad->AddPrimitive(6, long_value(0), long_value(0), long_value(1), long_value(1), nothing(), nothing()),
            E_INVALIDARG);
  EXPECT_EQ(take_error().description, u"AddPrimitive: unknown primitive type 6");
  // 65 is the first whole width above the limit. The type and coordinates are valid, so only the
  // width can be refused.
  EXPECT_EQ(pad->AddPrimitive(1, long_value(0), long_value(0), long_value(1), long_value(1), long_value(65), nothing()),
            E_INVALIDARG);
  EXPECT_EQ(take_error().description, u"AddPrimitive: the width must be 0 to 64 pixels");
  // All 256 must be accepted even though two calls failed before, so a refused primitive does not
  // take up a place.
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(pad->AddPrimitive(1, long_value(0), long_value(i), long_value(9), long_value(i), nothing(), nothing()),
              S_OK);
  EXPECT_EQ(pad->AddPrimitive(1, long_value(0), long_value(0), long_value(1), long_value(1), nothing(), nothing()),
            E_INVALIDARG);
  EXPECT_EQ(take_error().description, u"AddPrimitive: too many primitives");
}

TEST(WizCtlScreen, DisplayNeedsAConnectedPad) {
  auto pad = new_pad(false);
  // Displaying on an unconnected pad is refused with an error text and does not connect it
  // silently.
  EXPECT_EQ(pad->Display(), E_FAIL);
  EXPECT_EQ(take_error().description, u"Display: no pad is connected");
}

TEST(WizCtlScreen, TheImageShowsObjectsThenPrimitivesOnWhite) {
  auto pad = new_pad();
  auto red = make_fake<fake_options>();
  // The fill, width and height of this button come from its options, so it covers x 300 to 500 and
  // y 100 to 160.
  red->set(u"BackColor", long_value(0xFF0000)).set(u"Width", long_value(200)).set(u"Height", long_value(60));
  auto green = make_fake<fake_options>();
  green->set(u"ForeColor", long_value(0x00FF00));
  variant logo;
  set_bytes(logo, solid_png(20, 10, 0x0000FF));
  ASSERT_EQ(add_object(pad.get(), 1, u"plain", 100, 100, text(u"").get()), S_OK);
  ASSERT_EQ(add_object(pad.get(), 1, u"red", 300, 100, text(u"").get(), dispatch_value(red.get())), S_OK);
  ASSERT_EQ(add_object(pad.get(), 6, u"logo", 600, 300, *logo.get()), S_OK);
  ASSERT_EQ(pad->AddPrimitive(3, long_value(50), long_value(400), long_value(150), long_value(450), nothing(),
                              dispatch_value(green.get())),
            S_OK);
  // Drawn after the objects: over the plain button's right part.
  ASSERT_EQ(pad->AddPrimitive(3, long_value(200), long_value(100), long_value(220), long_value(148), nothing(),
                              nothing()),
            S_OK);
  ASSERT_EQ(pad->Display(), S_OK);
  const picture screen = screen_of(pad.get());
  ASSERT_EQ(screen.width, 800u);
  ASSERT_EQ(screen.height, 480u);
  EXPECT_EQ(screen.rgb(5, 5), 0xFFFFFFu) << "the background";
  // 110,110 is ten pixels in from the corner, clear of the border that the next check finds at
  // 100,100.
  EXPECT_EQ(screen.rgb(110, 110), 0xE0E0E0u) << "a button's default fill";
  EXPECT_EQ(screen.rgb(100, 100), 0x000000u) << "and its border";
  EXPECT_EQ(screen.rgb(490, 150), 0xFF0000u) << "a button of 200 x 60 filled red";
  // The image is 20 x 10 and placed at 600,300, so 610,305 is its centre and 625,305 lies five
  // pixels beyond its right edge.
  EXPECT_EQ(screen.rgb(610, 305), 0x0000FFu) << "the image at its own size";
  EXPECT_EQ(screen.rgb(625, 305), 0xFFFFFFu) << "and no larger";
  EXPECT_EQ(screen.rgb(100, 425), 0x00FF00u) << "a filled rectangle in its ForeColor";
  EXPECT_EQ(screen.rgb(210, 120), 0x000000u) << "a primitive over an object";

  // Changed after Display and without calling it again: the zoom affects only how the finished
  // screen is shown. At 0.5 the 800 x 480 screen becomes 400 x 240, and the point checked at
  // 490,150 moves to 245,75.
  ASSERT_EQ(pad->put_Zoom(0.5f), S_OK);
  const picture half = screen_of(pad.get(), u"DisplayImage");
  EXPECT_EQ(half.width, 400u);
  EXPECT_EQ(half.height, 240u);
  EXPECT_EQ(half.rgb(245, 75), 0xFF0000u) << "the red button, scaled";
}

// Uses the pad's own options class in place of the fake, and changes the same object after it has
// been used to show that the added object keeps what it read.
TEST(WizCtlScreen, TheRealObjectOptionsAreReadWhenTheObjectIsAdded) {
  auto pad = new_pad();
  auto options = wizard_module().create<IObjectOptions>(CLSID_ObjectOptions);
  ASSERT_TRUE(options);
  bstr back(u"BackColor");
  VARIANT_BOOL done = VARIANT_FALSE;
  ASSERT_EQ(options->SetProperty(back.get(), long_value(0x00FF00), &done), S_OK);
  ASSERT_EQ(add_object(pad.get(), 1, u"go", 100, 100, nothing(), dispatch_value(options.get())), S_OK);
  ASSERT_EQ(options->SetProperty(back.get(), long_value(0x0000FF), &done), S_OK);  // too late for "go"
  ASSERT_EQ(pad->Display(), S_OK);
  // Green is the colour at the time of the call. Blue here would mean that the button still looks
  // at the options object when it is drawn.
  EXPECT_EQ(screen_of(pad.get()).rgb(110, 110), 0x00FF00u);
}

TEST(WizCtlScreen, ACheckBoxShowsItsStateAndTextTakesTheFontOfItsTime) {
  auto pad = new_pad();
  auto big = make_fake<fake_options>();
  // Twice the default of 12 points, for this one object only. The same word in both sizes makes
  // the extents comparable.
  big->set(u"FontSize", long_value(24));
  ASSERT_EQ(add_object(pad.get(), 3, u"small", 10, 10, text(u"Terms").get()), S_OK);
  ASSERT_EQ(add_object(pad.get(), 3, u"big", 10, 100, text(u"Terms").get(), dispatch_value(big.get())), S_OK);
  ASSERT_EQ(add_object(pad.get(), 2, u"box", 10, 200, text(u"Yes").get()), S_OK);
  ASSERT_EQ(pad->Display(), S_OK);
  const picture before = screen_of(pad.get());
  // The text objects' extents: the larger font's is larger.
  auto ink_width = [&](uint32_t top, uint32_t bottom) {
    uint32_t right = 0;
    for (uint32_t y = top; y < bottom; ++y)
      for (uint32_t x = 0; x < 400; ++x)
        if (before.rgb(x, y) != 0xFFFFFF) right = std::max(right, x);
    return right;
  };
  EXPECT_GT(ink_width(100, 160), ink_width(10, 60));
  // A point well inside the box, which was placed at 10,200, so the border does not count as a
  // mark.
  EXPECT_EQ(before.rgb(22, 212), 0xFFFFFFu) << "unchecked";
  bstr box(u"box");
  ASSERT_EQ(pad->FireClick(box.get()), S_OK);
  // Fetched again without another Display: a click must bring the picture up to date by itself.
  const picture after = screen_of(pad.get());
  bool marked = false;
  // Scans 20 x 20 pixels, starting two in from the object's corner. One differing pixel is enough,
  // so the test does not depend on the shape of the mark.
  for (uint32_t y = 202; y < 222; ++y)
    for (uint32_t x = 12; x < 32; ++x) marked = marked || after.rgb(x, y) != 0xFFFFFF;
  EXPECT_TRUE(marked) << "a checked box shows its mark";
}

}  // namespace
