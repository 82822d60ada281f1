// The rooms both servers use that the Windows build leaves out, each answering
// a failure that says so: InkML (libxml2), the signature data format (OpenSSL's
// SHA-256 and base64, xxHash) and the desktop's about box (X11 and Cairo).
#include "about_box.h"
#include "inkml.h"
#include "left_out.h"
#include "signature_data.h"

namespace quillmere::ink {

inkml_read_result read_inkml(std::string_view) {
  inkml_read_result result;
  result.error = components::windows::left_out("InkML", "libxml2");
  return result;
}

// Nothing to write: without InkML and signature data no record has strokes.
std::string write_inkml(const ink &) { return {}; }

}  // namespace quillmere::ink

namespace quillmere::sigdata {

namespace {
const char *const format_library = "OpenSSL and xxHash";
template <typename T>
result<T> left_out() {
  return result<T>::failure(components::windows::left_out("Signature data", format_library));
}
}  // namespace

result<std::vector<uint8_t>> write_signature(const signature_record &) { return left_out<std::vector<uint8_t>>(); }
result<signature_record> read_signature(std::span<const uint8_t>) { return left_out<signature_record>(); }
result<signature_record> read_signature(std::span<const uint8_t>, signature_record) {
  return left_out<signature_record>();
}
std::string assign_signature(std::span<const uint8_t>, signature_record &) {
  return components::windows::left_out("Signature data", format_library);
}
result<std::vector<uint8_t>> sealed_bytes(const signature_record &) { return left_out<std::vector<uint8_t>>(); }
result<std::span<const uint8_t>> sealed_part(std::span<const uint8_t>) { return left_out<std::span<const uint8_t>>(); }
// Only the bytes of a written record reach it, and none can be written.
std::string to_signature_text(std::span<const uint8_t>) { return {}; }
result<std::vector<uint8_t>> from_signature_text(std::string_view) { return left_out<std::vector<uint8_t>>(); }

}  // namespace quillmere::sigdata

namespace quillmere::components::desktop {

bool show_about_box(const about_text &, uint64_t, std::string &error) {
  error = windows::left_out("The about box", "X11 and Cairo");
  return false;
}

}  // namespace quillmere::components::desktop
