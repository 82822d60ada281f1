// The electronic seal's capture: the signature it puts into the control
// carries the seal's image and settings, who, why, when and the number, is
// bound to the Hash's data and sealed with the Key as a pen capture is, keeps
// all of it through its stored data, and renders as the seal.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "component_support.h"
#include "decode.h"
#include "encode.h"
#include "quillmere/com/signature.h"
#include "render.h"
#include "seal_picture.h"
#include "signature_data.h"

using namespace quillmere::components::testing;
using namespace QmSigCOMLib;
namespace render = quillmere::render;
namespace sigdata = quillmere::sigdata;

namespace {

using bytes = std::vector<unsigned char>;

// Written as 0xRRGGBB, with the same three parts that seal_png() paints. The pixel checks add
// 0xFF000000, the alpha of an opaque pixel.
constexpr uint32_t seal_colour = 0x3366CC;

// Paints a 40 x 20 image in one flat colour, so a pixel check need not care which point of the
// image it hits. One test compares a second call's result with the stored image byte for byte, so
// the encoding must be the same each time. If encoding fails, the test is marked failed and the
// result is empty.
bytes seal_png() {
  render::image img(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 20));
  cairo_t *cr = cairo_create(img.surface());
  cairo_set_source_rgb(cr, 0x33 / 255.0, 0x66 / 255.0, 0xCC / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  render::encode_result r = render::encode(img, {render::image_format::png, 24});
  EXPECT_TRUE(r) << r.error;
  return r ? *r.value : bytes{};
}

// One seal with the control, Hash and Key it may be used with, made anew for each test. The tests
// assert the pointers they need before the first call, because a failed creation would otherwise
// only show as a null dereference.
struct seal_rig {
  com_ptr<IeSeal2> seal = signature_module().create<IeSeal2>(CLSID_eSeal);
  com_ptr<ISigCtl2> control = signature_module().create<ISigCtl2>(CLSID_SigCtl);
  com_ptr<IHash> hash = signature_module().create<IHash>(CLSID_Hash);
  com_ptr<IKey> key = signature_module().create<IKey>(CLSID_Key);
  variant who, why;

  seal_rig() {
    set_text(who, u"Records Office");
    set_text(why, u"Certified copy");
  }
  // Returns void because ASSERT_EQ needs that. A failure here leaves only this function, and the
  // caller carries on.
  void give_image() {
    variant image;
    set_bytes(image, seal_png());
    ASSERT_EQ(seal->put_ImageData(*image.get()), S_OK);
  }
  // The two VARIANTs only borrow the pointers: no reference is added and neither is cleared, so
  // the rig remains the owner. Without hash and key they are still VT_DISPATCH, holding null,
  // which is how these tests capture without either.
  HRESULT capture(LONG number, LONG &status, ISigCtl *into, bool with_hash_and_key = false) {
    VARIANT h{}, k{};
    V_VT(&h) = V_VT(&k) = VT_DISPATCH;
    V_DISPATCH(&h) = with_hash_and_key ? hash.get() : nullptr;
    V_DISPATCH(&k) = with_hash_and_key ? key.get() : nullptr;
    return seal->Capture(into, number, *who.get(), *why.get(), h, k, &status);
  }
  // get_Signature is expected to answer S_OK even when the control holds no signature; the null
  // pointer returned then is what tells the caller so.
  com_ptr<ISigObj> signature() {
    com_ptr<ISigObj> held;
    EXPECT_EQ(control->get_Signature(held.put()), S_OK);
    return held;
  }
};

// A capture that must leave no signature in the control. It may fail with an HRESULT, checked with
// error, or answer S_OK with a nonzero status, checked with status; the field that does not apply
// is ignored.
struct refusal_case {
  const char *name;
  std::function<void(seal_rig &)> prepare;
  bool without_control;
  HRESULT answer;
  LONG status;          // when the capture answers S_OK
  const char16_t *error;  // the start of the description, when it fails
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const refusal_case &c, std::ostream *os) { *os << c.name; }

const refusal_case refusals[] = {
    {"without_a_control", [](seal_rig &r) { r.give_image(); }, true, E_INVALIDARG, 0,
     u"Capture: no signature control was given"},
    {"without_an_image_status_two", [](seal_rig &) {}, false, S_OK, 2, u""},
    {"with_a_missing_file",
     [](seal_rig &r) {
       // put_URL accepts the address although the file does not exist; the failure comes at the
       // capture, when the image is needed. The folder is missing as well, hence
       // ERROR_PATH_NOT_FOUND.
       bstr url(u"file:///no/such/folder/seal.png");
       ASSERT_EQ(r.seal->put_URL(url.get()), S_OK);
     },
     false, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), 0,
     u"Capture: the seal image \"file:///no/such/folder/seal.png\" names no file"},
    {"with_who_that_is_no_text",
     [](seal_rig &r) {
       // The image is given first, so that its absence cannot be the reason for the refusal.
       r.give_image();
       // Frees the text the rig put there; overwriting the type and pointer without this would
       // leak it.
       VariantClear(r.who.get());
       V_VT(r.who.get()) = VT_DISPATCH;
       V_DISPATCH(r.who.get()) = r.hash.detach();  // the VARIANT owns it now
     },
     false, DISP_E_TYPEMISMATCH, 0, u"Capture: who must be a text"},
};

