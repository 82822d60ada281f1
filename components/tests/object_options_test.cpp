// The ObjectOptions class: every option name with its type (a value of
// another type converted to it, names without regard to case), options not
// set reading as VT_EMPTY, unsetting, refusals of values that do not
// convert or are out of bounds and of unknown names, and both operations
// at their positions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "apartment.h"
#include "component_support.h"
#include "quillmere/com/object_options.h"
#include "slot_call.h"

using namespace quillmere::components::testing;
using namespace QmWizCOMLib;

namespace {

com_ptr<IObjectOptions> new_options() {
  auto options = wizard_module().create<IObjectOptions>(CLSID_ObjectOptions);
  EXPECT_TRUE(options) << std::hex << wizard_module().last_result();
  return options;
}

// The result flag starts as VARIANT_FALSE and is copied to done whatever the HRESULT, so a refusal
// that reported VARIANT_TRUE would be seen. What done held before the call is lost.
HRESULT set(IObjectOptions *options, const char16_t *name, const VARIANT &value, VARIANT_BOOL *done = nullptr) {
  bstr n(name);
  VARIANT_BOOL flag = VARIANT_FALSE;
  const HRESULT hr = options->SetProperty(n.get(), value, &flag);
  if (done) *done = flag;
  return hr;
}

// Expects S_OK even for an option that is not set, since that reads as VT_EMPTY and is no error.
// Tests of unknown names call GetProperty themselves.
void get(IObjectOptions *options, const char16_t *name, variant &out) {
  bstr n(name);
  EXPECT_EQ(options->GetProperty(n.get(), out.get()), S_OK);
}

VARIANT i4(LONG v) {
  VARIANT out{};
  V_VT(&out) = VT_I4;
  V_I4(&out) = v;
  return out;
}

// Compares the whole description, so the table and the tests below fix the wording of each
// message, down to the quotes around the name.
void expect_error(const std::u16string &description) {
  const error_record error = take_error();
  ASSERT_TRUE(error.present);
  EXPECT_EQ(error.guid, IID_IObjectOptions);
  EXPECT_EQ(error.source, u"QmWiz.ObjectOptions");
  EXPECT_EQ(error.description, description);
}

// An option, a value given as text, and what it reads back as.
struct option_case {
  const char16_t *name;
  const char16_t *given;  // a VT_BSTR converted to the option's type
  VARTYPE type;
  // A double holds each 32-bit integer exactly, so one field serves all three types. A true
  // boolean is -1, the value of VARIANT_TRUE.
  double number;        // VT_I4, VT_R8; VT_BOOL: 0 or -1
  const char16_t *text;  // VT_BSTR
};
// gtest prints a parameter through this overload. The option names are plain ASCII, so cutting
// each char16_t to a char loses nothing.
void PrintTo(const option_case &c, std::ostream *out) {
  for (const char16_t *p = c.name; *p; ++p) *out << static_cast<char>(*p);
}

// Each value is given as text, so each row passes through a conversion: "16711680" reads back as
// the integer 0xFF0000, "1713022" as 0x1A237E, and both "1" and "True" as the boolean -1.
// BackColor shows that a negative number is kept as it is.
const option_case every_option[] = {
    {u"Width", u"320", VT_I4, 320, nullptr},
    {u"Height", u"48", VT_I4, 48, nullptr},
    {u"ForeColor", u"16711680", VT_I4, 0xFF0000, nullptr},
    {u"BackColor", u"-1", VT_I4, -1, nullptr},
    {u"BorderColor", u"255", VT_I4, 255, nullptr},
    {u"BorderWidth", u"2", VT_I4, 2, nullptr},
    {u"Align", u"1", VT_I4, 1, nullptr},
    {u"FontName", u"DejaVu Serif", VT_BSTR, 0, u"DejaVu Serif"},
    {u"FontSize", u"10.5", VT_R8, 10.5, nullptr},
    {u"FontBold", u"1", VT_BOOL, -1, nullptr},
    {u"Checked", u"True", VT_BOOL, -1, nullptr},
    {u"Why", u"I agree", VT_BSTR, 0, u"I agree"},
    {u"InkColor", u"1713022", VT_I4, 0x1A237E, nullptr},
    {u"Password", u"0", VT_BOOL, 0, nullptr},
};

class EveryOption : public ::testing::TestWithParam<option_case> {};

// Takes one option through its whole life: not set, set from text, read back in its own type, and
// unset again.
TEST_P(EveryOption, ReadsAsEmptyUntilSetThenAsItsOwnType) {
  const option_case &c = GetParam();
  auto options = new_options();
  variant before;
  get(options.get(), c.name, before);
  EXPECT_EQ(V_VT(before.get()), VT_EMPTY);

  variant given;
  set_text(given, c.given);
  VARIANT_BOOL done = VARIANT_FALSE;
  ASSERT_EQ(set(options.get(), c.name, *given.get(), &done), S_OK);
  EXPECT_EQ(done, VARIANT_TRUE);

  // Read back under another spelling of the name.
  std::u16string upper(c.name);
  // Raises ASCII letters only, so "FontName" is asked for as "FONTNAME" after being set under its
  // usual spelling.
  for (char16_t &ch : upper)
    if (ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - u'a' + u'A');
  variant read;
  get(options.get(), upper.c_str(), read);
  // Fatal, because the switch below reads the union member that belongs to the expected type; with
  // another type in the VARIANT it would read the wrong member.
  ASSERT_EQ(V_VT(read.get()), c.type);
  switch (c.type) {
    case VT_I4: EXPECT_EQ(V_I4(read.get()), static_cast<LONG>(c.number)); break;
    case VT_R8: EXPECT_EQ(V_R8(read.get()), c.number); break;
    case VT_BOOL: EXPECT_EQ(V_BOOL(read.get()), static_cast<VARIANT_BOOL>(c.number)); break;
    // VT_BSTR is the one type in the table left for this branch.
    default: EXPECT_EQ(bstr_view(V_BSTR(read.get())), c.text); break;
  }

  // VT_EMPTY unsets it.
  variant empty;
  ASSERT_EQ(set(options.get(), c.name, *empty.get()), S_OK);
  variant after;
  get(options.get(), c.name, after);
  EXPECT_EQ(V_VT(after.get()), VT_EMPTY);
}

// Names each test after its option. gtest wants such names unique and made of letters, digits and
// underscores, which the option names are.
INSTANTIATE_TEST_SUITE_P(Options, EveryOption, ::testing::ValuesIn(every_option), [](const auto &info) {
  std::string name;
  for (const char16_t *p = info.param.name; *p; ++p) name += static_cast<char>(*p);
  return name;
});

TEST(ObjectOptions, OptionsAreKeptApart) {
  auto options = new_options();
  ASSERT_EQ(set(options.get(), u"Width", i4(10)), S_OK);
  ASSERT_EQ(set(options.get(), u"Height", i4(20)), S_OK);
  // Another spelling of the same option: 11 must replace the 10 set under "Width" and leave
  // "Height" at 20, not start a second entry.
  ASSERT_EQ(set(options.get(), u"width", i4(11)), S_OK);
  variant width, height, fore;
  get(options.get(), u"Width", width);
  get(options.get(), u"Height", height);
  get(options.get(), u"ForeColor", fore);
  EXPECT_EQ(V_I4(width.get()), 11);
  EXPECT_EQ(V_I4(height.get()), 20);
  EXPECT_EQ(V_VT(fore.get()), VT_EMPTY);
}

TEST(ObjectOptions, NumbersBecomeTextAndBooleans) {
  auto options = new_options();
  ASSERT_EQ(set(options.get(), u"Why", i4(42)), S_OK);
  // A number other than 0 becomes true and is normalised: 5 reads back as VARIANT_TRUE (-1), not
  // as 5.
  ASSERT_EQ(set(options.get(), u"Checked", i4(5)), S_OK);
  VARIANT r4{};
  V_VT(&r4) = VT_R4;
  // 7.25 has an exact binary form in a float, so widening it to VT_R8 changes nothing and the
  // check below can ask for equality.
  V_R4(&r4) = 7.25f;
  ASSERT_EQ(set(options.get(), u"FontSize", r4), S_OK);
  variant why, checked, size;
  get(options.get(), u"Why", why);
  get(options.get(), u"Checked", checked);
  get(options.get(), u"FontSize", size);
  EXPECT_EQ(bstr_view(V_BSTR(why.get())), u"42");
  EXPECT_EQ(V_BOOL(checked.get()), VARIANT_TRUE);
  EXPECT_EQ(V_R8(size.get()), 7.25);
}

// A value refused for an option, and the option kept as it was.
struct value_refusal {
  const char *label;
  const char16_t *name;
  // Fills an empty variant when the test runs, so the static table holds no VARIANT and each case
  // gets a fresh one.
  std::function<void(variant &)> value;
  HRESULT hr;
  const char16_t *description;
};
void PrintTo(const value_refusal &c, std::ostream *out) { *out << c.label; }

// The messages give the VARTYPE in decimal: 8 is VT_BSTR, 20 is VT_I8, and 8209 is VT_ARRAY |
// VT_UI1 (8192 + 17). A value that cannot be converted answers DISP_E_TYPEMISMATCH; one of the
// right type but out of bounds answers E_INVALIDARG.
const value_refusal value_refusals[] = {
    {"text_that_is_no_number", u"Width", [](variant &v) { set_text(v, u"wide"); }, DISP_E_TYPEMISMATCH,
     u"SetProperty: \"Width\" takes a 32-bit integer (VT_I4), not a value of VARIANT type 8"},
    {"a_number_too_big", u"ForeColor",
     [](variant &v) {
       V_VT(v.get()) = VT_I8;
       // 2 to the power 40 is far above the largest LONG, 2147483647. Its low 32 bits are all 0,
       // so a conversion that merely cut it down would store 0 instead of refusing.
       V_I8(v.get()) = 1LL << 40;
     },
     DISP_E_TYPEMISMATCH, u"SetProperty: \"ForeColor\" takes a 32-bit integer (VT_I4), not a value of VARIANT type 20"},
    {"text_that_is_no_boolean", u"Password", [](variant &v) { set_text(v, u"maybe"); }, DISP_E_TYPEMISMATCH,
     u"SetProperty: \"Password\" takes a boolean (VT_BOOL), not a value of VARIANT type 8"},
    {"a_byte_array_as_a_number", u"Height", [](variant &v) { set_bytes(v, {1, 2}); }, DISP_E_TYPEMISMATCH,
     u"SetProperty: \"Height\" takes a 32-bit integer (VT_I4), not a value of VARIANT type 8209"},
    {"an_infinite_size", u"FontSize",
     [](variant &v) {
       V_VT(v.get()) = VT_R8;
       // Infinity is already a VT_R8, so no conversion can fail; it is the check of the value
       // itself that refuses it.
       V_R8(v.get()) = std::numeric_limits<double>::infinity();
     },
     E_INVALIDARG, u"SetProperty: \"FontSize\" must be a finite number"},
    {"a_reason_too_long", u"Why", [](variant &v) { set_text(v, std::u16string(65536, u'w')); }, E_INVALIDARG,
     u"SetProperty: \"Why\" is longer than 65535 characters"},
};

class ValueRefusal : public ::testing::TestWithParam<value_refusal> {};

// The options object is new, so "as it was" means not set here. ARefusedValueKeepsTheEarlierOne
// covers an option that already had a value.
TEST_P(ValueRefusal, KeepsTheOptionAsItWas) {
  const value_refusal &c = GetParam();
  auto options = new_options();
  variant value;
  c.value(value);
  VARIANT_BOOL done = VARIANT_TRUE;
  EXPECT_EQ(set(options.get(), c.name, *value.get(), &done), c.hr);
  EXPECT_EQ(done, VARIANT_FALSE);
  expect_error(c.description);
  variant read;
  get(options.get(), c.name, read);
  EXPECT_EQ(V_VT(read.get()), VT_EMPTY);
}

INSTANTIATE_TEST_SUITE_P(Refusals, ValueRefusal, ::testing::ValuesIn(value_refusals),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(ObjectOptions, ARefusedValueKeepsTheEarlierOne) {
  auto options = new_options();
  ASSERT_EQ(set(options.get(), u"Align", i4(2)), S_OK);
  variant bad;
  set_text(bad, u"centre");
  EXPECT_EQ(set(options.get(), u"Align", *bad.get()), DISP_E_TYPEMISMATCH);
  variant read;
  get(options.get(), u"Align", read);
  EXPECT_EQ(V_I4(read.get()), 2);
  // The longest reason is taken.
  variant longest;
  // 65535 characters is the limit itself, one less than the text refused in value_refusals, so the
  // two tests pin the bound from both sides.
  set_text(longest, std::u16string(65535, u'w'));
  EXPECT_EQ(set(options.get(), u"Why", *longest.get()), S_OK);
}

TEST(ObjectOptions, UnknownNamesAreRefusedBothWays) {
  auto options = new_options();
  // "Width " shows that names are compared without trimming, so ignoring case is the only
  // leniency; the empty name is refused like any other unknown one.
  for (const char16_t *name : {u"Colour", u"Width ", u"", u"_Typed"}) {
    bstr n(name);
    variant value;
    EXPECT_EQ(options->GetProperty(n.get(), value.get()), DISP_E_UNKNOWNNAME);
    expect_error(u"GetProperty: no property \"" + std::u16string(name) + u"\"");
    // Starts as VARIANT_TRUE and goes straight to SetProperty, not through the set helper, so the
    // refusal itself has to write VARIANT_FALSE.
    VARIANT_BOOL done = VARIANT_TRUE;
    EXPECT_EQ(options->SetProperty(n.get(), i4(1), &done), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(done, VARIANT_FALSE);
    expect_error(u"SetProperty: no property \"" + std::u16string(name) + u"\"");
  }
  variant value;
  // A null BSTR stands for an empty string in Automation, so it is refused with the same message
  // as the empty name.
  EXPECT_EQ(options->GetProperty(nullptr, value.get()), DISP_E_UNKNOWNNAME);
  expect_error(u"GetProperty: no property \"\"");
}

TEST(ObjectOptions, BothOperationsStandAtTheirPositions) {
  auto options = new_options();
  // Kept as an untyped pointer so that the calls go by position in the method table. Calls through
  // IObjectOptions would still agree with each other if the declarations changed places; these
  // would not.
  void *object = options.get();
  bstr name(u"BorderWidth");
  VARIANT_BOOL done = VARIANT_FALSE;
  // SetProperty is called at position 2 and GetProperty at position 1. Writing 3 through one and
  // reading it through the other shows that both reach the same option.
  ASSERT_EQ(call_slot<&IObjectOptions::SetProperty>(object, slot_of(0, 2), name.get(), i4(3), &done), S_OK);
  EXPECT_EQ(done, VARIANT_TRUE);
  variant read;
  ASSERT_EQ(call_slot<&IObjectOptions::GetProperty>(object, slot_of(0, 1), name.get(), read.get()), S_OK);
  EXPECT_EQ(V_I4(read.get()), 3);
}

TEST(ObjectOptions, ThroughAProxyKeepsItsOptionsAndBringsItsErrorBack) {
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
  {
    // The inner scope releases the pointer first and then ends the thread, both before
    // CoUninitialize. The pointer is declared after the thread for that reason, as locals are
    // destroyed in reverse order.
    apartment_thread sta;
    com_ptr<IObjectOptions> options;
    // The object is created on the apartment's thread but used from this one, which is
    // multithreaded, so the calls below cross between apartments.
    ASSERT_EQ(sta.create([](REFIID iid, void **out) { return wizard_module().create_raw(CLSID_ObjectOptions, iid, out); },
                         IID_IObjectOptions, options.put_void()),
              S_OK);
    variant why;
    set_text(why, u"approved");
    ASSERT_EQ(set(options.get(), u"Why", *why.get()), S_OK);
    variant read;
    get(options.get(), u"why", read);
    EXPECT_EQ(bstr_view(V_BSTR(read.get())), u"approved");
    EXPECT_EQ(set(options.get(), u"Colour", i4(1)), DISP_E_UNKNOWNNAME);
    // The error record was made on the object's side; it has to arrive on the calling thread with
    // its interface, source and description intact.
    expect_error(u"SetProperty: no property \"Colour\"");
  }
  CoUninitialize();
}

}  // namespace
