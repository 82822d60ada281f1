// Encoding a rendered image. The pixels are first read out of the surface
// without premultiplication, laid over the matte when the output keeps no
// alpha, and reduced to black or white (at half luminance) for 1 bit. libpng
// and libjpeg report errors by longjmp: each is called from one small
// function whose locals are not changed after its setjmp, with the state the
// library changes owned by the caller.
#include "encode.h"

#include <png.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "bmp.h"

namespace quillmere::render {
namespace {

// Blends each channel as (c * a + m * (255 - a)) / 255, with the 127 rounding to nearest. Black at
// alpha 128 over a white matte gives (0 + 255 * 127 + 127) / 255 = 127; alpha 255 returns the
// channel unchanged. The result is opaque, and the matte's own top byte is ignored.
uint32_t over_matte(uint32_t argb, uint32_t matte) {
  uint32_t a = argb >> 24, out = 0xFF000000;
  for (int shift = 0; shift <= 16; shift += 8) {
    uint32_t c = argb >> shift & 0xFF, m = matte >> shift & 0xFF;
    out |= (c * a + m * (255 - a) + 127) / 255 << shift;
  }
  return out;
}

// The weights add up to 1000, so a grey keeps its value and 128 is the first that turns white.
// Pure green gives 149 and becomes white, pure red gives 76 and becomes black. All three channels
// of the result are equal, which lets the encoders test or copy just one.
uint32_t black_or_white(uint32_t rgb) {
  uint32_t luma = (299 * (rgb >> 16 & 0xFF) + 587 * (rgb >> 8 & 0xFF) + 114 * (rgb & 0xFF)) / 1000;
  return luma >= 128 ? 0xFFFFFFFF : 0xFF000000;
}

// PNG

void append_png_bytes(png_structp png, png_bytep data, size_t length) {
  // The pointer is the vector that write_png hands to png_set_write_fn.
  auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + length);
  } catch (...) {
    png_error(png, "out of memory");
  }
}

// Needs h row pointers, each to a row already packed for the depth and colour type. On false,
// `out` may hold part of a file, so the caller must drop it.
bool write_png(std::vector<uint8_t> &out, png_bytepp rows, uint32_t w, uint32_t h, int depth, int color_type) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Errors raised by the libpng calls below come back here. png and info got their values before
  // this point and keep them, so both can still be destroyed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, append_png_bytes, nullptr);
  png_set_IHDR(png, info, w, h, depth, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

encode_result encode_png(const std::vector<uint32_t> &px, uint32_t w, uint32_t h, unsigned bpp) {
  // A 1-bit row is rounded up to whole bytes: 10 pixels take 2 bytes, against 30 at 24 bits.
  const size_t row_bytes = bpp == 1 ? (w + 7) / 8 : size_t(w) * (bpp / 8);
  std::vector<uint8_t> packed(row_bytes * h, 0);
  std::vector<png_bytep> rows(h);
  for (uint32_t y = 0; y < h; ++y) {
    // The row pointers point into `packed`, which must not be resized until write_png is done.
    uint8_t *row = rows[y] = packed.data() + row_bytes * y;
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t p = px[size_t(y) * w + x];
      if (bpp == 1) {
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Only white is
        // written, since the buffer starts zeroed, which also leaves black pixels and the spare
        // bits at the row's end 0.
        if (p & 0xFFFFFF) row[x / 8] |= uint8_t(0x80 >> (x % 8));
        continue;
      }
      uint8_t *o = row + size_t(x) * (bpp / 8);
      // Shifts give R, G, B, A order whatever the byte order of the machine.
      o[0] = uint8_t(p >> 16), o[1] = uint8_t(p >> 8), o[2] = uint8_t(p);
      if (bpp == 32) o[3] = uint8_t(p >> 24);
    }
  }
  encode_result r;
  std::vector<uint8_t> out;
  int color_type = bpp == 1 ? PNG_COLOR_TYPE_GRAY : bpp == 24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
  if (!write_png(out, rows.data(), w, h, bpp == 1 ? 1 : 8, color_type)) {
    r.error = "libpng could not write the image";
    return r;
  }
  r.value = std::move(out);
  return r;
}

// JPEG

struct jpeg_job {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  std::jmp_buf jump{};
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  bool created = false;
  ~jpeg_job() {
    if (created) jpeg_destroy_compress(&c);
    std::free(buffer);
  }
};

[[noreturn]] void on_jpeg_error(j_common_ptr c) {
  std::longjmp(static_cast<jpeg_job *>(c->client_data)->jump, 1);
}
// Replaces libjpeg's default, which prints its messages to stderr.
void on_jpeg_message(j_common_ptr) {}

