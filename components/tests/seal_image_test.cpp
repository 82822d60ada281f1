// The electronic seal's image: the URL forms it reads (local files and data:
// URLs) and those it refuses, the image cache, the image's size, and the
// image given as bytes through ImageData.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "../common/utf8.h"
#include "component_support.h"
#include "encode.h"
#include "quillmere/com/signature.h"

using namespace quillmere::components::testing;
using quillmere::components::utf16_of;
using quillmere::components::utf8_of;
using namespace QmSigCOMLib;
namespace render = quillmere::render;

namespace {

using bytes = std::vector<unsigned char>;

// An image file of w x h pixels in the format.
bytes image_file(uint32_t w, uint32_t h, render::image_format format) {
  // The tests tell images apart by their width and height alone, so the fill is a single colour.
  // Equal arguments must give equal bytes, since one test compares a file's content with a second
  // call's result.
  render::image img(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h)));
  cairo_t *cr = cairo_create(img.surface());
  cairo_set_source_rgb(cr, 0.8, 0.1, 0.1);
  cairo_paint(cr);
  cairo_destroy(cr);
  render::encode_result r = render::encode(img, {format, 24});
  EXPECT_TRUE(r) << r.error;
  return r ? *r.value : bytes{};
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the seal can read it. Opening it for output also empties an existing file, which the
// cache test relies on when it replaces an image.
void write_file(const std::string &path, const bytes &content) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(content.data()), std::streamsize(content.size()));
}

std::string base64(const bytes &b) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes. It returns the length without the NUL, and the text is cut to that: 5
  // bytes need 4 * 2 + 1 = 9 characters of room and end as 8.
  std::string text(4 * ((b.size() + 2) / 3) + 1, '\0');
  text.resize(size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char *>(text.data()), b.data(), int(b.size()))));
  return text;
}

std::string percent_encoded(const bytes &b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  // Every byte is escaped, even those a URL could carry as they are: 0x42 gives "%42", the high
  // four bits first.
  for (unsigned char c : b) text += {'%', digits[c >> 4], digits[c & 15]};
  return text;
}

