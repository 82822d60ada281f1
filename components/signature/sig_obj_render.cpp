// RenderBitmap and ReadEncodedBitmap over the render room: the flags read
// into render and encode options, the image delivered in the form asked
// for (a file is written beside its place and renamed over it, so that it
// is never seen half written), and the signature data read back out of an
// image's metadata.
#include "sig_obj_render.h"
#include "seal_picture.h"

#include <cairo.h>  // the render room's images are Cairo surfaces
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <utility>
#include <vector>

#include "../common/bstr.h"
#include "../common/decimal.h"
#include "../common/utf8.h"
#include "embedded_data.h"
#include "encode.h"
#include "quillmere/com/sigobj.h"
#include "render.h"
#include "window_drawing.h"

namespace quillmere::components::signature {

using namespace QmSigCOMLib;

namespace {

// Turns a signature record into an image, and gets a record back out of one. Rendering checks the
// request, draws the picture in a step shared with window drawing, encodes the pixels, embeds the
// record's data on request, and answers with bytes, base64 text or a file's size in the caller's
// VARIANT. Window drawing sends the drawn pixels to the display instead of an encoder. Reading
// goes the other way: the VARIANT is reduced to file bytes, from which the carried data is
// extracted and parsed. Failures travel back as an HRESULT with a reason, and the first one ends
// the operation.
constexpr LONG output_flags = RenderOutputBinary | RenderOutputFilename | RenderOutputBase64;
// At most one of these may be set, which draw checks. With none set, draw smooths the edges and
// render_bitmap picks the depth itself.
constexpr LONG depth_flags = RenderColor1BPP | RenderColor24BPP | RenderColor32BPP;

outcome refused(HRESULT hr, std::u16string reason) { return {hr, std::move(reason)}; }

// Subtracting one flips the lowest set bit and the zeros below it, so the AND is zero for a single
// bit: 4 & 3 is 0, but 6 & 5 is 4. Zero itself gives false, so callers test for "no flag"
// separately.
bool single_bit(LONG bits) { return bits != 0 && (bits & (bits - 1)) == 0; }

// The faint text across the image: the product and, when known, the
// capture time in UTC, so that a copy of the image tells where it came from.
std::string watermark_of(const sigdata::signature_record &record) {
  std::string text = "Quillmere";
  if (record.captured_at_ms == 0) return text;
  const time_t seconds = static_cast<time_t>(record.captured_at_ms / 1000);
  tm utc{};
  char when[32];
  // gmtime_r gives null for a year it cannot hold and strftime gives 0 when the text does not fit;
  // either way the buffer is not used and the watermark stays the bare product name. With a
  // four-digit year the text is 21 characters, well within the 32.
  if (gmtime_r(&seconds, &utc) && strftime(when, sizeof when, " %Y-%m-%d %H:%M UTC", &utc)) text += when;
  return text;
}

// A padding in whole pixels, refused when negative, not finite or past a side.
std::optional<uint32_t> padding_pixels(FLOAT padding) {
  // NaN compares false with both bounds and would slip past them, hence the isfinite test. The
  // upper bound also keeps the rounded value within uint32_t.
  if (!std::isfinite(padding) || padding < 0 || padding > FLOAT(render::max_image_side)) return std::nullopt;
  // Halves round away from zero, so 2.5 becomes 3.
  return static_cast<uint32_t>(std::lround(padding));
}

// One owner of a file descriptor.
class file_descriptor {
 public:
  // Takes over the descriptor; a negative one is left alone by the destructor.
  explicit file_descriptor(int fd) : fd_(fd) {}
  file_descriptor(const file_descriptor &) = delete;
  file_descriptor &operator=(const file_descriptor &) = delete;
  ~file_descriptor() {
    // After close() the member is -1, so the number, which the system may already have given to
    // another open, is not closed a second time.
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, so that a failure of the close is seen.
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

// The error is passed in rather than read from errno here, since a caller may unlink a file first
// and that can overwrite it. Denied access and read-only file systems become E_ACCESSDENIED, the
// rest E_FAIL.
outcome file_failure(const std::string &path, const char *step, int error) {
  const HRESULT hr = (error == EACCES || error == EPERM || error == EROFS) ? E_ACCESSDENIED : E_FAIL;
  return refused(hr, u"the file \"" + utf16_of(path) + u"\" cannot be " + utf16_of(step) + u": " +
                         utf16_of(std::strerror(error)));
}

// Writes the bytes to a new file in the same folder (created exclusively,
// so a planted link is never followed) and renames it over the path.
outcome write_file(const std::string &path, std::span<const uint8_t> bytes) {
  // Shared by all calls in the process, so two threads writing the same path get different
  // temporary names; the process id in the name keeps other processes apart.
  static std::atomic<unsigned> written{0};
  const size_t slash = path.rfind('/');
  // The slash stays with the folder: "/a/b.png" splits into "/a/" and "b.png". A bare name gives
  // an empty folder, so the temporary lands in the current directory. It has to share the target's
  // folder because a rename cannot cross file systems.
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return refused(E_INVALIDARG, u"the file name \"" + utf16_of(path) + u"\" names a folder");
  std::string temporary;
  int fd = -1;
  // Only a name already taken is worth another try, with the next counter value; other errors end
  // the loop at once. After 16 taken names errno is still EEXIST and is what gets reported.
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    // For "/a/b.png", process 42 and counter 0 this is "/a/.b.png.42.0.tmp".
    temporary = folder + "." + name + "." + std::to_string(getpid()) + "." + std::to_string(written++) + ".tmp";
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return file_failure(path, "written", errno);
  file_descriptor file(fd);
  size_t done = 0;
  // A write may take fewer bytes than offered, so the loop goes on from what was accepted. With no
  // bytes at all it is skipped and an empty file is put in place.
  while (done < bytes.size()) {
    const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so EIO stands in for it. The value is saved before unlink can
      // change it.
      const int error = n < 0 ? errno : EIO;
      ::unlink(temporary.c_str());
      return file_failure(path, "written", error);
    }
    done += static_cast<size_t>(n);
  }
  // The bytes are forced to disk before the rename, so that a crash does not leave the final name
  // on a file with missing contents. Both calls can report errors that write did not. If fsync
  // fails, close() is not reached and the destructor closes the descriptor.
  if (::fsync(file.get()) != 0 || !file.close()) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return file_failure(path, "written", error);
  }
  // Rename replaces an existing target in one step. If it fails, the old file is still there and
  // only the temporary is removed.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    return file_failure(path, "replaced", error);
  }
  return {};
}

outcome put_bytes(std::span<const uint8_t> bytes, VARIANT *out) {
  variant result;
  SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (!array) return refused(E_OUTOFMEMORY, u"out of memory");
  // The array is attached to the local variant before the access can fail, and out is written only
  // by move_to, so a failure leaves the caller's value as it was.
  V_VT(result.get()) = VT_ARRAY | VT_UI1;
  V_ARRAY(result.get()) = array;
  void *data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return refused(E_UNEXPECTED, u"the array cannot be filled");
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  // The lock ends before the hand-over, since a locked array cannot be destroyed when the VARIANT
  // is cleared later.
  SafeArrayUnaccessData(array);
  result.move_to(out);
  return {};
}

outcome put_text(const std::string &ascii, VARIANT *out) {
  // Widening char by char is right for ASCII alone, where a byte equals its UTF-16 unit; base64
  // text meets that.
  bstr text(std::u16string(ascii.begin(), ascii.end()));
  if (!text.get()) return refused(E_OUTOFMEMORY, u"out of memory");
  V_VT(out) = VT_BSTR;
  V_BSTR(out) = text.detach();
  return {};
}

// The bytes of a locked one-dimensional array, while the owner lives.
class array_bytes {
 public:
  // Each early return leaves locked_ false and the span empty, so ok() tells a failed lock from an
  // array that merely has no elements.
  explicit array_bytes(SAFEARRAY *array) : array_(array) {
    if (!array_ || SafeArrayGetDim(array_) != 1) return;
    LONG low = 0, high = -1;
    if (FAILED(SafeArrayGetLBound(array_, 1, &low)) || FAILED(SafeArrayGetUBound(array_, 1, &high))) return;
    void *data = nullptr;
    if (FAILED(SafeArrayAccessData(array_, &data))) return;
    locked_ = true;
    // Bounds are inclusive and the lower one need not be 0: 5 to 7 is 3 bytes. An empty array has
    // its upper bound one below the lower and counts 0.
    const size_t count = high >= low ? static_cast<size_t>(high - low) + 1 : 0;
    bytes_ = {static_cast<const uint8_t *>(data), count};
  }
  array_bytes(const array_bytes &) = delete;
  array_bytes &operator=(const array_bytes &) = delete;
  ~array_bytes() {
    if (locked_) SafeArrayUnaccessData(array_);
  }
  bool ok() const { return locked_; }
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  // Borrowed: it is unlocked here but not destroyed, so it must outlive this object.
  SAFEARRAY *array_;
  bool locked_ = false;
  std::span<const uint8_t> bytes_;
};

void read_image(std::span<const uint8_t> file, encoded_signature &out) {
  render::extract_result found = render::extract(file);
  // The cast relies on the extraction statuses having the same numbers as the encoded_ constants;
  // renumbering one side means renumbering the other.
  out.status = static_cast<LONG>(found.status);
  if (found.status != render::extract_status::found) return;
  auto read = sigdata::read_signature(found.blob);
  if (!read) {
    out.status = encoded_unreadable;  // a carried blob that is no signature data
    return;
  }
  out.record = std::move(*read.value);
}

// What RenderBitmap and the window drawing share: the picture's size, ink,
// background, padding and the drawing flags, checked and drawn.
struct picture_request {
  LONG width = 0, height = 0;
  FLOAT ink_width = 0;
  LONG ink_color = 0, back_color = 0;
  FLOAT padding_x = 0, padding_y = 0;
  // May still carry output and embedding flags from render_bitmap; draw does not look at those.
  LONG flags = 0;
};

// All checks on the request run before any drawing, so drawn stays untouched when one fails. An
// error from the renderer is reported as E_INVALIDARG with the renderer's own text.
outcome draw(const sigdata::signature_record &record, const picture_request &request, render::render_result &drawn) {
  // Values below 1 are refused before the casts, where a negative side would become a huge number.
  // The area is a limit of its own: 8192 x 8192 is exactly 64 Mi pixels and passes, while 16384 x
  // 16384 has allowed sides but four times that area.
  if (request.width < 1 || request.height < 1 || uint64_t(request.width) > render::max_image_side ||
      uint64_t(request.height) > render::max_image_side ||
      uint64_t(request.width) * uint64_t(request.height) > render::max_image_pixels)
    return refused(E_INVALIDARG, u"the size " + decimal(request.width) + u" x " + decimal(request.height) +
                                     u" is out of bounds (1 to 16384 pixels a side, at most 64 Mi pixels)");
  if (!std::isfinite(request.ink_width) || request.ink_width < 0 || request.ink_width > FLOAT(render::max_image_side))
    return refused(E_INVALIDARG, u"the ink width must be 0 to 16384 pixels");
  const auto padding_x = padding_pixels(request.padding_x), padding_y = padding_pixels(request.padding_y);
  if (!padding_x || !padding_y) return refused(E_INVALIDARG, u"a padding must be 0 to 16384 pixels");
  const LONG flags = request.flags;
  // Tested here so that both image and window rendering refuse it. No depth flag at all is a valid
  // choice.
  if ((flags & depth_flags) && !single_bit(flags & depth_flags))
    return refused(E_INVALIDARG, u"more than one colour depth flag is set");

  render::render_options drawing;
  drawing.width = static_cast<uint32_t>(request.width);
  drawing.height = static_cast<uint32_t>(request.height);
  // Keeps the 0xRRGGBB part and drops the top byte, so 0xFF102030 is drawn as 0x102030.
  drawing.ink_color = static_cast<uint32_t>(request.ink_color) & 0xFFFFFF;
  drawing.background_color = static_cast<uint32_t>(request.back_color) & 0xFFFFFF;
  drawing.ink_width = request.ink_width;
  drawing.padding_x = *padding_x;
  drawing.padding_y = *padding_y;
  drawing.transparent_background = flags & RenderBackgroundTransparent;
  // A caller who names no depth gets the smooth default; one who names a
  // depth says with _colorAntiAlias whether to smooth the edges.
  drawing.antialias = (flags & RenderColorAntiAlias) || !(flags & depth_flags);
  drawing.place = (flags & RenderClipped) ? render::placement::clip : render::placement::scale_to_fit;
  drawing.extent = (flags & RenderRelative) ? render::extent::strokes : render::extent::pad;
  if (flags & RenderWatermark) drawing.watermark = watermark_of(record);
  drawing.seal = seal_picture_of(record);
  drawn = render::render_strokes(record.ink, drawing);
  if (!drawn) return refused(E_INVALIDARG, utf16_of(drawn.error));
  return {};
}

}  // namespace