bool write_jpeg(jpeg_job &job, const uint8_t *pixels, uint32_t w, uint32_t h, int components, int quality) {
  job.c.err = jpeg_std_error(&job.errors);
  // libjpeg's default error_exit ends the process; this one jumps to the setjmp below, and
  // write_jpeg returns false.
  job.errors.error_exit = on_jpeg_error;
  job.errors.output_message = on_jpeg_message;
  if (setjmp(job.jump)) return false;
  jpeg_create_compress(&job.c);
  job.c.client_data = &job;
  job.created = true;
  jpeg_mem_dest(&job.c, &job.buffer, &job.size);
  job.c.image_width = w;
  job.c.image_height = h;
  job.c.input_components = components;
  job.c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  // The defaults depend on the input colour space, so that is set before this call; the quality
  // comes after it, because the defaults load quantization tables of their own.
  jpeg_set_defaults(&job.c);
  jpeg_set_quality(&job.c, quality, TRUE);
  jpeg_start_compress(&job.c, TRUE);
  // libjpeg advances next_scanline itself, so the loop needs no counter that would change after
  // the setjmp.
  while (job.c.next_scanline < job.c.image_height) {
    JSAMPROW row = const_cast<uint8_t *>(pixels + size_t(job.c.next_scanline) * w * components);
    jpeg_write_scanlines(&job.c, &row, 1);
  }
  jpeg_finish_compress(&job.c);
  return true;
}

encode_result encode_jpeg(const std::vector<uint32_t> &px, uint32_t w, uint32_t h, unsigned bpp, int quality) {
  const int components = bpp == 1 ? 1 : 3;
  std::vector<uint8_t> packed;
  packed.reserve(px.size() * components);
  for (uint32_t p : px) {
    if (components == 1) {
      // The pixel is already black or white, so its low byte is the grey value, 0 or 255.
      packed.push_back(uint8_t(p));
    } else {
      packed.push_back(uint8_t(p >> 16)), packed.push_back(uint8_t(p >> 8)), packed.push_back(uint8_t(p));
    }
  }
  encode_result r;
  auto job = std::make_unique<jpeg_job>();
  if (!write_jpeg(*job, packed.data(), w, h, components, quality)) {
    r.error = "libjpeg could not write the image";
    return r;
  }
  r.value = std::vector<uint8_t>(job->buffer, job->buffer + job->size);
  return r;
}

}  // namespace

encode_result encode(const image &img, const encode_options &o) {
  encode_result r;
  if (!img) {
    r.error = "there is no image to encode";
    return r;
  }
  if (o.bits_per_pixel != 1 && o.bits_per_pixel != 24 && o.bits_per_pixel != 32) {
    r.error = "the depth must be 1, 24 or 32 bits per pixel";
    return r;
  }
  if (o.format == image_format::jpeg && (o.jpeg_quality < 1 || o.jpeg_quality > 100)) {
    r.error = "the JPEG quality must be 1 to 100";
    return r;
  }
  try {
    std::vector<uint32_t> px = img.straight_pixels();
    // JPEG keeps no alpha: its 32 bits are 24.
    bool keeps_alpha = o.bits_per_pixel == 32 && o.format != image_format::jpeg;
    // The matte has to come before the reduction: a fully transparent pixel arrives as 0, which
    // would count as black, but over a white matte it becomes white.
    if (!keeps_alpha)
      for (uint32_t &p : px) {
        p = over_matte(p, o.matte);
        if (o.bits_per_pixel == 1) p = black_or_white(p);
      }
    unsigned bpp = keeps_alpha || o.bits_per_pixel == 1 ? o.bits_per_pixel : 24;
    switch (o.format) {
      case image_format::png: return encode_png(px, img.width(), img.height(), bpp);
      case image_format::jpeg: return encode_jpeg(px, img.width(), img.height(), bpp, o.jpeg_quality);
      case image_format::bmp: r.value = bmp::write(px.data(), img.width(), img.height(), bpp); return r;
    }
  } catch (const std::bad_alloc &) {
    r.error = "no memory to encode the image";
  }
  return r;
}

// Only the first bytes are compared, so a match does not mean the file is well formed. The walks
// in embedded_data.cpp rely on these size checks: png_chunks subtracts 8 from the size without
// testing it first.
std::optional<image_format> detect_format(std::span<const uint8_t> b) {
  static const uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (b.size() >= 8 && std::memcmp(b.data(), png_signature, 8) == 0) return image_format::png;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return image_format::jpeg;
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return image_format::bmp;
  return std::nullopt;
}

// Lowercases ASCII letters only, independent of the locale. The whole string must match, so a type
// followed by parameters is not recognised.
std::optional<image_format> format_for_mime_type(std::string_view mime) {
  std::string lower(mime);
  for (char &c : lower) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower == "image/png") return image_format::png;
  if (lower == "image/jpeg" || lower == "image/jpg") return image_format::jpeg;
  if (lower == "image/bmp" || lower == "image/x-ms-bmp") return image_format::bmp;
  return std::nullopt;
}

}  // namespace quillmere::render
