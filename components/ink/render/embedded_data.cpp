// Where a blob lives in each format, and the walks that find it.
// - PNG: one private ancillary chunk "qmSg" right after IHDR (its CRC is
//   checked on reading).
// - JPEG: APP15 segments after the leading APP0/APP1 segments, each
//   "QMSIG\0", its index and the count (16 bits each, big-endian), then up to
//   65,523 bytes of the blob; the walk stops at the start of scan.
// - BMP: after the pixel array, "QMSIG\0", the length (32 bits), the blob and
//   its CRC-32 (little-endian, as BMP is); the file size field covers it.
// Every length is checked against what remains before it is used.
#include "embedded_data.h"

#include <zlib.h>

#include <cstring>

#include "bmp.h"
#include "encode.h"

namespace quillmere::render {
namespace {

using bytes = std::vector<uint8_t>;
using view = std::span<const uint8_t>;

constexpr char png_chunk_type[] = "qmSg";
constexpr uint8_t jpeg_app15 = 0xEF;
constexpr uint8_t tag[6] = {'Q', 'M', 'S', 'I', 'G', 0};
constexpr size_t jpeg_piece_bytes = 65535 - 2 - sizeof tag - 4;

uint32_t be32(const uint8_t *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t be16(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t le32(const uint8_t *p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
void put_be32(bytes &o, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) o.push_back(uint8_t(v >> s));
}
void put_be16(bytes &o, uint32_t v) { o.push_back(uint8_t(v >> 8)), o.push_back(uint8_t(v)); }
void put_le32(bytes &o, uint32_t v) {
  for (int s = 0; s < 32; s += 8) o.push_back(uint8_t(v >> s));
}
void append(bytes &o, view v) { o.insert(o.end(), v.begin(), v.end()); }

uint32_t crc_of(view a, view b = {}) {
  uLong c = crc32(0, nullptr, 0);
  // zlib takes 32-bit lengths; every piece here is bounded well below.
  if (!a.empty()) c = crc32(c, a.data(), uInt(a.size()));
  if (!b.empty()) c = crc32(c, b.data(), uInt(b.size()));
  return uint32_t(c);
}

// PNG

struct png_chunk {
  size_t offset;  // of its length field
  size_t data_size;
  const uint8_t *type;
  size_t total() const { return 12 + data_size; }
};

// The chunks from IHDR to IEND, or nothing when the structure is broken.
std::optional<std::vector<png_chunk>> png_chunks(view f) {
  std::vector<png_chunk> chunks;
  size_t at = 8;
  for (;;) {
    if (f.size() - at < 12) return std::nullopt;
    uint32_t length = be32(&f[at]);
    if (length > 0x7FFFFFFFu || length > f.size() - at - 12) return std::nullopt;
    png_chunk c{at, length, &f[at + 4]};
    for (int i = 0; i < 4; ++i) {
      uint8_t ch = c.type[i];
      if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'))) return std::nullopt;
    }
    if (chunks.empty() && (std::memcmp(c.type, "IHDR", 4) != 0 || length != 13)) return std::nullopt;
    chunks.push_back(c);
    at += c.total();
    if (std::memcmp(c.type, "IEND", 4) == 0) return chunks;
  }
}

bool is_ours(const png_chunk &c) { return std::memcmp(c.type, png_chunk_type, 4) == 0; }

extract_result png_extract(view f) {
  auto chunks = png_chunks(f);
  if (!chunks) return {};
  for (const png_chunk &c : *chunks) {
    if (!is_ours(c)) continue;
    view type_and_data = f.subspan(c.offset + 4, 4 + c.data_size);
    if (c.data_size > max_embedded_bytes || crc_of(type_and_data) != be32(&f[c.offset + 8 + c.data_size]))
      return {};
    return {extract_status::found, bytes(f.begin() + c.offset + 8, f.begin() + c.offset + 8 + c.data_size)};
  }
  return {extract_status::no_data, {}};
}

embed_result png_embed(view f, view blob) {
  auto chunks = png_chunks(f);
  if (!chunks) return {std::nullopt, "the PNG file is damaged"};
  bytes o(f.begin(), f.begin() + 8);
  for (size_t i = 0; i < chunks->size(); ++i) {
    const png_chunk &c = (*chunks)[i];
    if (!is_ours(c)) append(o, f.subspan(c.offset, c.total()));
    if (i == 0) {
      put_be32(o, uint32_t(blob.size()));
      size_t type_at = o.size();
      o.insert(o.end(), png_chunk_type, png_chunk_type + 4);
      append(o, blob);
      put_be32(o, crc_of(view(o).subspan(type_at)));
    }
  }
  return {std::move(o), {}};
}

// JPEG

struct jpeg_segment {
  size_t offset;  // of its 0xFF
  size_t total;   // fill bytes, marker and length field included
  uint8_t marker;
  size_t body;  // offset of what follows the length field
};

struct jpeg_header {
  std::vector<jpeg_segment> segments;  // those before the start of scan
  size_t scan_offset;                  // of the start-of-scan marker
};

std::optional<jpeg_header> jpeg_walk(view f) {
  jpeg_header h;
  size_t at = 2;
  for (;;) {
    if (at >= f.size() || f[at] != 0xFF) return std::nullopt;
    size_t start = at;
    while (at < f.size() && f[at] == 0xFF) ++at;  // fill bytes
    if (at >= f.size()) return std::nullopt;
    uint8_t marker = f[at++];
    if (marker == 0xDA) {
      h.scan_offset = start;
      return h;
    }
    if (marker == 0xD8 || marker == 0xD9 || marker == 0x00) return std::nullopt;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (f.size() - at < 2) return std::nullopt;
    uint32_t length = be16(&f[at]);
    if (length < 2 || length > f.size() - at) return std::nullopt;
    at += length;
    h.segments.push_back({start, at - start, marker, at - length + 2});
  }
}

// The payload after the tag, when the segment is one of ours.
std::optional<view> our_piece(view f, const jpeg_segment &s) {
  if (s.marker != jpeg_app15) return std::nullopt;
  view body = f.subspan(s.body, s.offset + s.total - s.body);
  if (body.size() < sizeof tag + 4 || std::memcmp(body.data(), tag, sizeof tag) != 0)
    return std::nullopt;
  return body.subspan(sizeof tag);
}

extract_result jpeg_extract(view f) {
  auto h = jpeg_walk(f);
  if (!h) return {};
  extract_result r{extract_status::no_data, {}};
  uint32_t expected = 0, count = 0;
  for (const jpeg_segment &s : h->segments) {
    auto piece = our_piece(f, s);
    if (!piece) continue;
    uint32_t index = be16(piece->data()), of = be16(piece->data() + 2);
    if (expected == 0) count = of;
    if (of == 0 || of != count || index != expected || r.blob.size() + piece->size() - 4 > max_embedded_bytes)
      return {};
    r.blob.insert(r.blob.end(), piece->begin() + 4, piece->end());
    ++expected;
  }
  if (expected != count) return {};
  if (count) r.status = extract_status::found;
  return r;
}

embed_result jpeg_embed(view f, view blob) {
  auto h = jpeg_walk(f);
  if (!h) return {std::nullopt, "the JPEG file is damaged"};
  size_t pieces = blob.empty() ? 1 : (blob.size() + jpeg_piece_bytes - 1) / jpeg_piece_bytes;
  bytes o(f.begin(), f.begin() + 2);
  bool placed = false;
  auto place = [&] {
    for (size_t i = 0; i < pieces; ++i) {
      view part = blob.subspan(i * jpeg_piece_bytes, std::min(jpeg_piece_bytes, blob.size() - i * jpeg_piece_bytes));
      o.push_back(0xFF), o.push_back(jpeg_app15);
      put_be16(o, uint32_t(2 + sizeof tag + 4 + part.size()));
      o.insert(o.end(), tag, tag + sizeof tag);
      put_be16(o, uint32_t(i)), put_be16(o, uint32_t(pieces));
      append(o, part);
    }
    placed = true;
  };
  for (const jpeg_segment &s : h->segments) {
    if (!placed && s.marker != 0xE0 && s.marker != 0xE1) place();
    if (!our_piece(f, s)) append(o, f.subspan(s.offset, s.total));
  }
  if (!placed) place();
  append(o, f.subspan(h->scan_offset));
  return {std::move(o), {}};
}

// BMP

extract_result bmp_extract(view f) {
  auto l = bmp::read_layout(f);
  if (!l) return {};
  view rest = f.subspan(l->pixel_end);
  if (rest.size() < sizeof tag || std::memcmp(rest.data(), tag, sizeof tag) != 0) return {extract_status::no_data, {}};
  rest = rest.subspan(sizeof tag);
  if (rest.size() < 8) return {};
  uint32_t length = le32(rest.data());
  if (length > max_embedded_bytes || length > rest.size() - 8) return {};
  view blob = rest.subspan(4, length);
  if (crc_of(blob) != le32(rest.data() + 4 + length)) return {};
  return {extract_status::found, bytes(blob.begin(), blob.end())};
}

embed_result bmp_embed(view f, view blob) {
  auto l = bmp::read_layout(f);
  if (!l) return {std::nullopt, "the BMP file is damaged"};
  bytes o(f.begin(), f.begin() + l->pixel_end);
  o.insert(o.end(), tag, tag + sizeof tag);
  put_le32(o, uint32_t(blob.size()));
  append(o, blob);
  put_le32(o, crc_of(blob));
  if (o.size() > 0xFFFFFFFFu) return {std::nullopt, "the BMP file would be too large"};
  uint32_t size = uint32_t(o.size());
  for (int i = 0; i < 4; ++i) o[2 + i] = uint8_t(size >> 8 * i);
  return {std::move(o), {}};
}

}  // namespace

embed_result embed(view image_file, view blob) {
  if (blob.size() > max_embedded_bytes) return {std::nullopt, "the data to embed exceed 16 MiB"};
  try {
    switch (detect_format(image_file).value_or(image_format(-1))) {
      case image_format::png: return png_embed(image_file, blob);
      case image_format::jpeg: return jpeg_embed(image_file, blob);
      case image_format::bmp: return bmp_embed(image_file, blob);
    }
    return {std::nullopt, "not a PNG, JPEG or BMP file"};
  } catch (const std::bad_alloc &) {
    return {std::nullopt, "no memory to embed the data"};
  }
}

extract_result extract(view image_file) {
  try {
    switch (detect_format(image_file).value_or(image_format(-1))) {
      case image_format::png: return png_extract(image_file);
      case image_format::jpeg: return jpeg_extract(image_file);
      case image_format::bmp: return bmp_extract(image_file);
    }
  } catch (const std::bad_alloc &) {
  }
  return {};
}

}  // namespace quillmere::render