// The flags and names are settled before the costly drawing starts. Out is touched only by the
// delivery at the end, so an earlier failure leaves it unchanged.
outcome render_bitmap(const sigdata::signature_record *record, const bitmap_request &request, VARIANT *out) {
  if (!record || !sigdata::holds_signature(*record)) return refused(E_FAIL, u"the object holds no signature");
  const auto format = render::format_for_mime_type(utf8_of(request.mime_type));
  if (!format)
    return refused(E_INVALIDARG, u"the MIME type \"" + request.mime_type +
                                     u"\" is not an image type it writes (image/png, image/jpeg, image/bmp)");
  const LONG flags = request.flags;
  if ((flags & output_flags) && !single_bit(flags & output_flags))
    return refused(E_INVALIDARG, u"more than one output flag is set");
  // Without an output flag, a file name given asks for the file, none for the bytes.
  LONG output = flags & output_flags;
  if (!output) output = request.file_name.empty() ? RenderOutputBinary : RenderOutputFilename;
  // Fires only when the file flag was given outright, as the default above picks the file just
  // when there is a name. With the binary or base64 flag, a given name is ignored.
  if (output == RenderOutputFilename && request.file_name.empty())
    return refused(E_INVALIDARG, u"the output to a file needs a file name");
  render::render_result drawn;
  // Initialised by position, so the order must follow picture_request's fields; neighbours share
  // types, and a swap would still compile.
  const picture_request picture{request.width,     request.height,    request.ink_width, request.ink_color,
                                request.back_color, request.padding_x, request.padding_y, flags};
  if (outcome done = draw(*record, picture, drawn); !done) return done;

  const bool transparent = flags & RenderBackgroundTransparent;
  render::encode_options encoding;
  encoding.format = *format;
  // draw has already refused two depth flags, so the order of the tests does not matter. With none
  // set, a transparent background gets 32 bits to have room for alpha, any other 24. A named depth
  // wins even over transparency.
  encoding.bits_per_pixel = (flags & RenderColor1BPP)    ? 1
                            : (flags & RenderColor32BPP) ? 32
                            : (flags & RenderColor24BPP) ? 24
                            : transparent               ? 32
                                                        : 24;
  // Where the file keeps no alpha, a transparent background shows as the background colour.
  encoding.matte = static_cast<uint32_t>(request.back_color) & 0xFFFFFF;
  render::encode_result encoded = render::encode(drawn.value, encoding);
  if (!encoded) return refused(E_FAIL, utf16_of(encoded.error));
  std::vector<uint8_t> file = std::move(*encoded.value);

  // Embedding takes the finished file's bytes, so it has to follow the encoding. A failure here
  // refuses the whole request rather than delivering an image without its data.
  if (flags & RenderEncodeData) {
    auto data = sigdata::write_signature(*record);
    if (!data) return refused(E_UNEXPECTED, utf16_of(data.error));
    auto carried = render::embed(file, *data.value);
    if (!carried) return refused(E_INVALIDARG, utf16_of(carried.error));
    file = std::move(*carried.value);
  }

  // Exactly one output flag is left by now, so the default case is the binary one.
  switch (output) {
    case RenderOutputBase64: return put_text(sigdata::to_signature_text(file), out);
    case RenderOutputFilename: {
      if (outcome written = write_file(utf8_of(request.file_name), file); !written) return written;
      // A file is answered with its size in bytes, embedded data included, and only once it is in
      // place.
      V_VT(out) = VT_I4;
      V_I4(out) = static_cast<LONG>(file.size());
      return {};
    }
    default: return put_bytes(file, out);
  }
}