// A folder of sample files for the suite, under the build's temporary folder.
class SealImage : public ::testing::Test {
 public:
  // GoogleTest runs this once for each suite, and the fixtures derived from SealImage inherit it.
  // Each suite therefore makes its own folder and removes it before the next suite sets the shared
  // name again.
  static void SetUpTestSuite() {
    const char *temp = getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/qm-seal-image-XXXXXX";
    // mkdtemp replaces the X's in the string itself, so the folder's name is known only after the
    // call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    write_file(folder + "/seal.png", image_file(7, 5, render::image_format::png));
    // The space and the two UTF-8 bytes C3 A9 match the escapes %20 and %c3%A9 of the
    // percent-encoded case in url_cases.
    write_file(folder + "/seal image \xC3\xA9.png", image_file(7, 5, render::image_format::png));
    write_file(folder + "/notes.txt", {'n', 'o', 't', 'e', 's'});
  }
  static void TearDownTestSuite() {
    // With an error_code, remove_all reports a failure there and does not throw, so a leftover
    // folder does not fail the tests.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  static std::string folder;

 protected:
  com_ptr<IeSeal2> seal = signature_module().create<IeSeal2>(CLSID_eSeal);

  HRESULT set_url(const std::string &url) {
    bstr text(utf16_of(url));
    return seal->put_URL(text.get());
  }
  // Each call is a use of the image, and with the cache off that means a new read of the file. The
  // -1 stays only if get_Width writes nothing.
  LONG width() {
    LONG w = -1;
    EXPECT_EQ(seal->get_Width(&w), S_OK);
    return w;
  }
};
std::string SealImage::folder;

// The URL is built by a function because the table is initialised before SetUpTestSuite has made
// the folder. A bad form is refused by put_URL, while a well-formed URL whose file or image is bad
// is accepted and fails only when used. For a URL refused at once, use_answer is never read.
struct url_case {
  const char *name;
  std::function<std::string(const std::string &folder)> url;
  HRESULT set_answer;    // of put_URL
  HRESULT use_answer;    // of get_Width, when put_URL took it
  const char *error;     // a part of the description of the refusal
};
void PrintTo(const url_case &c, std::ostream *os) { *os << c.name; }

const url_case url_cases[] = {
    {"file_with_an_empty_host", [](auto &f) { return "file://" + f + "/seal.png"; }, S_OK, S_OK, ""},
    {"file_without_a_host", [](auto &f) { return "file:" + f + "/seal.png"; }, S_OK, S_OK, ""},
    {"file_on_localhost", [](auto &f) { return "file://LocalHost" + f + "/seal.png"; }, S_OK, S_OK, ""},
    {"file_percent_encoded", [](auto &f) { return "file://" + f + "/seal%20image%20%c3%A9.png"; }, S_OK, S_OK, ""},
    {"file_missing", [](auto &f) { return "file://" + f + "/none.png"; }, S_OK, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
     "get_Width: the seal image \"file://"},
    {"file_that_is_no_image", [](auto &f) { return "file://" + f + "/notes.txt"; }, S_OK, E_INVALIDARG,
     "\" is not an image: not a PNG, JPEG or BMP file"},
    {"file_that_is_a_folder", [](auto &f) { return "file://" + f; }, S_OK, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
     "names a file that may not be read, or a folder"},
    {"file_relative_refused", [](auto &) { return "file:seal.png"; }, E_INVALIDARG, S_OK,
     "put_URL: \"file:seal.png\" has no absolute path"},
    {"file_on_another_host_refused", [](auto &) { return "file://server/share/seal.png"; }, E_INVALIDARG, S_OK,
     "\"file://server/share/seal.png\" names the host \"server\": only local files are read"},
    {"file_with_a_bad_escape_refused", [](auto &) { return "file:///seal%2.png"; }, E_INVALIDARG, S_OK,
     "has a '%' in its path that is not followed by two hexadecimal digits"},
    {"file_with_a_nul_refused", [](auto &) { return "file:///seal%00.png"; }, E_INVALIDARG, S_OK, "has a NUL character"},
    {"file_with_a_query_refused", [](auto &) { return "file:///seal.png?v=2"; }, E_INVALIDARG, S_OK, "has a query"},
    {"data_base64_png",
     [](auto &) { return "data:image/png;base64," + base64(image_file(7, 5, render::image_format::png)); }, S_OK, S_OK,
     ""},
    {"data_base64_over_lines_and_in_capitals",
     [](auto &) {
       // The line break after 40 characters must be skipped in decoding. The scheme, media type
       // and "base64" are in capitals because their case must not matter; the data keep theirs,
       // since case carries meaning in base64.
       std::string b = base64(image_file(7, 5, render::image_format::jpeg));
       return "DATA:IMAGE/JPEG;BASE64," + b.substr(0, 40) + "\r\n" + b.substr(40);
     },
     S_OK, S_OK, ""},
    {"data_percent_encoded_bmp",
     [](auto &) { return "data:image/bmp," + percent_encoded(image_file(7, 5, render::image_format::bmp)); }, S_OK,
     S_OK, ""},
    {"data_of_another_media_type_refused", [](auto &) { return "data:text/plain;base64,QUJD"; }, E_INVALIDARG, S_OK,
     "holds the media type \"text/plain\": a seal image is image/png, image/jpeg or image/bmp"},
    {"data_without_a_media_type_refused", [](auto &) { return "data:;base64,QUJD"; }, E_INVALIDARG, S_OK,
     "holds the media type \"\""},
    {"data_that_is_not_base64_refused", [](auto &) { return "data:image/png;base64,QU*D"; }, E_INVALIDARG, S_OK,
     "holds data that are not base64"},
    {"data_without_a_comma_refused", [](auto &) { return "data:image/png;base64"; }, E_INVALIDARG, S_OK,
     "has no ',' before its data"},
    {"data_that_is_no_image", [](auto &) { return "data:image/png;base64,QUJD"; }, S_OK, E_INVALIDARG,
     "is not an image: not a PNG, JPEG or BMP file"},
    {"http_refused", [](auto &) { return "http://example.com/seal.png"; }, E_INVALIDARG, S_OK,
     "is neither a file: nor a data: URL (nothing is fetched from a network)"},
};

// SealImage is already a Test, so only the parameter interface is added; TestWithParam would bring
// in a second Test base.
class SealUrlForms : public SealImage, public ::testing::WithParamInterface<url_case> {};

TEST_P(SealUrlForms, AreTakenOrRefusedWhenSetAndReadWhenUsed) {
  const url_case &c = GetParam();
  ASSERT_TRUE(seal);
  ASSERT_EQ(set_url(c.url(folder)), c.set_answer);
  if (FAILED(c.set_answer)) {
    // The expected text is searched for anywhere in the description, because many of the messages
    // quote a URL with the temporary folder's changing name before the part that matters.
    EXPECT_NE(take_error().description.find(utf16_of(c.error)), std::u16string::npos);
    return;
  }
  LONG w = -1, h = -1;
  ASSERT_EQ(seal->get_Width(&w), c.use_answer);
  if (FAILED(c.use_answer)) {
    const std::u16string description = take_error().description;
    EXPECT_NE(description.find(utf16_of(c.error)), std::u16string::npos) << utf8_of(description);
    // On failure the output is set to 0; the -1 from before the call must not remain.
    EXPECT_EQ(w, 0);
    return;
  }
  ASSERT_EQ(seal->get_Height(&h), S_OK);
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 5);
}

