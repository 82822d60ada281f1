// The standard font: OleCreateFontIndirect, IFont properties, IFontDisp.
#include <gtest/gtest.h>

#include <olectl.h>

#include "oleaut_test_support.h"

using namespace oleaut_test;

namespace {

// Owns one interface pointer.
template <class I> class com_holder {
 public:
  // An empty holder starts with a null pointer, to be filled through out().
  com_holder() = default;
  // Releases the one reference held. The pointer is still null when creation or a query failed,
  // and then nothing is called.
  ~com_holder() {
    if (p_) p_->Release();
  }
  // Copying is disabled because two holders of one reference would each release it.
  com_holder(const com_holder &) = delete;
  com_holder &operator=(const com_holder &) = delete;
  I *get() const { return p_; }
  // There is no null check here, so a test must assert that the pointer was obtained before using
  // it.
  I *operator->() const { return p_; }
  // Gives creation functions and QueryInterface the address to write to. A pointer already held is
  // overwritten without a release, so each holder is filled at most once.
  void **out() { return reinterpret_cast<void **>(&p_); }

 private:
  I *p_ = nullptr;
};

// Builds a plain 12-point, normal-weight description for the tests to adjust. The name is borrowed
// and must outlive the description, which string literals do. The const_cast is needed because
// lpstrName is not const.
FONTDESC description(LPCOLESTR name) {
  FONTDESC fd = {};
  fd.cbSizeofstruct = sizeof(FONTDESC);
  fd.lpstrName = const_cast<LPOLESTR>(name);
  // CY counts ten-thousandths, so 12 * 10000 = 120000.
  fd.cySize.int64 = 120000;  // 12 points
  fd.sWeight = 400;
  fd.sCharset = 0;
  return fd;
}

// Wine realises the font through GDI and reports the size, face and
// character set it got; the layer has no GDI and keeps what it is given.
bool gdi_realises_sizes() { return running_under_wine(); }

TEST(Font, CreatedFromTheDescription) {
  FONTDESC fd = description(OLESTR("Courier New"));
  fd.sWeight = 700;
  fd.sCharset = 1;
  fd.fItalic = TRUE;
  fd.fStrikethrough = TRUE;
  com_holder<IFont> font;
  ASSERT_EQ(OleCreateFontIndirect(&fd, IID_IFont, font.out()), S_OK);
  SHORT weight = 0, charset = 0;
  // Each flag starts as the opposite of the expected value, so a getter that reports success
  // without writing is caught.
  BOOL bold = FALSE, italic = FALSE, underline = TRUE, strike = FALSE;
  EXPECT_EQ(font->get_Weight(&weight), S_OK);
  EXPECT_EQ(weight, 700);
  EXPECT_EQ(font->get_Bold(&bold), S_OK);
  EXPECT_TRUE(bold);
  EXPECT_EQ(font->get_Charset(&charset), S_OK);
  // The call itself must succeed everywhere; only the value depends on GDI.
  if (!gdi_realises_sizes()) {
    EXPECT_EQ(charset, 1);
  }
  EXPECT_EQ(font->get_Italic(&italic), S_OK);
  EXPECT_TRUE(italic);
  EXPECT_EQ(font->get_Underline(&underline), S_OK);
  EXPECT_FALSE(underline);
  EXPECT_EQ(font->get_Strikethrough(&strike), S_OK);
  EXPECT_TRUE(strike);
  if (!gdi_realises_sizes()) {
    CY size;
    EXPECT_EQ(font->get_Size(&size), S_OK);
    EXPECT_EQ(size.int64, 120000);
    bstr_holder name;
    EXPECT_EQ(font->get_Name(name.out()), S_OK);
    EXPECT_EQ(name.text(), "Courier New");
  }
}

TEST(Font, PropertiesCanBeSetAndRead) {
  FONTDESC fd = description(OLESTR("Arial"));
  com_holder<IFont> font;
  ASSERT_EQ(OleCreateFontIndirect(&fd, IID_IFont, font.out()), S_OK);
  bstr_holder name("Times New Roman");
  EXPECT_EQ(font->put_Name(name.get()), S_OK);
  // The one variable serves three getters, with expected values TRUE, FALSE, TRUE. Each differs
  // from the one before, so a value left over from the previous read cannot pass.
  BOOL b = FALSE;
  EXPECT_EQ(font->put_Underline(TRUE), S_OK);
  EXPECT_EQ(font->get_Underline(&b), S_OK);
  EXPECT_TRUE(b);
  EXPECT_EQ(font->put_Italic(FALSE), S_OK);
  EXPECT_EQ(font->get_Italic(&b), S_OK);
  EXPECT_FALSE(b);
  EXPECT_EQ(font->put_Strikethrough(TRUE), S_OK);
  EXPECT_EQ(font->get_Strikethrough(&b), S_OK);
  EXPECT_TRUE(b);
  SHORT s = 0;
  EXPECT_EQ(font->put_Charset(2), S_OK);
  EXPECT_EQ(font->get_Charset(&s), S_OK);
  if (!gdi_realises_sizes()) {
    EXPECT_EQ(s, 2);
  }
  if (!gdi_realises_sizes()) {
    CY size;
    // 105000 is 10.5 points, a size that is not a whole number.
    size.int64 = 105000;
    EXPECT_EQ(font->put_Size(size), S_OK);
    // Cleared so that the comparison sees what get_Size wrote and not the value just passed in.
    size.int64 = 0;
    EXPECT_EQ(font->get_Size(&size), S_OK);
    EXPECT_EQ(size.int64, 105000);
    bstr_holder got;
    EXPECT_EQ(font->get_Name(got.out()), S_OK);
    EXPECT_EQ(got.text(), "Times New Roman");
  }
}

// A weight to set and the exact BOOL that get_Bold should then report.
struct weight_case {
  SHORT weight;
  BOOL bold;
};
class FontWeight : public ::testing::TestWithParam<weight_case> {};

TEST_P(FontWeight, BoldFollowsTheWeight) {
  FONTDESC fd = description(OLESTR("Arial"));
  com_holder<IFont> font;
  ASSERT_EQ(OleCreateFontIndirect(&fd, IID_IFont, font.out()), S_OK);
  ASSERT_EQ(font->put_Weight(GetParam().weight), S_OK);
  SHORT weight = 0;
  // 7 is neither TRUE nor FALSE, so an unwritten result fails in both kinds of row.
  BOOL bold = 7;
  EXPECT_EQ(font->get_Weight(&weight), S_OK);
  EXPECT_EQ(weight, GetParam().weight);
  EXPECT_EQ(font->get_Bold(&bold), S_OK);
  EXPECT_EQ(bold, GetParam().bold);
}

// Boldness begins just above 550: 550 is not bold and 551 is. The weight itself is kept as given,
// even when it is 0 or negative.
INSTANTIATE_TEST_SUITE_P(Weights, FontWeight, ::testing::Values(
    weight_case{0, FALSE}, weight_case{400, FALSE}, weight_case{550, FALSE}, weight_case{551, TRUE},
    weight_case{600, TRUE}, weight_case{700, TRUE}, weight_case{1000, TRUE}, weight_case{-5, FALSE}));

TEST(Font, SettingBoldSetsTheWeight) {
  FONTDESC fd = description(OLESTR("Arial"));
  com_holder<IFont> font;
  ASSERT_EQ(OleCreateFontIndirect(&fd, IID_IFont, font.out()), S_OK);
  SHORT weight = 0;
  ASSERT_EQ(font->put_Bold(TRUE), S_OK);
  font->get_Weight(&weight);
  EXPECT_EQ(weight, 700);
  // Going through 400 here also makes sure the later 700 comes from the third call and not from
  // the first.
  ASSERT_EQ(font->put_Bold(FALSE), S_OK);
  font->get_Weight(&weight);
  EXPECT_EQ(weight, 400);
  // Any nonzero BOOL counts as true, so 5 has the same effect as TRUE.
  ASSERT_EQ(font->put_Bold(5), S_OK);
  font->get_Weight(&weight);
  EXPECT_EQ(weight, 700);
}

TEST(Font, BadArguments) {
  FONTDESC fd = description(OLESTR("Arial"));
  com_holder<IFont> font;
  ASSERT_EQ(OleCreateFontIndirect(&fd, IID_IFont, font.out()), S_OK);
  // A null string is a bad property value, while a null result pointer below is E_POINTER; the two
  // cases have different codes.
  EXPECT_EQ(font->put_Name(nullptr), CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_EQ(font->get_Name(nullptr), E_POINTER);
  EXPECT_EQ(font->get_Bold(nullptr), E_POINTER);
  EXPECT_EQ(font->IsEqual(nullptr), E_POINTER);
  EXPECT_EQ(font->SetRatio(0, 1), E_FAIL);
  EXPECT_EQ(font->SetRatio(1, 1), S_OK);
  // The holder only supplies a slot for the refused interface. The slot must stay null, since the
  // destructor calls Release on whatever is in it.
  com_holder<IUnknown> none;
  EXPECT_EQ(OleCreateFontIndirect(&fd, IID_IStream, none.out()), E_NOINTERFACE);
  EXPECT_EQ(none.get(), nullptr);
}

TEST(Font, CloneIsEqualUntilChanged) {
  FONTDESC fd = description(OLESTR("Arial"));
  com_holder<IFont> font, clone;
  ASSERT_EQ(OleCreateFontIndirect(&fd, IID_IFont, font.out()), S_OK);
  // Clone wants an IFont** and out() returns void**, so the cast restores the type of the same
  // slot.
  ASSERT_EQ(font->Clone(reinterpret_cast<IFont **>(clone.out())), S_OK);
  EXPECT_NE(clone.get(), font.get());
  EXPECT_EQ(font->IsEqual(clone.get()), S_OK);
  clone->put_Italic(TRUE);
  // S_FALSE is a success code, so SUCCEEDED could not tell equal from different; the exact value
  // is compared.
  EXPECT_EQ(font->IsEqual(clone.get()), S_FALSE);
}

TEST(Font, InterfacesShareOneObject) {
  FONTDESC fd = description(OLESTR("Arial"));
  com_holder<IFont> font;
  ASSERT_EQ(OleCreateFontIndirect(&fd, IID_IFont, font.out()), S_OK);
  com_holder<IDispatch> disp;
  ASSERT_EQ(font->QueryInterface(IID_IDispatch, disp.out()), S_OK);
  // COM identity requires one object to return the same IUnknown pointer whichever interface is
  // asked, so a and b must match.
  com_holder<IUnknown> a, b;
  ASSERT_EQ(font->QueryInterface(IID_IUnknown, a.out()), S_OK);
  ASSERT_EQ(disp->QueryInterface(IID_IUnknown, b.out()), S_OK);
  EXPECT_EQ(a.get(), b.get());
  com_holder<IFont> again;
  // Going back from IDispatch must reach the original IFont, not a new wrapper around the font.
  ASSERT_EQ(disp->QueryInterface(IID_IFont, again.out()), S_OK);
  EXPECT_EQ(again.get(), font.get());
  com_holder<IDispatch> by_disp;
  ASSERT_EQ(OleCreateFontIndirect(&fd, IID_IDispatch, by_disp.out()), S_OK);
}

TEST(Font, DispatchReadsAndWritesTheProperties) {
  FONTDESC fd = description(OLESTR("Arial"));
  fd.sWeight = 700;
  com_holder<IDispatch> disp;
  ASSERT_EQ(OleCreateFontIndirect(&fd, IID_IDispatch, disp.out()), S_OK);
  // A property read takes no arguments, so one empty parameter block serves all the reads.
  DISPPARAMS none = {};
  variant_holder result;
  ASSERT_EQ(disp->Invoke(DISPID_FONT_BOLD, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  // The type is checked before the value, because the members of a VARIANT share storage.
  EXPECT_EQ(V_VT(&result), VT_BOOL);
  // VARIANT_TRUE is -1, not the 1 of BOOL TRUE.
  EXPECT_EQ(V_BOOL(&result), VARIANT_TRUE);
  ASSERT_EQ(disp->Invoke(DISPID_FONT_WEIGHT, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(V_VT(&result), VT_I2);
  EXPECT_EQ(V_I2(&result), 700);
  ASSERT_EQ(disp->Invoke(DISPID_FONT_NAME, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(V_VT(&result), VT_BSTR);
  ASSERT_EQ(disp->Invoke(DISPID_FONT_SIZE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(V_VT(&result), VT_CY);
  EXPECT_EQ(disp->Invoke(55, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);

  VARIANT arg;
  // The boolean property is given a VT_I4, so Invoke must convert it. The variant holds a plain
  // integer and owns nothing, so it needs no clearing.
  V_VT(&arg) = VT_I4;
  V_I4(&arg) = 0;
  // A property put names its value argument DISPID_PROPERTYPUT; the one argument in params is that
  // named one.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params = {&arg, &put, 1, 1};
  ASSERT_EQ(disp->Invoke(DISPID_FONT_BOLD, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr), S_OK);
  com_holder<IFont> font;
  ASSERT_EQ(disp->QueryInterface(IID_IFont, font.out()), S_OK);
  SHORT weight = 0;
  font->get_Weight(&weight);
  // Turning bold off through IDispatch must show up in IFont as weight 400, just as
  // put_Bold(FALSE) does.
  EXPECT_EQ(weight, 400);

  LPOLESTR name = const_cast<LPOLESTR>(OLESTR("italic"));
  // Starts at a different value from the expected one, so the lookup has to write its answer. The
  // lower-case spelling must be found.
  DISPID id = 99;
  ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(id, DISPID_FONT_ITALIC);
}

TEST(Font, ReferenceCountingIsPlain) {
  FONTDESC fd = description(OLESTR("Arial"));
  // A raw pointer is used because the test drops the last reference itself; a holder would release
  // it once more.
  IFont *font = nullptr;
  ASSERT_EQ(OleCreateFontIndirect(&fd, IID_IFont, reinterpret_cast<void **>(&font)), S_OK);
  EXPECT_EQ(font->AddRef(), 2u);
  EXPECT_EQ(font->Release(), 1u);
  EXPECT_EQ(font->Release(), 0u);
}

}  // namespace
