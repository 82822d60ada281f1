// Decoding an image file into a Cairo surface. PNG goes through libpng's
// simplified reader (which keeps its own error state), JPEG through libjpeg
// with an error manager that jumps out on errors and on warnings alike (a
// truncated JPEG is only a warning to libjpeg, and would come back grey),
// BMP through a reader of its own over the render room's header check. Each
// decoder produces straight 0xAARRGGBB rows that are premultiplied into the
// surface at the end.
#include "decode.h"

#include <png.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bmp.h"

namespace quillmere::render {
namespace {

std::string size_text(uint64_t w, uint64_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// Empty when a w x h image is within the renderer's bounds.
std::string bounds_error(uint64_t w, uint64_t h) {
  if (w == 0 || h == 0) return "the image declares a size of " + size_text(w, h) + " pixels";
  if (w > max_image_side || h > max_image_side || w * h > max_image_pixels)
    return "the image is " + size_text(w, h) + " pixels, more than 16384 a side or 64 Mi pixels";
  return {};
}

uint32_t premultiplied(uint32_t argb) {
  const uint32_t a = argb >> 24;
  if (a == 255) return argb;
  auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
  return a << 24 | mul(argb >> 16 & 0xFF) << 16 | mul(argb >> 8 & 0xFF) << 8 | mul(argb & 0xFF);
}

// A surface of w x h whose row y, pixel x is pixel_at(x, y) (straight ARGB).
template <typename PixelAt>
decode_result surface_of(uint32_t w, uint32_t h, image_format format, PixelAt pixel_at) {
  decode_result r;
  image img(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h)));
  if (cairo_surface_status(img.surface()) != CAIRO_STATUS_SUCCESS) {
    r.error = "no memory for an image of " + size_text(w, h) + " pixels";
    return r;
  }
  unsigned char *data = cairo_image_surface_get_data(img.surface());
  const int stride = cairo_image_surface_get_stride(img.surface());
  for (uint32_t y = 0; y < h; ++y) {
    auto *row = reinterpret_cast<uint32_t *>(data + size_t(y) * size_t(stride));
    for (uint32_t x = 0; x < w; ++x) row[x] = premultiplied(pixel_at(x, y));
  }
  cairo_surface_mark_dirty(img.surface());
  r.value = std::move(img);
  r.format = format;
  return r;
}

decode_result failure(std::string why) {
  decode_result r;
  r.error = std::move(why);
  return r;
}

// PNG

decode_result decode_png(std::span<const uint8_t> file) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  // Frees what libpng holds on every way out.
  std::unique_ptr<png_image, void (*)(png_image *)> release(&png, png_image_free);
  if (!png_image_begin_read_from_memory(&png, file.data(), file.size()))
    return failure(std::string("PNG: ") + png.message);
  if (std::string why = bounds_error(png.width, png.height); !why.empty()) return failure("PNG: " + why);
  png.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> bgra(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, bgra.data(), 0, nullptr)) return failure(std::string("PNG: ") + png.message);
  const uint32_t w = png.width;
  return surface_of(png.width, png.height, image_format::png, [&](uint32_t x, uint32_t y) {
    const uint8_t *p = bgra.data() + (size_t(y) * w + x) * 4;
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  });
}

// JPEG

struct jpeg_reading {
  jpeg_decompress_struct c{};
  jpeg_error_mgr errors{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
  bool created = false;
  ~jpeg_reading() {
    if (created) jpeg_destroy_decompress(&c);
  }
};

[[noreturn]] void stop_reading(j_common_ptr c) {
  auto *job = static_cast<jpeg_reading *>(c->client_data);
  c->err->format_message(c, job->message);
  std::longjmp(job->jump, 1);
}
// Level -1 is a warning (corrupt or missing data): refused like an error.
void on_jpeg_message(j_common_ptr c, int level) {
  if (level < 0) stop_reading(c);
}

// Reads the pixels into `pixels` (components bytes each); false with the
// job's message, or with `too_big` set, otherwise. Nothing here is changed
// after setjmp but what lives in the job and the caller.
bool read_jpeg(jpeg_reading &job, std::span<const uint8_t> file, std::vector<uint8_t> &pixels, std::string &too_big) {
  job.c.err = jpeg_std_error(&job.errors);
  job.errors.error_exit = stop_reading;
  job.errors.emit_message = on_jpeg_message;
  job.c.client_data = &job;
  if (setjmp(job.jump)) return false;
  jpeg_create_decompress(&job.c);
  job.created = true;
  jpeg_mem_src(&job.c, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&job.c, TRUE);
  too_big = bounds_error(job.c.image_width, job.c.image_height);
  if (!too_big.empty()) return false;
  job.c.out_color_space = job.c.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&job.c);
  const size_t row_bytes = size_t(job.c.output_width) * size_t(job.c.output_components);
  pixels.resize(row_bytes * job.c.output_height);
  while (job.c.output_scanline < job.c.output_height) {
    JSAMPROW row = pixels.data() + row_bytes * job.c.output_scanline;
    jpeg_read_scanlines(&job.c, &row, 1);
  }
  jpeg_finish_decompress(&job.c);
  return true;
}