outcome read_encoded_bitmap(const VARIANT &bitmap, encoded_signature &out) {
  // The fresh status is encoded_unreadable, so the early returns below answer 2 without setting
  // it, and no record from an earlier call survives.
  out = {};
  const VARTYPE type = V_VT(&bitmap);
  // Leaves the bare element type: 0x6011 (by reference, array, VT_UI1) becomes 0x11.
  const VARTYPE element = type & ~(VT_ARRAY | VT_BYREF);
  if (type == VT_EMPTY || type == VT_NULL) return {};  // nothing to read: 2
  if (type == VT_BSTR || type == (VT_BSTR | VT_BYREF)) {
    const BSTR text = type == VT_BSTR ? V_BSTR(&bitmap) : (V_BSTRREF(&bitmap) ? *V_BSTRREF(&bitmap) : nullptr);
    // SysStringLen gives 0 for a null BSTR, so a null string becomes an empty view.
    const std::u16string_view units(reinterpret_cast<const char16_t *>(text), SysStringLen(text));
    std::string ascii;
    ascii.reserve(units.size());
    for (char16_t c : units) {
      if (c > 0x7F) return {};  // not base64: 2
      ascii += static_cast<char>(c);
    }
    auto bytes = sigdata::from_signature_text(ascii);
    // Text that does not decode leaves status 2; the call itself still succeeds.
    if (bytes) read_image(*bytes.value, out);
    return {};
  }
  if ((type & VT_ARRAY) && (element == VT_UI1 || element == VT_I1)) {
    // By reference there is one more pointer to follow, and either may be null. A null array is
    // answered as unreadable, not as an error.
    SAFEARRAY *array = (type & VT_BYREF) ? (V_ARRAYREF(&bitmap) ? *V_ARRAYREF(&bitmap) : nullptr) : V_ARRAY(&bitmap);
    if (!array) return {};
    // Holds the lock until the return, because read_image works on the array's own memory and not
    // on a copy.
    const array_bytes file(array);
    if (!file.ok()) return refused(DISP_E_TYPEMISMATCH, u"the bitmap must be a one-dimensional array of bytes");
    read_image(file.bytes(), out);
    return {};
  }
  return refused(DISP_E_TYPEMISMATCH, u"the bitmap must be an array of bytes or base64 text");
}

