// The parts of qmwiz the Windows build leaves out: the pad's screen, drawn
// with Cairo (its objects and primitives answer E_NOTIMPL with a description,
// its picture an error), and the input field's AES-GCM encryption (OpenSSL),
// whose Data then fails as an encryption that cannot be made. The field's
// wiped buffers stay: they need nothing but Windows' SecureZeroMemory.
#include <windows.h>

#include <algorithm>
#include <utility>

#include "dispatch.h"
#include "input_sealing.h"
#include "left_out.h"
#include "object_build.h"
#include "pad_window.h"
#include "screen_render.h"

namespace quillmere::components::wizard {

using windows::left_out;
using windows::left_out_u16;

namespace {
const char *const screen_library = "Cairo";
}

// --- The pad's screen --------------------------------------------------------

struct drawn_screen::pixels {};

drawn_screen::drawn_screen() = default;
drawn_screen::drawn_screen(drawn_screen &&) noexcept = default;
drawn_screen &drawn_screen::operator=(drawn_screen &&) noexcept = default;
drawn_screen::~drawn_screen() = default;
drawn_screen::operator bool() const { return false; }

std::string draw_screen(const pad_screen &, const pad_geometry &, drawn_screen &) {
  return left_out("The pad's screen", screen_library);
}
void redraw_object(drawn_screen &, const screen_object &, uint32_t) {}
void draw_ink(drawn_screen &, const quillmere::ink::stroke &, uint32_t, int32_t, int32_t, int32_t) {}
std::shared_ptr<const render::image> screen_copy(const drawn_screen &) { return nullptr; }
std::vector<uint8_t> screen_png(const drawn_screen &, double, std::string &error) {
  error = left_out("The pad's screen", screen_library);
  return {};
}

built_object build_object(LONG, const VARIANT &, const VARIANT &, const VARIANT &, const VARIANT &, const text_style &,
                          uint32_t) {
  built_object built;
  built.failure = {E_NOTIMPL, left_out_u16("A screen object", screen_library)};
  return built;
}

built_primitive build_primitive(LONG, const VARIANT &, const VARIANT &, const VARIANT &, const VARIANT &,
                                const VARIANT &, const VARIANT &) {
  built_primitive built;
  built.failure = {E_NOTIMPL, left_out_u16("A screen primitive", screen_library)};
  return built;
}

bool is_nothing(const VARIANT &value) {
  const VARIANT &v = dispatch::unwrap(value);
  return V_VT(&v) == VT_EMPTY || V_VT(&v) == VT_NULL || (V_VT(&v) == VT_ERROR && V_ERROR(&v) == DISP_E_PARAMNOTFOUND);
}

// --- The input field ---------------------------------------------------------

std::optional<std::vector<unsigned char>> seal_aes_gcm(std::span<const unsigned char>, std::span<const unsigned char>) {
  return std::nullopt;
}

void wipe(void *data, std::size_t size) {
  if (data && size) SecureZeroMemory(data, size);
}

void wiped_bytes::assign(std::span<const unsigned char> bytes) {
  clear();
  bytes_.assign(bytes.begin(), bytes.end());
}

void wiped_bytes::clear() {
  wipe(bytes_.data(), bytes_.size());
  bytes_.clear();
  bytes_.shrink_to_fit();
}

void typed_text::append(std::u16string_view character) {
  if (used_ + character.size() > units_.size()) {
    std::vector<char16_t> larger(std::max<std::size_t>(16, 2 * (used_ + character.size())));
    std::copy_n(units_.data(), used_, larger.data());
    wipe(units_.data(), units_.size() * sizeof(char16_t));
    units_.swap(larger);
  }
  std::copy(character.begin(), character.end(), units_.begin() + static_cast<std::ptrdiff_t>(used_));
  used_ += character.size();
  ++characters_;
}

bool typed_text::remove_last() {
  if (used_ == 0) return false;
  std::size_t n = 1;
  // A trailing low surrogate after a high one: the pair goes together.
  if (used_ >= 2 && units_[used_ - 1] >= 0xDC00 && units_[used_ - 1] <= 0xDFFF && units_[used_ - 2] >= 0xD800 &&
      units_[used_ - 2] <= 0xDBFF)
    n = 2;
  used_ -= n;
  wipe(units_.data() + used_, n * sizeof(char16_t));
  --characters_;
  return true;
}

void typed_text::clear() {
  wipe(units_.data(), units_.size() * sizeof(char16_t));
  units_.clear();
  units_.shrink_to_fit();
  used_ = 0;
  characters_ = 0;
}

// --- The pad's window ----------------------------------------------------------
// Drawn with Cairo on an X11 display: the Windows build opens none, and
// EnableWizardDisplay stays a stored setting there.

pad_window::pad_window(IUnknown *owner, input_handler on_input) : owner_(owner), on_input_(std::move(on_input)) {}
pad_window::~pad_window() = default;
bool pad_window::open(const pad_view &, std::shared_ptr<const render::image>, std::string &error) {
  error = left_out("The pad's window", "X11 and Cairo");
  return false;
}
void pad_window::show(std::shared_ptr<const render::image>) {}
void pad_window::close() {}
void pad_window::close_shown::operator()(desktop::window *) const noexcept {}  // never holds one here
bool pad_window::display_exists() { return false; }
void pad_window::unregister_window_class() {}

}  // namespace quillmere::components::wizard