decode_result decode_jpeg(std::span<const uint8_t> file) {
  auto job = std::make_unique<jpeg_reading>();
  std::vector<uint8_t> pixels;
  std::string too_big;
  if (!read_jpeg(*job, file, pixels, too_big)) return failure("JPEG: " + (too_big.empty() ? job->message : too_big));
  const uint32_t w = job->c.output_width, h = job->c.output_height;
  const int components = job->c.output_components;
  return surface_of(w, h, image_format::jpeg, [&](uint32_t x, uint32_t y) {
    const uint8_t *p = pixels.data() + (size_t(y) * w + x) * size_t(components);
    return components == 1 ? 0xFF000000 | uint32_t(p[0]) * 0x010101u
                           : 0xFF000000 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  });
}

// BMP

uint32_t get16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t get32(const uint8_t *p) { return get16(p) | get16(p + 2) << 16; }

constexpr uint32_t bi_rgb = 0, bi_alphabitfields = 6;  // (and 3, bit fields without alpha)
constexpr size_t info_at = 14;  // the info header follows the 14-byte file header

decode_result decode_bmp(std::span<const uint8_t> file) {
  const std::optional<bmp::layout> l = bmp::read_layout(file);
  if (!l) return failure("BMP: the headers are not those of an uncompressed BMP whose pixels are all in the file");
  if (std::string why = bounds_error(l->width, l->height); !why.empty()) return failure("BMP: " + why);
  const uint8_t *f = file.data();
  const uint32_t compression = get32(f + info_at + 16);
  const unsigned bpp = l->bits_per_pixel;
  if (bpp != 1 && bpp != 24 && bpp != 32)
    return failure("BMP: " + std::to_string(bpp) + " bits a pixel; this reads 1, 24 and 32");
  bool has_alpha = false;
  if (compression != bi_rgb) {
    if (bpp != 32) return failure("BMP: bit-field masks at " + std::to_string(bpp) + " bits a pixel");
    // Masks follow a 40-byte header, or lie inside a longer one.
    const size_t masks = info_at + 40;
    const bool alpha_mask = compression == bi_alphabitfields || l->header_size >= 56;
    if (masks + (alpha_mask ? 16 : 12) > l->pixel_offset) return failure("BMP: the bit-field masks are missing");
    const uint32_t alpha = alpha_mask ? get32(f + masks + 12) : 0;
    if (get32(f + masks) != 0x00FF0000 || get32(f + masks + 4) != 0x0000FF00 || get32(f + masks + 8) != 0x000000FF ||
        (alpha != 0 && alpha != 0xFF000000))
      return failure("BMP: bit-field masks other than 8 bits each of B, G, R (and A)");
    has_alpha = alpha != 0;
  }
  uint32_t palette[2] = {};
  if (bpp == 1) {
    const size_t at = info_at + l->header_size;
    if (at + 8 > l->pixel_offset) return failure("BMP: the palette of a 1-bit image needs two colours");
    for (int i = 0; i < 2; ++i) palette[i] = 0xFF000000 | (get32(f + at + 4 * i) & 0xFFFFFF);
  }
  return surface_of(l->width, l->height, image_format::bmp, [&](uint32_t x, uint32_t y) {
    const uint8_t *row = f + l->pixel_offset + l->row_bytes * (l->top_down ? y : l->height - 1 - y);
    if (bpp == 1) return palette[(row[x / 8] >> (7 - x % 8)) & 1];
    const uint8_t *p = row + size_t(x) * (bpp / 8);
    const uint32_t a = has_alpha ? p[3] : 0xFF;  // without an alpha mask the fourth byte is unused
    return a << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  });
}

}  // namespace

decode_result decode(std::span<const uint8_t> file) {
  try {
    const std::optional<image_format> format = detect_format(file);
    if (format == image_format::png) return decode_png(file);
    if (format == image_format::jpeg) return decode_jpeg(file);
    if (format == image_format::bmp) return decode_bmp(file);
    return failure("not a PNG, JPEG or BMP file");
  } catch (const std::bad_alloc &) {
    return failure("no memory to decode the image");
  }
}

}  // namespace quillmere::render
