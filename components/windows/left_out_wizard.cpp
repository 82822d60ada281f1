// The parts of qmwiz the Windows build leaves out: the pad's screen, drawn
// with Cairo (its objects and primitives answer E_NOTIMPL with a description,
// its picture an error), and the input field's AES-GCM encryption (OpenSSL),
// whose Data then fails as an encryption that cannot be made; the field's
// wiped buffers wipe with Windows' SecureZeroMemory.
#include <windows.h>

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
