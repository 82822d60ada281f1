// Writes a signature record as its stored bytes, and the bytes its seal
// covers. The layout is canonical (fixed section order, the optional
// sections only when present), so that a record read and written again
// gives back the very bytes it came from.
#include <xxhash.h>
#if defined(__x86_64__) || defined(__i386__)
// The same hash, by the widest vector unit the processor has (AVX2, AVX-512):
// four times the speed of the SSE2 default on a record of a megabyte.
#include <immintrin.h>
#include <xxh_x86dispatch.h>
#define QM_X86 1
#endif

#include <cmath>
#include <cstdio>
#include <new>

#include "byte_io.h"
#include "layout.h"
#include "point_bounds.h"

namespace quillmere::sigdata {
namespace detail {

std::string section_name(uint16_t tag) {
  const char *name = "later";
  switch (tag) {
    case tag_ink: name = "ink"; break;
    case tag_signer: name = "signer"; break;
    case tag_device: name = "device"; break;
    case tag_extra: name = "extra data"; break;
    case tag_digest: name = "bound digest"; break;
    case tag_eseal: name = "electronic seal"; break;
    case tag_seal: name = "seal"; break;
    case tag_check: name = "check value"; break;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%s (0x%04X)", name, unsigned(tag));
  return text;
}

namespace {

[[noreturn]] void refuse(const std::string &what) { throw refusal(what); }

}  // namespace

void check_points(const std::vector<pen_point> &points, uint32_t channels, size_t stroke, const char *prefix) {
  const bool pressure = channels & quillmere::ink::channel_pressure;
  const bool time = channels & quillmere::ink::channel_time;
  if (stroke_in_bounds(points, pressure, time)) return;
  // Only a stroke out of bounds is gone through again for its first point at fault.
  for (size_t p = 0; p < points.size(); ++p) {
    const pen_point &pt = points[p];
    if (point_in_bounds(pt, pressure, time)) continue;
    const std::string at = prefix + ("ink: stroke " + std::to_string(stroke) + " point " + std::to_string(p) + ": ");
    if (!std::isfinite(pt.x) || !std::isfinite(pt.y)) refuse(at + "a coordinate is not a finite number");
    if (pressure ? !(pt.pressure >= 0.0f && pt.pressure <= 1.0f) : pt.pressure != 1.0f)
      refuse(at + (pressure ? "pressure outside 0..1" : "pressure other than 1 without the pressure channel"));
    refuse(at + "a time without the time channel");
  }
}

namespace {

void check_text(const std::u16string &text, const char *what) {
  if (text.size() > max_text_units)
    refuse(std::string(what) + " has " + std::to_string(text.size()) + " UTF-16 units, more than " +
           std::to_string(max_text_units));
}

void check_ink(const quillmere::ink::ink &ink) {
  if (ink.channels & ~known_channels) refuse("ink: unknown channel bits " + std::to_string(ink.channels & ~known_channels));
  if (ink.strokes.size() > quillmere::ink::max_strokes)
    refuse("ink: " + std::to_string(ink.strokes.size()) + " strokes, more than " +
           std::to_string(quillmere::ink::max_strokes));
  if (ink.point_count() > quillmere::ink::max_points)
    refuse("ink: " + std::to_string(ink.point_count()) + " points, more than " +
           std::to_string(quillmere::ink::max_points));
}

void check_mac_bytes(const std::vector<uint8_t> &bytes, const char *what) {
  if (bytes.empty() || bytes.size() > max_digest_bytes)
    refuse(std::string(what) + " has " + std::to_string(bytes.size()) + " bytes, not 1 to " +
           std::to_string(max_digest_bytes));
}

}  // namespace

void check_bounds(const signature_record &r) {
  check_ink(r.ink);
  check_text(r.who, "who");
  check_text(r.why, "why");
  check_text(r.pad_name, "pad name");
  check_text(r.pad_serial, "pad serial number");
  check_text(r.computer_name, "computer name");
  check_text(r.application, "application");
  if (r.extra_data.size() > max_extra_items)
    refuse("extra data: " + std::to_string(r.extra_data.size()) + " items, more than " +
           std::to_string(max_extra_items));
  for (const extra_item &item : r.extra_data) {
    check_text(item.key, "extra data key");
    check_text(item.value, "extra data value");
  }
  if (r.digest) check_mac_bytes(r.digest->digest, "bound digest");
  if (r.eseal) {
    if (r.eseal->image.empty() || r.eseal->image.size() > max_eseal_image_bytes)
      refuse("electronic seal: an image of " + std::to_string(r.eseal->image.size()) + " bytes, not 1 to " +
             std::to_string(max_eseal_image_bytes));
    check_text(r.eseal->name, "electronic seal name");
    check_text(r.eseal->id, "electronic seal identifier");
  }
  if (r.seal) check_mac_bytes(r.seal->mac, "seal");
  if (r.later_sections.size() > max_later_sections)
    refuse(std::to_string(r.later_sections.size()) + " later sections, more than " +
           std::to_string(max_later_sections));
  uint16_t previous = last_known_tag;
  for (const later_section &s : r.later_sections) {
    if (s.tag <= previous || s.tag >= tag_seal) {
      char first[8];
      std::snprintf(first, sizeof first, "0x%04X", unsigned(last_known_tag + 1));
      refuse("later section " + section_name(s.tag) + ": tags of later sections ascend between " + first +
             " and 0xFFFD");
    }
    previous = s.tag;
  }
}

namespace {

// Writes one section: its frame, then what `payload` writes.
template <typename Payload>
void section(byte_writer &w, uint16_t tag, Payload payload) {
  w.u16(tag);
  const size_t length_at = w.size();
  w.u32(0);
  payload();
  const size_t length = w.size() - length_at - 4;
  if (length > max_record_bytes) refuse(section_name(tag) + " is larger than a record may be");
  w.patch_u32(length_at, uint32_t(length));
}

size_t text_size(const std::u16string &t) { return 4 + 2 * t.size(); }

// The bytes of the sections a seal covers, frames included: what
// write_covered writes, known before, so that the bytes are reserved once.
size_t covered_size(const signature_record &r) {
  size_t n = frame_bytes + 20;
  const size_t each = point_bytes(r.ink.channels);
  for (const auto &stroke : r.ink.strokes) n += 4 + stroke.points.size() * each;
  n += frame_bytes + 12 + text_size(r.who) + text_size(r.why);
  n += frame_bytes + text_size(r.pad_name) + text_size(r.pad_serial) + text_size(r.computer_name) +
       text_size(r.application);
  if (!r.extra_data.empty()) {
    n += frame_bytes + 4;
    for (const extra_item &item : r.extra_data) n += text_size(item.key) + text_size(item.value);
  }
  if (r.digest) n += frame_bytes + 8 + r.digest->digest.size();
  if (r.eseal) n += frame_bytes + 18 + text_size(r.eseal->name) + text_size(r.eseal->id) + r.eseal->image.size();
  for (const later_section &s : r.later_sections) n += frame_bytes + s.payload.size();
  return n;
}

// The sections up to, not including, the seal; the record is in bounds.
void write_covered(byte_writer &w, const signature_record &r) {
  section(w, tag_ink, [&] {
    const auto &ink = r.ink;
    w.u32(ink.channels);
    w.u32(ink.pad_width);
    w.u32(ink.pad_height);
    w.u32(ink.pad_resolution);
    w.u32(uint32_t(ink.strokes.size()));
    for (size_t s = 0; s < ink.strokes.size(); ++s) {
      const auto &points = ink.strokes[s].points;
      // Checked just before it is written, while the stroke is in the cache.
      check_points(points, ink.channels, s, "");
      w.u32(uint32_t(points.size()));
      w.points(points, ink.channels);
    }
  });
  section(w, tag_signer, [&] {
    w.i64(r.captured_at_ms);
    w.i32(r.utc_offset_minutes);
    w.text(r.who);
    w.text(r.why);
  });
  section(w, tag_device, [&] {
    w.text(r.pad_name);
    w.text(r.pad_serial);
    w.text(r.computer_name);
    w.text(r.application);
  });
  if (!r.extra_data.empty()) {
    section(w, tag_extra, [&] {
      w.u32(uint32_t(r.extra_data.size()));
      for (const extra_item &item : r.extra_data) {
        w.text(item.key);
        w.text(item.value);
      }
    });
  }
  if (r.digest) {
    section(w, tag_digest, [&] {
      w.u32(r.digest->hash_type);
      w.u32(uint32_t(r.digest->digest.size()));
      w.bytes(r.digest->digest);
    });
  }
  if (r.eseal) {
    section(w, tag_eseal, [&] {
      const eseal_image &e = *r.eseal;
      w.i32(e.h_align);
      w.i32(e.v_align);
      w.i16(e.h_scale);
      w.i16(e.v_scale);
      w.i16(e.transparency);
      w.text(e.name);
      w.text(e.id);
      w.u32(uint32_t(e.image.size()));
      w.bytes(e.image);
    });
  }
  for (const later_section &s : r.later_sections) section(w, s.tag, [&] { w.bytes(s.payload); });
}

[[noreturn]] void refuse_size(size_t n) {
  refuse("record of " + std::to_string(n) + " bytes, more than " + std::to_string(max_record_bytes));
}

}  // namespace
}  // namespace detail

using namespace detail;

#ifdef QM_X86
namespace {
// libxxhash returns with the upper halves of the AVX registers in use, and
// every SSE instruction after that (the point checks, most of libc) then
// runs several times slower until they are cleared.
__attribute__((target("avx"))) void clear_upper_halves() { _mm256_zeroupper(); }
const bool has_avx = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
}  // namespace
#endif

std::array<uint8_t, check_bytes> detail::check_value(std::span<const uint8_t> bytes) {
  std::array<uint8_t, check_bytes> check;
  store_little(check.data(), uint64_t(XXH3_64bits(bytes.data(), bytes.size())));
#ifdef QM_X86
  if (has_avx) clear_upper_halves();
#endif
  return check;
}

result<std::vector<uint8_t>> write_signature(const signature_record &record) {
  try {
    check_bounds(record);
    const size_t size = header_bytes + covered_size(record) +
                        (record.seal ? frame_bytes + 8 + record.seal->mac.size() : 0) + frame_bytes + check_bytes;
    if (size > max_record_bytes) refuse_size(size);
    std::vector<uint8_t> out;
    out.reserve(size);
    byte_writer w(out);
    w.bytes(magic);
    w.u16(format_major);
    w.u16(format_minor);
    write_covered(w, record);
    if (record.seal) {
      section(w, tag_seal, [&] {
        w.u32(record.seal->digest_type);
        w.u32(uint32_t(record.seal->mac.size()));
        w.bytes(record.seal->mac);
      });
    }
    const std::array<uint8_t, check_bytes> check = check_value(out);
    w.u16(tag_check);
    w.u32(uint32_t(check_bytes));
    w.bytes(check);
    return {std::move(out), {}};
  } catch (const refusal &e) {
    return result<std::vector<uint8_t>>::failure(e.what());
  } catch (const std::bad_alloc &) {
    return result<std::vector<uint8_t>>::failure("out of memory");
  }
}

result<std::vector<uint8_t>> sealed_bytes(const signature_record &record) {
  try {
    // Not the header: a record a later minor version wrote stays sealed when
    // this one writes it back with its own version number.
    check_bounds(record);
    std::vector<uint8_t> out;
    out.reserve(covered_size(record));
    byte_writer w(out);
    write_covered(w, record);
    return {std::move(out), {}};
  } catch (const refusal &e) {
    return result<std::vector<uint8_t>>::failure(e.what());
  } catch (const std::bad_alloc &) {
    return result<std::vector<uint8_t>>::failure("out of memory");
  }
}

}  // namespace quillmere::sigdata
