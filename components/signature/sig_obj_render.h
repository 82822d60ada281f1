// What the SigObj class draws and reads back: RenderBitmap's image of a
// signature record (drawn, encoded, with the signature data carried in it
// on request, handed back as bytes, base64 text or a file) and
// ReadEncodedBitmap's reading of that data out of an image. The class stays
// thin over these; the drawing and the codecs are the render room's.
// docs/components.md (SigObj, rendering) gives every flag and code.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <optional>
#include <string>

#include "signature_data.h"

namespace quillmere::components::signature {

// S_OK, or a failure and its reason (the operation's name is put before it).
struct outcome {
  HRESULT hr = S_OK;
  std::u16string reason;
  explicit operator bool() const { return SUCCEEDED(hr); }
};

// RenderBitmap's arguments, in its order.
struct bitmap_request {
  std::u16string file_name;
  LONG width = 0;
  LONG height = 0;
  std::u16string mime_type;
  FLOAT ink_width = 0;
  LONG ink_color = 0;  // 0xRRGGBB
  LONG back_color = 0;
  FLOAT padding_x = 0;
  FLOAT padding_y = 0;
  LONG flags = 0;  // RenderFlags
};

// Draws the record (none: refused) as the request says and puts the result
// into *out, which the caller has initialised.
outcome render_bitmap(const sigdata::signature_record *record, const bitmap_request &request, VARIANT *out);

// The answers of ReadEncodedBitmap.
enum : LONG {
  encoded_read = 0,
  encoded_no_signature = 1,
  encoded_unreadable = 2,
};

struct encoded_signature {
  LONG status = encoded_unreadable;
  std::optional<sigdata::signature_record> record;  // with status 0
};

// The signature an image (bytes, or their base64 text) carries. A value of
// another type is DISP_E_TYPEMISMATCH.
outcome read_encoded_bitmap(const VARIANT &bitmap, encoded_signature &out);

// What Render and RenderRect draw: the picture of the rectangle (left,
// top, width, height) of an X11 window.
struct window_request {
  LONG left = 0, top = 0, width = 0, height = 0;
  FLOAT ink_width = 0;
  LONG ink_color = 0;
  LONG back_color = 0xFFFFFF;
  LONG flags = 0;  // RenderFlags that draw: transparent, antialias, watermark, clipped, relative
  LONG dpi = 0;    // pixels per inch at true size (0 or less: 96)
  SHORT padding_x = 0, padding_y = 0;
};

// Draws the record into the window (an X11 window id) of the display that
// DISPLAY names. No display is E_FAIL, no window (0) E_INVALIDARG.
outcome render_in_window(const sigdata::signature_record *record, uint64_t window, const window_request &request);

}  // namespace quillmere::components::signature