class SealCaptureRefusals : public ::testing::TestWithParam<refusal_case> {};

TEST_P(SealCaptureRefusals, LeaveTheControlAsItWas) {
  const refusal_case &c = GetParam();
  seal_rig rig;
  ASSERT_TRUE(rig.seal && rig.control);
  c.prepare(rig);
  // Starts at a value no case expects, so the status comparison passes only if Capture wrote to
  // it.
  LONG status = -1;
  ASSERT_EQ(rig.capture(7, status, c.without_control ? nullptr : rig.control.get()), c.answer);
  if (SUCCEEDED(c.answer))
    EXPECT_EQ(status, c.status);
  else
    EXPECT_EQ(take_error().description.rfind(c.error, 0), 0u);
  // Checked for each case, including the one that answers S_OK with status 2: a successful HRESULT
  // alone does not mean that a signature was made.
  EXPECT_FALSE(rig.signature());
}

INSTANTIATE_TEST_SUITE_P(Capture, SealCaptureRefusals, ::testing::ValuesIn(refusals),
                         [](const auto &info) { return std::string(info.param.name); });

// Copies the signature's stored form out of its byte array. The copy is made while the array is
// locked, since the pointer is valid only between the access and unaccess calls. A value of
// another type fails the test and gives an empty result, so V_ARRAY is not read from it.
bytes sig_data(ISigObj *signature) {
  variant data;
  EXPECT_EQ(signature->get_SigData(data.get()), S_OK);
  EXPECT_EQ(V_VT(data.get()), VT_ARRAY | VT_UI1);
  if (V_VT(data.get()) != (VT_ARRAY | VT_UI1)) return {};
  void *p = nullptr;
  SafeArrayAccessData(V_ARRAY(data.get()), &p);
  const bytes out(static_cast<unsigned char *>(p),
                  static_cast<unsigned char *>(p) + V_ARRAY(data.get())->rgsabound[0].cElements);
  SafeArrayUnaccessData(V_ARRAY(data.get()));
  return out;
}

// Makes one complete capture before each test. A fatal failure in SetUp keeps the test body from
// running, so the bodies can use signature without checking it again.
class SealCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig.seal && rig.control && rig.hash && rig.key);
    rig.give_image();
    ASSERT_EQ(rig.seal->put_HAlign(2), S_OK);
    ASSERT_EQ(rig.seal->put_VAlign(-9), S_OK);  // kept as given; centred when drawn
    ASSERT_EQ(rig.seal->put_HScale(100), S_OK);
    ASSERT_EQ(rig.seal->put_VScale(30'000), S_OK);  // drawn at most tenfold
    ASSERT_EQ(rig.seal->put_Transparency(-5), S_OK);  // drawn opaque
    bstr name(u"Quillmere Ltd.");
    ASSERT_EQ(rig.seal->put_Name(name.get()), S_OK);
    variant document;
    set_text(document, u"the certified document");
    // The text has to be in the Hash before Capture, because the signature is bound to what the
    // Hash holds at that moment.
    ASSERT_EQ(rig.hash->Add(*document.get()), S_OK);
    VARIANT fresh{};
    // VT_ERROR with DISP_E_PARAMNOTFOUND is how Automation passes an omitted optional argument, so
    // Set is given the key type but no key value.
    V_VT(&fresh) = VT_ERROR;
    V_ERROR(&fresh) = DISP_E_PARAMNOTFOUND;
    ASSERT_EQ(rig.key->Set(KeyType_SHA256, fresh), S_OK);
    LONG status = -1;
    ASSERT_EQ(rig.capture(42, status, rig.control.get(), true), S_OK);
    ASSERT_EQ(status, 0);
    signature = rig.signature();
    ASSERT_TRUE(signature);
  }
  // Reads the record back from the bytes of SigData, so the tests that use it check what is
  // stored, not the state of the live object.
  sigdata::signature_record stored_record() {
    auto read = sigdata::read_signature(sig_data(signature.get()));
    EXPECT_TRUE(read.ok()) << read.error;
    return read.ok() ? *read.value : sigdata::signature_record{};
  }

  seal_rig rig;
  com_ptr<ISigObj> signature;
};