// Display, window and record are checked in that order, so the first one missing decides the
// error.
outcome render_in_window(const sigdata::signature_record *record, uint64_t window, const window_request &request) {
  const std::optional<std::string> display = display_name();
  if (!display) return refused(E_FAIL, u"there is no display to draw on (DISPLAY is not set)");
  if (window == 0)
    return refused(E_INVALIDARG, u"there is no window to draw into (the named property \"hWnd\" holds none)");
  if (!record || !sigdata::holds_signature(*record)) return refused(E_FAIL, u"the object holds no signature");
  if (request.padding_x < 0 || request.padding_y < 0) return refused(E_INVALIDARG, u"a padding must be 0 to 16384 pixels");
  // True size at another resolution than the renderer's 96 pixels an inch:
  // the pad's units per inch scaled to match.
  std::optional<sigdata::signature_record> rescaled;
  // Only a clipped picture is drawn at true size; one scaled to fit does not depend on the
  // resolution. A recorded resolution of 0 leaves nothing to scale.
  if ((request.flags & RenderClipped) && request.dpi > 0 && request.dpi != 96 && record->ink.pad_resolution) {
    // The caller's record is const, so the change goes into a copy.
    rescaled = *record;
    // At 192 dpi a pad of 500 units an inch becomes 250: 500 units of ink then count as two
    // inches, or 192 pixels at the renderer's 96, which is one inch on that window. The floor of 1
    // keeps a very high dpi from rounding the resolution to 0.
    rescaled->ink.pad_resolution =
        std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(double(record->ink.pad_resolution) * 96.0 / request.dpi)));
    // The copy is declared outside this block so that the pointer stays valid until the drawing is
    // done.
    record = &*rescaled;
  }
  // The output and embedding flags are dropped, since no file is made here. The upper bound on the
  // padding is left to draw.
  const picture_request picture{request.width,      request.height,    request.ink_width,
                                request.ink_color,  request.back_color, FLOAT(request.padding_x),
                                FLOAT(request.padding_y), request.flags & ~(output_flags | RenderEncodeData)};
  render::render_result drawn;
  if (outcome done = draw(*record, picture, drawn); !done) return done;
  return draw_in_window(*display, window, request.left, request.top, drawn.value);
}

}  // namespace quillmere::components::signature
