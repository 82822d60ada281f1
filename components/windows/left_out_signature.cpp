// The parts of qmsig the Windows build leaves out, each answering E_NOTIMPL
// with a description: the capture window on the screen and the rendering
// (Cairo, X11), the seal's image (Cairo's decoders, libpng, libjpeg, OpenSSL's
// base64 for data: URLs) and Key, whose random keys come from OpenSSL.
#include "classes.h"
#include "error_info.h"
#include "left_out.h"
#include "quillmere/com/key.h"
#include "screen_capture.h"
#include "seal_image.h"
#include "sig_obj_render.h"
#include "url_source.h"

namespace quillmere::components::signature {

using windows::left_out_u16;

namespace {
const char *const render_library = "Cairo and X11";
}

bool screen_capture_possible() { return false; }

HRESULT capture_on_screen(QmSigCOMLib::ISigCtl *, const capture_arguments &, LONG, LONG *,
                          const capture_reporter &) {
  return E_NOTIMPL;  // never reached: screen_capture_possible() is false
}

outcome render_bitmap(const sigdata::signature_record *, const bitmap_request &, VARIANT *) {
  return {E_NOTIMPL, left_out_u16("Rendering", render_library)};
}
outcome read_encoded_bitmap(const VARIANT &, encoded_signature &) {
  return {E_NOTIMPL, left_out_u16("Reading a signature out of an image", render_library)};
}
outcome render_in_window(const sigdata::signature_record *, uint64_t, const window_request &) {
  return {E_NOTIMPL, left_out_u16("Rendering", render_library)};
}

seal_image_result seal_image_of_bytes(std::vector<uint8_t>) {
  return {nullptr, E_NOTIMPL, left_out_u16("The seal's image", "Cairo, libpng and libjpeg")};
}
seal_image_result seal_image_of_url(std::u16string_view) {
  return {nullptr, E_NOTIMPL, left_out_u16("The seal's image", "Cairo, libpng and libjpeg")};
}
// Every URL passes for its form: reading it is what is left out.
std::u16string url_form_error(std::u16string_view) { return {}; }

HRESULT create_key(REFIID, void **out) {
  if (out) *out = nullptr;
  return report_error(E_NOTIMPL, QmSigCOMLib::IID_IKey, u"QmSig.Key", left_out_u16("Key", "OpenSSL's random numbers"));
}

}  // namespace quillmere::components::signature