TEST_F(SealCapture, TheSignatureCarriesTheSealAndTheCaptureFacts) {
  bstr who, number;
  ASSERT_EQ(signature->get_Who(who.put()), S_OK);
  EXPECT_EQ(bstr_view(who.get()), u"Records Office");
  DATE when = 0;
  // A DATE counts days from 30 December 1899, so the initial 0 cannot pass the check below.
  ASSERT_EQ(signature->get_When(0, &when), S_OK);
  EXPECT_GT(when, 45000.0);  // after 2023
  com_ptr<ISigObj2> facts;
  ASSERT_EQ(signature->QueryInterface(IID_ISigObj2, facts.put_void()), S_OK);
  bstr key(u"eSealNumber");
  // The number was passed to Capture as the LONG 42 and comes back as text under this name.
  ASSERT_EQ(facts->get_ExtraData(key.get(), number.put()), S_OK);
  EXPECT_EQ(bstr_view(number.get()), u"42");
  VARIANT_BOOL captured = VARIANT_FALSE;
  ASSERT_EQ(signature->get_IsCaptured(&captured), S_OK);
  EXPECT_EQ(captured, VARIANT_TRUE);

  const sigdata::signature_record record = stored_record();
  ASSERT_TRUE(record.eseal);
  bstr id;
  ASSERT_EQ(rig.seal->get_Id(id.put()), S_OK);
  // The out-of-range values -9, 30000 and -5 are expected unchanged: limits are applied when the
  // seal is drawn, not when it is stored. The Id is read from the seal because each seal has its
  // own.
  const sigdata::eseal_image expected{seal_png(), 2, -9, 100, 30'000, -5, u"Quillmere Ltd.", std::u16string(bstr_view(id.get()))};
  EXPECT_EQ(*record.eseal, expected);
  EXPECT_EQ(record.why, u"Certified copy");
  EXPECT_EQ(record.pad_name, u"eSeal");
  // No ink of its own, on a pad the size of the image.
  EXPECT_EQ(record.ink.pad_width, 40u);
  // These are the pixel sizes of seal_png(), not the size of a real pad.
  EXPECT_EQ(record.ink.pad_height, 20u);
  EXPECT_TRUE(record.ink.strokes.empty());
}

TEST_F(SealCapture, IsBoundToTheHashAndSealedWithTheKey) {
  LONG check = -1;
  ASSERT_EQ(signature->CheckSignedData(rig.hash.get(), &check), S_OK);
  EXPECT_EQ(check, 0);
  VARIANT with_key{};
  V_VT(&with_key) = VT_DISPATCH;
  V_DISPATCH(&with_key) = rig.key.get();
  ASSERT_EQ(signature->CheckIntegrity(with_key, &check), S_OK);
  EXPECT_EQ(check, 0);
  // The Hash is still live after the capture. Adding text changes what it stands for, so the same
  // check that gave 0 now gives 2.
  variant more;
  set_text(more, u", amended");
  ASSERT_EQ(rig.hash->Add(*more.get()), S_OK);
  ASSERT_EQ(signature->CheckSignedData(rig.hash.get(), &check), S_OK);
  EXPECT_EQ(check, 2);
}

// Loads the stored bytes into a fresh signature object. Getting identical bytes back shows that
// nothing is lost or rewritten on the way, and the integrity check with the same Key shows that
// the seal made with it still holds in the copy.
TEST_F(SealCapture, ItsStoredDataKeepTheSealAndItsKeySeal) {
  const bytes stored = sig_data(signature.get());
  auto copy = signature_module().create<ISigObj>(CLSID_SigObj);
  ASSERT_TRUE(copy);
  variant data;
  set_bytes(data, stored);
  ASSERT_EQ(copy->put_SigData(*data.get()), S_OK);
  EXPECT_EQ(sig_data(copy.get()), stored);
  VARIANT with_key{};
  V_VT(&with_key) = VT_DISPATCH;
  V_DISPATCH(&with_key) = rig.key.get();
  LONG check = -1;
  ASSERT_EQ(copy->CheckIntegrity(with_key, &check), S_OK);
  EXPECT_EQ(check, 0);
}

// Draws from the stored record directly through the renderer. The record has no strokes, so the
// coloured pixels can only come from the seal picture.
TEST_F(SealCapture, RendersAsTheSeal) {
  const sigdata::signature_record record = stored_record();
  const auto picture = quillmere::components::signature::seal_picture_of(record);
  ASSERT_TRUE(picture && picture->picture);
  EXPECT_EQ(picture->picture->width(), 40u);
  EXPECT_EQ(picture->h_align, 2);
  EXPECT_EQ(picture->v_align, -9);
  EXPECT_EQ(picture->v_scale, 30'000);
  EXPECT_EQ(picture->transparency, -5);
  render::render_options o;
  o.width = 200, o.height = 100, o.ink_width = 2;
  o.seal = *picture;
  render::render_result r = render::render_strokes(record.ink, o);
  ASSERT_TRUE(r) << r.error;
  // Fitted to 200 x 100, then ten times as tall: the image's middle rows
  // fill the height, its right edge at the right.
  EXPECT_EQ(r.value.pixel(150, 50), 0xFF000000 | seal_colour);
  // 40 x 20 fits 200 x 100 at five times its size. Ten times taller makes 1000 rows, and centring
  // puts 450 of them above the top edge, so output row 5 is stretched row 455, which falls in
  // image row 9 of 20.
  EXPECT_EQ(r.value.pixel(150, 5), 0xFF000000 | seal_colour);
}

// The same drawing through the COM interface: the PNG comes back as a byte array in the VARIANT
// and is decoded again before its pixel is compared.
TEST_F(SealCapture, RenderBitmapDrawsTheSealPicture) {
  com_ptr<ISigObj3> renderer;
  ASSERT_EQ(signature->QueryInterface(IID_ISigObj3, renderer.put_void()), S_OK);
  bstr png(u"image/png");
  variant file;
  ASSERT_EQ(renderer->RenderBitmap(nullptr, 200, 100, png.get(), 2.0f, 0x000000, 0xFFFFFF, 0, 0,
                                   RenderOutputBinary | RenderColor24BPP, file.get()),
            S_OK);
  ASSERT_EQ(V_VT(file.get()), VT_ARRAY | VT_UI1);
  void *p = nullptr;
  ASSERT_EQ(SafeArrayAccessData(V_ARRAY(file.get()), &p), S_OK);
  const bytes encoded(static_cast<unsigned char *>(p),
                      static_cast<unsigned char *>(p) + V_ARRAY(file.get())->rgsabound[0].cElements);
  SafeArrayUnaccessData(V_ARRAY(file.get()));
  const render::decode_result picture = render::decode(encoded);
  ASSERT_TRUE(picture) << picture.error;
  EXPECT_EQ(picture.value.pixel(150, 50), 0xFF000000 | seal_colour);
}

// Both cases give an empty result, not an error: first a record with no seal at all, then one
// whose image is four bytes that are no image format.
TEST(SealPicture, NoneForASignatureWithoutASealOrWithAnImageThatDoesNotDecode) {
  sigdata::signature_record record;
  EXPECT_FALSE(quillmere::components::signature::seal_picture_of(record));
  record.eseal.emplace().image = {'n', 'o', 'n', 'e'};
  EXPECT_FALSE(quillmere::components::signature::seal_picture_of(record));
}

}  // namespace