INSTANTIATE_TEST_SUITE_P(Urls, SealUrlForms, ::testing::ValuesIn(url_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The expected width is the only thing that differs between the two runs: 7 is the first image,
// still held, and 9 is the one that replaced it on disk.
struct cache_case {
  const char *name;
  VARIANT_BOOL cache;
  LONG width_after_the_file_changed;
};
void PrintTo(const cache_case &c, std::ostream *os) { *os << c.name; }

class SealImageCache : public SealImage, public ::testing::WithParamInterface<cache_case> {};

TEST_P(SealImageCache, KeepsTheImageReadOrReadsAtEachUse) {
  ASSERT_TRUE(seal);
  // The case's name is in the path because both runs share the suite's folder.
  const std::string path = folder + "/changing-" + GetParam().name + ".png";
  write_file(path, image_file(7, 5, render::image_format::png));
  ASSERT_EQ(seal->put_CacheImage(GetParam().cache), S_OK);
  ASSERT_EQ(set_url("file://" + path), S_OK);
  EXPECT_EQ(width(), 7);
  write_file(path, image_file(9, 4, render::image_format::png));
  // The file is now 9 x 4. With the cache on, the image read for the first width() call still
  // answers 7; with it off, the file is read again and gives 9.
  EXPECT_EQ(width(), GetParam().width_after_the_file_changed);
  // Setting the URL again, or turning the cache off, reads the file anew.
  ASSERT_EQ(set_url("file://" + path), S_OK);
  // The URL's text is the same as before, so it is the act of setting it that drops the kept
  // image, not a change in its value.
  EXPECT_EQ(width(), 9);
  write_file(path, image_file(3, 4, render::image_format::png));
  // In the run with the cache on, the 9-pixel image is held at this point. Turning the cache off
  // must drop it, or width() would still answer 9 and not 3.
  ASSERT_EQ(seal->put_CacheImage(VARIANT_FALSE), S_OK);
  EXPECT_EQ(width(), 3);
}

INSTANTIATE_TEST_SUITE_P(Cache, SealImageCache,
                         ::testing::Values(cache_case{"on_keeps_the_image_until_the_url_changes", VARIANT_TRUE, 7},
                                           cache_case{"off_reads_the_file_at_each_use", VARIANT_FALSE, 9}),
                         [](const auto &info) { return std::string(info.param.name); });

// Having no image is a normal state, not an error: both sizes answer S_OK with 0, and the data are
// VT_EMPTY, not an empty array.
TEST_F(SealImage, WithoutAnImageTheSizeIsZeroAndTheDataEmpty) {
  ASSERT_TRUE(seal);
  LONG w = -1, h = -1;
  ASSERT_EQ(seal->get_Width(&w), S_OK);
  ASSERT_EQ(seal->get_Height(&h), S_OK);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  variant data;
  ASSERT_EQ(seal->get_ImageData(data.get()), S_OK);
  EXPECT_EQ(V_VT(data.get()), VT_EMPTY);
}

// Checks the type before touching V_ARRAY, and copies the bytes while the array is locked, so the
// result does not depend on the VARIANT's lifetime.
bytes bytes_of(const VARIANT &v) {
  EXPECT_EQ(V_VT(&v), VT_ARRAY | VT_UI1);
  if (V_VT(&v) != (VT_ARRAY | VT_UI1)) return {};
  void *data = nullptr;
  EXPECT_EQ(SafeArrayAccessData(V_ARRAY(&v), &data), S_OK);
  const bytes out(static_cast<unsigned char *>(data), static_cast<unsigned char *>(data) + V_ARRAY(&v)->rgsabound[0].cElements);
  SafeArrayUnaccessData(V_ARRAY(&v));
  return out;
}

// URL and ImageData are two sources for one image, and the one set last counts. The three images
// used differ in size or format, so width() and the bytes show which source is in force.
TEST_F(SealImage, ImageDataTakesThePlaceOfTheUrlAndComesBackAsGiven) {
  ASSERT_TRUE(seal);
  ASSERT_EQ(set_url("file://" + folder + "/seal.png"), S_OK);
  const bytes bmp = image_file(11, 6, render::image_format::bmp);
  variant given;
  set_bytes(given, bmp);
  ASSERT_EQ(seal->put_ImageData(*given.get()), S_OK);
  variant read;
  ASSERT_EQ(seal->get_ImageData(read.get()), S_OK);
  // The bytes come back exactly as given, still a BMP: the image is not encoded anew.
  EXPECT_EQ(bytes_of(*read.get()), bmp);
  EXPECT_EQ(width(), 11);
  bstr url;
  // Giving bytes has also cleared the URL that was set before.
  ASSERT_EQ(seal->get_URL(url.put()), S_OK);
  EXPECT_EQ(bstr_view(url.get()), u"");

  // A URL set afterwards is the image again, and ImageData gives its file's bytes.
  ASSERT_EQ(set_url("file://" + folder + "/seal.png"), S_OK);
  variant from_url;
  ASSERT_EQ(seal->get_ImageData(from_url.get()), S_OK);
  EXPECT_EQ(bytes_of(*from_url.get()), image_file(7, 5, render::image_format::png));

  variant nothing;  // VT_EMPTY leaves no image given; the URL stays
  ASSERT_EQ(seal->put_ImageData(*nothing.get()), S_OK);
  // 7 is the width of the file behind the URL, so clearing ImageData did not clear the URL with
  // it.
  EXPECT_EQ(width(), 7);
}

// The value is made by a function that fills a variant belonging to the test, so the images are
// encoded when the case runs, not when the table is built.
struct image_data_case {
  const char *name;
  std::function<void(variant &)> value;
  HRESULT answer;
  const char16_t *error;  // the start of the description
};
void PrintTo(const image_data_case &c, std::ostream *os) { *os << c.name; }

const image_data_case image_data_refusals[] = {
    {"bytes_of_no_image", [](variant &v) { set_bytes(v, {'G', 'I', 'F', '8', '9', 'a'}); }, E_INVALIDARG,
     u"put_ImageData: the image data is not an image: not a PNG, JPEG or BMP file"},
    {"a_truncated_png",
     [](variant &v) {
       bytes png = image_file(7, 5, render::image_format::png);
       // Half of the file still starts with the PNG signature, so it is recognised as a PNG and
       // the error comes from reading it, which is why the expected text ends in "PNG: " and not
       // in the list of formats.
       png.resize(png.size() / 2);
       set_bytes(v, png);
     },
     E_INVALIDARG, u"put_ImageData: the image data is not an image: PNG: "},
    {"a_text", [](variant &v) { set_text(v, u"data:image/png;base64,QUJD"); }, DISP_E_TYPEMISMATCH,
     u"put_ImageData: the image data must be an array of bytes"},
};

class SealImageDataRefusals : public SealImage, public ::testing::WithParamInterface<image_data_case> {};

// A valid 4 x 3 image is set first. The width of 4 at the end shows that a refused value neither
// replaces nor clears it, so the new data must be checked before the old are let go.
TEST_P(SealImageDataRefusals, KeepTheImageThereWas) {
  ASSERT_TRUE(seal);
  variant first;
  set_bytes(first, image_file(4, 3, render::image_format::jpeg));
  ASSERT_EQ(seal->put_ImageData(*first.get()), S_OK);
  variant value;
  GetParam().value(value);
  EXPECT_EQ(seal->put_ImageData(*value.get()), GetParam().answer);
  // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
  // rest of the message free.
  EXPECT_EQ(take_error().description.rfind(GetParam().error, 0), 0u);
  EXPECT_EQ(width(), 4);
}

INSTANTIATE_TEST_SUITE_P(ImageData, SealImageDataRefusals, ::testing::ValuesIn(image_data_refusals),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
