// The signature object's bitmaps: RenderBitmap in every format, depth and
// flag, decoded back with libpng, libjpeg and the BMP header reader, and
// the signature data carried in an image and read back by ReadEncodedBitmap.
#include <gtest/gtest.h>

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "sig_obj_pictures.h"
// libjpeg's own INT32 gives way to the one the Windows headers declared.
#define XMD_H
#include "codec_decoders.h"
#include "embedded_data.h"
#include "signature_data.h"
#include "slot_call.h"

using namespace quillmere::components::testing;
using namespace quillmere::components::testing::pictures;
using namespace QmSigCOMLib;
using quillmere::render::testing::decode;
using quillmere::render::testing::decoded;

namespace {

// The watermark's font caches would otherwise show as leaks.
class font_caches_released : public ::testing::Environment {
 public:
  // Runs after the last test. cairo goes first because its cached fonts hold fontconfig objects,
  // which have to be released before FcFini shuts that library down.
  void TearDown() override {
    cairo_debug_reset_static_data();
    FcFini();
  }
};
// Registered while statics are initialised, before the tests run. GoogleTest owns and deletes the
// environment, so it must not be deleted here.
const auto *const release_font_caches = ::testing::AddGlobalTestEnvironment(new font_caches_released);


// One RenderBitmap call. The defaults form a valid request for a 200 x 100 PNG returned as bytes,
// so a test names just the fields it changes. Designated initialisers must follow the order of
// declaration, so reordering the fields breaks the callers.
struct bitmap_call {
  std::u16string mime = u"image/png";
  LONG flags = RenderOutputBinary;
  LONG width = 200, height = 100;
  FLOAT ink_width = 4, padding_x = 0, padding_y = 0;
  std::u16string file_name{};
};

HRESULT render(ISigObj3 *signature, const bitmap_call &c, variant &out) {
  bstr file(c.file_name), mime(c.mime);
  return signature->RenderBitmap(c.file_name.empty() ? nullptr : file.get(), c.width, c.height, mime.get(),
                                 c.ink_width, LONG(ink_color), LONG(back_color), c.padding_x, c.padding_y, c.flags,
                                 out.get());
}

// Renders and returns the image bytes. A failed call is recorded with its HRESULT and reason but
// does not stop the test; the result is then empty, as it is when the flags ask for text or a
// file, because bytes_of accepts nothing but a byte array.
std::vector<uint8_t> image_of(ISigObj3 *signature, const bitmap_call &c) {
  variant out;
  const HRESULT hr = render(signature, c, out);
  if (FAILED(hr)) {
    const std::u16string why = take_error().description;
    ADD_FAILURE() << std::hex << hr << ": " << std::string(why.begin(), why.end());
  }
  return bytes_of(*out.get());
}

// Compares red, green and blue one by one and ignores alpha, so callers check opacity separately.
// 0xFF2040C0 matches 0x2040C0 at tolerance 0; at 12, a channel of 0x40 accepts 0x34 to 0x4C.
bool close_to(uint32_t argb, uint32_t rgb, int tolerance) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((argb >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

bool any_pixel_close_to(const decoded &d, uint32_t rgb, int tolerance) {
  for (uint32_t p : d.argb)
    if (close_to(p, rgb, tolerance)) return true;
  return false;
}

// One format and what its decoder should report. The depth is per channel for PNG and JPEG but per
// pixel for BMP, so the same 24-bit colour is 8 x 3 in one and 24 in the other.
struct format_case {
  const char *what;
  const char16_t *mime;
  LONG depth_flag;
  unsigned depth, channels;  // as the decoder reports them
  int tolerance;             // JPEG's loss
  uint32_t ink, background;  // as they come out (one bit: black and white)
};

class RenderBitmapFormat : public ::testing::TestWithParam<format_case> {};

TEST_P(RenderBitmapFormat, DecodesAtTheSizeDepthAndColours) {
  const format_case &c = GetParam();
  auto signature = signature_of(a_word);
  const decoded d = decode(image_of(signature.get(), {.mime = c.mime, .flags = RenderOutputBinary | c.depth_flag}));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 200u);
  EXPECT_EQ(d.height, 100u);
  EXPECT_EQ(d.depth, c.depth);
  EXPECT_EQ(d.channels, c.channels);
  // The top left pixel is taken as the background, so the sample ink must leave that corner bare.
  // close_to ignores alpha, hence the separate check that the pixel is opaque.
  EXPECT_TRUE(close_to(d.argb[0], c.background, c.tolerance));
  EXPECT_EQ(d.argb[0] >> 24, 0xFFu);
  EXPECT_TRUE(any_pixel_close_to(d, c.ink, c.tolerance));
}

// One-bit images come out black on white whatever colours were asked for; for JPEG that request
// gives a single 8-bit grey channel. The upper-case IMAGE/JPEG checks that the MIME type ignores
// case.
INSTANTIATE_TEST_SUITE_P(
    MimeTypesAndDepths, RenderBitmapFormat,
    ::testing::Values(format_case{"png_default_depth_is_colour", u"image/png", 0, 8, 3, 0, ink_color, back_color},
                      format_case{"png_1bpp", u"image/png", RenderColor1BPP, 1, 1, 0, 0x000000, 0xFFFFFF},
                      format_case{"png_24bpp", u"image/png", RenderColor24BPP, 8, 3, 0, ink_color, back_color},
                      format_case{"png_32bpp", u"image/png", RenderColor32BPP, 8, 4, 0, ink_color, back_color},
                      format_case{"bmp_1bpp", u"image/bmp", RenderColor1BPP, 1, 1, 0, 0x000000, 0xFFFFFF},
                      format_case{"bmp_24bpp", u"image/bmp", RenderColor24BPP, 24, 3, 0, ink_color, back_color},
                      format_case{"bmp_32bpp", u"image/bmp", RenderColor32BPP, 32, 4, 0, ink_color, back_color},
                      format_case{"jpeg_24bpp", u"IMAGE/JPEG", RenderColor24BPP, 8, 3, 12, ink_color, back_color},
                      format_case{"jpeg_1bpp_is_grey", u"image/jpeg", RenderColor1BPP, 8, 1, 12, 0x000000,
                                  0xFFFFFF}),
    [](const auto &info) { return std::string(info.param.what); });

struct transparency_case {
  const char *what;
  const char16_t *mime;
  LONG depth_flag;
  bool clear;  // the background's alpha is 0; otherwise the background colour, opaque
};

class RenderBitmapTransparency : public ::testing::TestWithParam<transparency_case> {};

// With no depth named, asking for transparency gives an image with alpha if the format can keep
// it; an explicit 24 bpp, or JPEG, falls back to the opaque background colour.
TEST_P(RenderBitmapTransparency, TheBackgroundIsClearWhereTheFileKeepsAlpha) {
  const transparency_case &c = GetParam();
  auto signature = signature_of(a_word);
  const decoded d = decode(
      image_of(signature.get(), {.mime = c.mime, .flags = RenderBackgroundTransparent | c.depth_flag}));
  ASSERT_TRUE(d.ok);
  if (c.clear) {
    EXPECT_EQ(d.argb[0] >> 24, 0u);
    EXPECT_TRUE(any_pixel_close_to(d, ink_color, 0));
  } else {
    EXPECT_EQ(d.argb[0] >> 24, 0xFFu);
    EXPECT_TRUE(close_to(d.argb[0], back_color, 12));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RenderBitmapTransparency,
    ::testing::Values(transparency_case{"png_default_depth_keeps_alpha", u"image/png", 0, true},
                      transparency_case{"png_32bpp", u"image/png", RenderColor32BPP, true},
                      transparency_case{"bmp_default_depth_keeps_alpha", u"image/bmp", 0, true},
                      transparency_case{"bmp_32bpp", u"image/bmp", RenderColor32BPP, true},
                      transparency_case{"png_24bpp_shows_the_background_colour", u"image/png", RenderColor24BPP,
                                        false},
                      transparency_case{"jpeg_shows_the_background_colour", u"image/jpeg", 0, false}),
    [](const auto &info) { return std::string(info.param.what); });

struct antialias_case {
  const char *what;
  LONG flags;
  bool smooth;  // colours between the ink's and the background's
};

class RenderBitmapAntialias : public ::testing::TestWithParam<antialias_case> {};

TEST_P(RenderBitmapAntialias, EdgesAreSmoothUnlessADepthIsNamedWithoutTheFlag) {
  const antialias_case &c = GetParam();
  auto signature = signature_of(a_word);
  const decoded d = decode(image_of(signature.get(), {.flags = c.flags}));
  ASSERT_TRUE(d.ok);
  // The distinct pixel values of the image. Hard edges leave exactly two, opaque ink and opaque
  // background; smoothing adds blends, so there are more than two.
  const std::set<uint32_t> colours(d.argb.begin(), d.argb.end());
  if (c.smooth)
    EXPECT_GT(colours.size(), 2u);
  else
    EXPECT_EQ(colours, (std::set<uint32_t>{0xFF000000 | ink_color, 0xFF000000 | back_color}));
}

// Flags that name no depth give smooth edges, so an output flag alone changes nothing. Naming 24
// or 32 bpp turns smoothing off unless RenderColorAntiAlias is set too.
INSTANTIATE_TEST_SUITE_P(
    Flags, RenderBitmapAntialias,
    ::testing::Values(antialias_case{"no_flags", 0, true}, antialias_case{"output_flag_only", RenderOutputBinary, true},
                      antialias_case{"24bpp_alone", RenderColor24BPP, false},
                      antialias_case{"32bpp_alone", RenderColor32BPP, false},
                      antialias_case{"24bpp_antialiased", RenderColor24BPP | RenderColorAntiAlias, true}),
    [](const auto &info) { return std::string(info.param.what); });

// A folder of the suite's own under $TMPDIR, removed with it.
class temporary_folder {
 public:
  // An empty TMPDIR counts as unset. mkdtemp replaces the XXXXXX in place, so pattern then holds
  // the real folder name; if it fails, path_ stays empty and the user has to check that.
  temporary_folder() {
    const char *temp = getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/qm-render-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~temporary_folder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path &path() const { return path_; }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::directory_iterator(path_)) found.push_back(entry.path().filename());
    return found;
  }

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> file_bytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct output_case {
  const char *what;
  LONG flags;
  bool named_file;
  VARTYPE type;
};

class RenderBitmapOutput : public ::testing::TestWithParam<output_case> {};

TEST_P(RenderBitmapOutput, DeliversTheSameImage) {
  const output_case &c = GetParam();
  auto signature = signature_of(a_word);
  // The reference image from a plain binary request. Comparing bytes with a second rendering
  // relies on the same request encoding identically each time.
  const std::vector<uint8_t> image = image_of(signature.get(), {});
  temporary_folder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::filesystem::path file = folder.path() / "signature.png";
  // The temporary stream closes at the end of the statement, so the old content is on disk before
  // the rendering starts.
  std::ofstream(file) << "an older file";  // replaced whole

  bitmap_call call{.flags = c.flags};
  if (c.named_file) call.file_name = std::u16string(file.u16string());
  variant out;
  ASSERT_EQ(render(signature.get(), call, out), S_OK);
  ASSERT_EQ(V_VT(out.get()), c.type);
  if (c.type == (VT_ARRAY | VT_UI1)) {
    EXPECT_EQ(bytes_of(*out.get()), image);
  } else if (c.type == VT_BSTR) {
    const std::u16string text = bstr_view(V_BSTR(out.get()));
    auto decoded_text = quillmere::sigdata::from_signature_text(std::string(text.begin(), text.end()));
    ASSERT_TRUE(decoded_text);
    EXPECT_EQ(*decoded_text.value, image);
  } else {
    EXPECT_EQ(V_I4(out.get()), LONG(image.size()));
    EXPECT_EQ(file_bytes(file), image);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"signature.png"});  // no temporary left behind
  }
}

// Without an output flag the file name decides: given, the image goes to the file; absent, the
// bytes come back. An explicit RenderOutputBinary wins over a file name.
INSTANTIATE_TEST_SUITE_P(
    Flags, RenderBitmapOutput,
    ::testing::Values(output_case{"binary", RenderOutputBinary, false, VT_ARRAY | VT_UI1},
                      output_case{"binary_with_a_file_name_writes_no_file", RenderOutputBinary, true, VT_ARRAY | VT_UI1},
                      output_case{"base64", RenderOutputBase64, false, VT_BSTR},
                      output_case{"file", RenderOutputFilename, true, VT_I4},
                      output_case{"no_flag_and_a_file_name_writes_the_file", 0, true, VT_I4},
                      output_case{"no_flag_and_no_file_name_gives_bytes", 0, false, VT_ARRAY | VT_UI1}),
    [](const auto &info) { return std::string(info.param.what); });

// Pixels that are not the background, by column.
std::pair<uint32_t, uint32_t> ink_columns(const decoded &d) {
  // The start values are the wrong way round, so the first ink pixel sets both; an image without
  // ink returns {width, 0}. Both columns are inclusive. The match is exact, so the image must come
  // from a lossless format, and smoothed edge pixels would count as ink.
  uint32_t left = d.width, right = 0;
  for (uint32_t y = 0; y < d.height; ++y)
    for (uint32_t x = 0; x < d.width; ++x)
      if (!close_to(d.argb[y * d.width + x], back_color, 0)) left = std::min(left, x), right = std::max(right, x);
  return {left, right};
}

struct placement_case {
  const char *what;
  LONG flags;
  uint32_t left, right;  // the ink's outer columns, give or take the ink's width
};

class RenderBitmapPlacement : public ::testing::TestWithParam<placement_case> {};

// Strokes from 100 to 300 of a pad 1000 units wide at 96 units an inch
// (one pixel a unit at true size), drawn 400 pixels wide.
TEST_P(RenderBitmapPlacement, ClippedAndRelativePlaceTheStrokes) {
  const placement_case &c = GetParam();
  auto signature = signature_of(
      u"<ink xmlns=\"http://www.w3.org/2003/InkML\"><annotation type=\"padWidth\">1000</annotation>"
      u"<annotation type=\"padHeight\">500</annotation><annotation type=\"padResolution\">96</annotation>"
      u"<trace>100 100, 200 200, 300 100</trace></ink>");
  // Naming 24 bpp without the smoothing flag gives hard edges, so ink_columns sees no blended
  // fringe.
  const decoded d = decode(image_of(
      signature.get(), {.flags = RenderColor24BPP | c.flags, .width = 400, .height = 200, .ink_width = 2}));
  ASSERT_TRUE(d.ok);
  const auto [left, right] = ink_columns(d);
  // The stroke is 2 pixels wide and can reach past its points, hence the tolerance of 3.
  EXPECT_NEAR(double(left), double(c.left), 3.0);
  EXPECT_NEAR(double(right), double(c.right), 3.0);
}

// The strokes span 100 to 300. Fitting the pad scales by 400 / 1000 = 0.4, giving 40 to 120;
// RenderRelative stretches them over the full 0 to 399. RenderClipped keeps one pixel a unit, so
// 100 to 300 stays; both flags together also move the left edge to 0, giving 0 to 200.
INSTANTIATE_TEST_SUITE_P(
    Flags, RenderBitmapPlacement,
    ::testing::Values(placement_case{"pad_scaled_to_fit", 0, 40, 120},
                      placement_case{"relative_fills_the_image_with_the_strokes", RenderRelative, 0, 399},
                      placement_case{"clipped_at_true_size_on_the_pad", RenderClipped, 100, 300},
                      placement_case{"clipped_and_relative_from_the_top_left", RenderClipped | RenderRelative, 0,
                                     200}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(RenderBitmap, AWatermarkIsFaintTextUnderTheInk) {
  auto signature = signature_of(a_word);
  // Neither request names a depth, so both have smooth edges and the watermark is what differs
  // between them.
  const decoded plain = decode(image_of(signature.get(), {.width = 400, .height = 200}));
  const decoded marked = decode(image_of(signature.get(), {.flags = RenderWatermark, .width = 400, .height = 200}));
  ASSERT_TRUE(plain.ok && marked.ok);
  size_t faint = 0;
  // Counts pixels that the watermark changed to something other than the ink colour. Wanting more
  // than 100 of them rules out a few stray differences.
  for (size_t i = 0; i < plain.argb.size(); ++i)
    if (plain.argb[i] != marked.argb[i] && !close_to(marked.argb[i], ink_color, 40)) ++faint;
  EXPECT_GT(faint, 100u);
}

struct refusal_case {
  const char *what;
  bool holds_signature;
  bitmap_call call;
  HRESULT hr;
  const char16_t *description;
};

class RenderBitmapRefusal : public ::testing::TestWithParam<refusal_case> {};

TEST_P(RenderBitmapRefusal, AnswersAFailureThatNamesTheReason) {
  const refusal_case &c = GetParam();
  auto signature = signature_of(c.holds_signature ? a_word : nullptr);
  variant out;
  EXPECT_EQ(render(signature.get(), c.call, out), c.hr);
  EXPECT_EQ(V_VT(out.get()), VT_EMPTY);
  const error_record error = take_error();
  // Comparing a prefix leaves room for the system's own reason after "cannot be written: ", which
  // varies.
  EXPECT_EQ(error.description.substr(0, std::u16string_view(c.description).size()), c.description);
}

// The folder must not exist, so that creating the file fails even for root.
const std::u16string missing_folder_file = u"/nonexistent-qm-folder/signature.png";

// The two size limits are tested apart: 16385 x 100 is a small area with one side too long, while
// 16384 x 16384 has allowed sides but 256 Mi pixels against the 64 Mi limit. NaN compares false
// with both bounds, so a check for below 0 or above 16384 would let it through.
INSTANTIATE_TEST_SUITE_P(
    Arguments, RenderBitmapRefusal,
    ::testing::Values(
        refusal_case{"no_signature", false, {}, E_FAIL, u"RenderBitmap: the object holds no signature"},
        refusal_case{"unknown_mime_type", true, {.mime = u"image/gif"}, E_INVALIDARG,
                     u"RenderBitmap: the MIME type \"image/gif\" is not an image type it writes"},
        refusal_case{"zero_width", true, {.width = 0}, E_INVALIDARG, u"RenderBitmap: the size 0 x 100 is out of bounds"},
        refusal_case{"negative_height", true, {.height = -5}, E_INVALIDARG,
                     u"RenderBitmap: the size 200 x -5 is out of bounds"},
        refusal_case{"side_over_16384", true, {.width = 16385}, E_INVALIDARG,
                     u"RenderBitmap: the size 16385 x 100 is out of bounds"},
        refusal_case{"area_over_64_mi_pixels", true, {.width = 16384, .height = 16384}, E_INVALIDARG,
                     u"RenderBitmap: the size 16384 x 16384 is out of bounds"},
        refusal_case{"negative_ink_width", true, {.ink_width = -1}, E_INVALIDARG,
                     u"RenderBitmap: the ink width must be 0 to 16384 pixels"},
        refusal_case{"padding_not_a_number", true, {.padding_x = NAN}, E_INVALIDARG,
                     u"RenderBitmap: a padding must be 0 to 16384 pixels"},
        refusal_case{"two_output_flags", true, {.flags = RenderOutputBinary | RenderOutputBase64}, E_INVALIDARG,
                     u"RenderBitmap: more than one output flag is set"},
        refusal_case{"two_depth_flags", true, {.flags = RenderColor1BPP | RenderColor32BPP}, E_INVALIDARG,
                     u"RenderBitmap: more than one colour depth flag is set"},
        refusal_case{"file_output_without_a_name", true, {.flags = RenderOutputFilename}, E_INVALIDARG,
                     u"RenderBitmap: the output to a file needs a file name"},
        refusal_case{"file_in_a_missing_folder", true,
                     {.flags = RenderOutputFilename, .file_name = missing_folder_file}, E_FAIL,
                     u"RenderBitmap: the file \"/nonexistent-qm-folder/signature.png\" cannot be written: "}),
    [](const auto &info) { return std::string(info.param.what); });

// ReadEncodedBitmap of an image RenderBitmap made.
struct carried_case {
  const char *what;
  const char16_t *mime;
  LONG flags;
  bool by_reference;
  // 0 when the image carried signature data and it was read, 1 when the image carries none.
  // ReadEncodedBitmapUnreadable covers the 2 for what cannot be read.
  LONG status;
};

class ReadEncodedBitmapOfARendering : public ::testing::TestWithParam<carried_case> {};

TEST_P(ReadEncodedBitmapOfARendering, ReadsTheCarriedSignatureOrLeavesTheObject) {
  const carried_case &c = GetParam();
  auto source = signature_of(a_word);
  bstr key(u"Case"), value(u"7");
  ASSERT_EQ(source->put_ExtraData(key.get(), value.get()), S_OK);
  variant image;
  ASSERT_EQ(render(source.get(), {.mime = c.mime, .flags = c.flags}, image), S_OK);

  // The target starts with different ink, so a successful read and an untouched object can be told
  // apart.
  constexpr char16_t other[] = u"<ink xmlns=\"http://www.w3.org/2003/InkML\"><trace>1 1, 2 2</trace></ink>";
  auto target = signature_of(other);
  const std::u16string ink_before = ink_of(target.get());
  VARIANT given{};
  V_VT(&given) = V_VT(image.get());
  // given borrows what image owns and must not be cleared. The members share one union, so copying
  // the array pointer also carries the BSTR of the base64 cases.
  V_ARRAY(&given) = V_ARRAY(image.get());
  if (c.by_reference) {
    // By reference, the value holds the address of image's array pointer in place of the pointer,
    // and the type gains VT_BYREF.
    V_VT(&given) |= VT_BYREF;
    V_ARRAYREF(&given) = &V_ARRAY(image.get());
  }
  LONG status = -1;
  ASSERT_EQ(target->ReadEncodedBitmap(given, &status), S_OK);
  EXPECT_EQ(status, c.status);
  if (c.status == 0) {
    EXPECT_EQ(ink_of(target.get()), ink_of(source.get()));
    bstr read;
    ASSERT_EQ(target->get_ExtraData(key.get(), read.put()), S_OK);
    EXPECT_EQ(bstr_view(read.get()), u"7");
  } else {
    EXPECT_EQ(ink_of(target.get()), ink_before);
  }
}

// RenderEncodeData is what puts the signature in: images rendered without it give 1. One-bit and
// JPEG images must return the ink exactly too, although their pixels lose detail.
INSTANTIATE_TEST_SUITE_P(
    Images, ReadEncodedBitmapOfARendering,
    ::testing::Values(carried_case{"png_bytes", u"image/png", RenderEncodeData | RenderOutputBinary, false, 0},
                      carried_case{"png_bytes_by_reference", u"image/png", RenderEncodeData, true, 0},
                      carried_case{"bmp_1bpp_bytes", u"image/bmp", RenderEncodeData | RenderColor1BPP, false, 0},
                      carried_case{"jpeg_base64_text", u"image/jpeg", RenderEncodeData | RenderOutputBase64, false,
                                   0},
                      carried_case{"png_base64_text", u"image/png", RenderEncodeData | RenderOutputBase64, false, 0},
                      carried_case{"png_without_data", u"image/png", RenderOutputBinary, false, 1},
                      carried_case{"jpeg_text_without_data", u"image/jpeg", RenderOutputBase64, false, 1}),
    [](const auto &info) { return std::string(info.param.what); });

std::vector<unsigned char> a_png() {
  auto signature = signature_of(a_word);
  const std::vector<uint8_t> image = image_of(signature.get(), {});
  return {image.begin(), image.end()};
}

struct unreadable_case {
  const char *what;
  // Fills the value inside the running test, so cases that need a rendered image do not render
  // while the cases are being registered.
  std::function<void(variant &)> make;
};

class ReadEncodedBitmapUnreadable : public ::testing::TestWithParam<unreadable_case> {};

TEST_P(ReadEncodedBitmapUnreadable, AnswersTwoAndLeavesTheObject) {
  auto target = signature_of(a_word);
  const std::u16string ink_before = ink_of(target.get());
  variant given;
  GetParam().make(given);
  LONG status = -1;
  ASSERT_EQ(target->ReadEncodedBitmap(*given.get(), &status), S_OK);
  EXPECT_EQ(status, 2);
  EXPECT_EQ(ink_of(target.get()), ink_before);
}

// An empty or null value and unusable text or bytes answer S_OK with status 2; a value of another
// type is an error, tested below. The accented letter lies outside the base64 alphabet.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadEncodedBitmapUnreadable,
    ::testing::Values(
        unreadable_case{"empty", [](variant &) {}},
        unreadable_case{"null", [](variant &v) { V_VT(v.get()) = VT_NULL; }},
        unreadable_case{"null_text",
                        [](variant &v) {
                          V_VT(v.get()) = VT_BSTR;
                          // A null BSTR is COM's other form of the empty string.
                          V_BSTR(v.get()) = nullptr;
                        }},
        unreadable_case{"text_that_is_not_base64", [](variant &v) { set_text(v, u"not an image!"); }},
        unreadable_case{"text_beyond_ascii", [](variant &v) { set_text(v, u"iVBORw0\u00e9"); }},
        unreadable_case{"bytes_of_no_image", [](variant &v) { set_bytes(v, {'G', 'I', 'F', '8', '9', 'a'}); }},
        unreadable_case{"truncated_png",
                        [](variant &v) {
                          auto png = a_png();
                          // A PNG opens with an 8-byte signature and a 25-byte header chunk, 33 in
                          // total, so 40 bytes cut off the image soon after its header.
                          png.resize(40);
                          set_bytes(v, png);
                        }},
        unreadable_case{"png_carrying_what_is_no_signature_data", [](variant &v) {
                          // The picture itself is whole and does carry data, so this must answer 2
                          // and not the 1 for an image without data.
                          const std::vector<unsigned char> png = a_png(), junk = {'j', 'u', 'n', 'k'};
                          auto carried = quillmere::render::embed(png, junk);
                          ASSERT_TRUE(carried);
                          set_bytes(v, {carried.value->begin(), carried.value->end()});
                        }}),
    [](const auto &info) { return std::string(info.param.what); });

TEST(ReadEncodedBitmap, AValueOfAnotherTypeIsATypeMismatch) {
  auto target = signature_of(a_word);
  VARIANT number{};
  V_VT(&number) = VT_I4;
  LONG status = -1;
  EXPECT_EQ(target->ReadEncodedBitmap(number, &status), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(take_error().description, u"ReadEncodedBitmap: the bitmap must be an array of bytes or base64 text");
  EXPECT_EQ(status, 2);
}

// The operations the library calls, through the vtable slots of their
// positions (base 17 and 18, first extension 1, second extension 1 and 3).
TEST(SigObjRenderPositions, EachSlotReachesItsOperation) {
  // Lasts to the end of the test, so the RenderBitmap call below also shows that it needs no
  // display.
  display_variable display(nullptr);  // Render and RenderRect show themselves by their refusal
  // The second trace strikes through the first, so get_CrossedOut has to answer true, which
  // differs from the starting value of crossed.
  auto signature = signature_of(
      u"<ink xmlns=\"http://www.w3.org/2003/InkML\"><trace>0 50, 50 0, 100 100, 150 0, 200 50</trace>"
      u"<trace>0 40, 200 60</trace></ink>");
  void *object = signature.get();

  // The two numbers are where an interface's own operations begin and the position within them,
  // counted from 1. RenderRect is 18 from 0, so the first extension starts after 18, and the
  // second after 23. The error's prefix tells which operation was reached.
  EXPECT_EQ(call_slot<&ISigObj::Render>(object, slot_of(0, 17)), E_FAIL);
  EXPECT_EQ(take_error().description.rfind(u"Render: ", 0), 0u);
  EXPECT_EQ(call_slot<&ISigObj::RenderRect>(object, slot_of(0, 18)), E_FAIL);
  EXPECT_EQ(take_error().description.rfind(u"RenderRect: ", 0), 0u);

  VARIANT_BOOL crossed = VARIANT_FALSE;
  ASSERT_EQ(call_slot<&ISigObj2::get_CrossedOut>(object, slot_of(18, 1), &crossed), S_OK);
  EXPECT_EQ(crossed, VARIANT_TRUE);

  bstr mime(u"image/png");
  variant image;
  ASSERT_EQ(call_slot<&ISigObj3::RenderBitmap>(object, slot_of(23, 1), BSTR(nullptr), LONG(50), LONG(20), mime.get(),
                                               FLOAT(2), LONG(0), LONG(0xFFFFFF), FLOAT(0), FLOAT(0),
                                               LONG(RenderEncodeData), image.get()),
            S_OK);
  EXPECT_EQ(decode(bytes_of(*image.get())).width, 50u);

  // The target begins without ink, so equal ink afterwards must have come from the image.
  auto target = signature_of(nullptr);
  LONG status = -1;
  ASSERT_EQ(call_slot<&ISigObj3::ReadEncodedBitmap>(target.get(), slot_of(23, 3), *image.get(), &status), S_OK);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ink_of(target.get()), ink_of(signature.get()));
}

}  // namespace
