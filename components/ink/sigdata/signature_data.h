// One signature as a record (its ink, who signed, why and when, the pad and
// the capture facts, the extra data, the bound digest, an electronic seal's
// image and the seal made with a key) and its stored form: a versioned
// binary of tagged sections closed by a check value that detects damage
// (XXH3-64; the cryptography is the seal's), and the base64 text of those
// bytes. Reading takes untrusted bytes: everything is bounded, and a refusal
// says what is wrong and where. docs/signature-data.md gives the format byte
// by byte.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/ink.h"

namespace quillmere::sigdata {

// A value, or the text of why there is none.
template <typename T>
struct result {
  std::optional<T> value;
  std::string error;

  static result failure(std::string why) { return result{std::nullopt, std::move(why)}; }
  bool ok() const { return value.has_value(); }
  explicit operator bool() const { return ok(); }
};

// The digest of the data the signature is bound to (the signed document).
struct bound_digest {
  uint32_t hash_type = 0;  // the Hash object's type number
  std::vector<uint8_t> digest;
  bool operator==(const bound_digest &) const = default;
};

// The electronic seal a signature carries (an eSeal's capture): its image
// file as it was given (PNG, JPEG or BMP; the format does not decode it)
// and the seal's settings at that moment, kept as they were, whatever their
// values. Not to be confused with record_seal, the HMAC made with a key.
struct eseal_image {
  std::vector<uint8_t> image;  // the image file's bytes
  int32_t h_align = 0;
  int32_t v_align = 0;
  int16_t h_scale = 100;  // percent
  int16_t v_scale = 100;
  int16_t transparency = 0;  // percent
  std::u16string name;
  std::u16string id;
  bool operator==(const eseal_image &) const = default;
};

// An HMAC over sealed_bytes() made with a key.
struct record_seal {
  uint32_t digest_type = 0;  // the Key's HMAC digest type number
  std::vector<uint8_t> mac;
  bool operator==(const record_seal &) const = default;
};

struct extra_item {
  std::u16string key;
  std::u16string value;
  bool operator==(const extra_item &) const = default;
};

// A section a later version wrote and this one does not know: kept as it
// came, and written back in its place, so that a seal over it still holds.
struct later_section {
  uint16_t tag = 0;
  std::vector<uint8_t> payload;
  bool operator==(const later_section &) const = default;
};

struct signature_record {
  quillmere::ink::ink ink;
  std::u16string who;
  std::u16string why;
  int64_t captured_at_ms = 0;      // UTC, milliseconds since 1970-01-01 (0: unknown)
  int32_t utc_offset_minutes = 0;  // the signer's local time minus UTC when captured
  std::u16string pad_name;         // the pad's make and model
  std::u16string pad_serial;
  std::u16string computer_name;    // the machine the pad was attached to
  std::u16string application;      // the program (and version) that captured
  std::vector<extra_item> extra_data;  // in the order they were set
  std::optional<bound_digest> digest;
  std::optional<eseal_image> eseal;  // the electronic seal's image, when an eSeal captured
  std::optional<record_seal> seal;
  std::vector<later_section> later_sections;  // ascending tags
  bool operator==(const signature_record &) const = default;
};

// Whether a record is a signature at all: written pen points, or an
// electronic seal's image (a seal has no ink of its own).
inline bool holds_signature(const signature_record &record) {
  return record.ink.point_count() > 0 || record.eseal.has_value();
}

// Bounds of a record, on writing and on reading; more is refused.
constexpr size_t max_record_bytes = 64u << 20;
constexpr size_t max_text_units = 65'535;
constexpr size_t max_extra_items = 1'024;
constexpr size_t max_digest_bytes = 64;
constexpr size_t max_later_sections = 64;
constexpr size_t max_eseal_image_bytes = 16u << 20;

// The format's version: readers take every minor version of their major.
constexpr uint16_t format_major = 1;
// 1.1 added the electronic seal's section and made the check value XXH3-64.
constexpr uint16_t format_minor = 1;

// The stored bytes of a record; refuses a record out of bounds (too many
// strokes, a coordinate that is not finite, a pressure outside 0..1, ...).
result<std::vector<uint8_t>> write_signature(const signature_record &record);

// The record in stored bytes; refuses bytes that fail their check, are
// truncated, come from a newer major version or break a bound.
result<signature_record> read_signature(std::span<const uint8_t> bytes);
// The same, into the storage of `recycled`, a record no longer needed
// (whatever it held is gone): its strokes' vectors are reused, so a record
// read where one of its size was needs no new memory.
result<signature_record> read_signature(std::span<const uint8_t> bytes, signature_record recycled);

// Reads into `into` only on success; on failure `into` is as it was and the
// result is the error text. Empty text: read.
std::string assign_signature(std::span<const uint8_t> bytes, signature_record &into);

// The bytes a seal covers: every section but the seal and the check value,
// exactly as write_signature lays them out (the header is not covered).
result<std::vector<uint8_t>> sealed_bytes(const signature_record &record);
// The same bytes found in stored bytes that read_signature accepted (the
// layout is canonical, so they are what sealed_bytes of the record read
// gives): a view into `bytes`, nothing written again.
result<std::span<const uint8_t>> sealed_part(std::span<const uint8_t> bytes);

// The signature text: base64 (standard alphabet, '=' padding, one line).
std::string to_signature_text(std::span<const uint8_t> bytes);
// Refuses text that is not exactly such base64 (no spaces or line breaks).
result<std::vector<uint8_t>> from_signature_text(std::string_view text);

}  // namespace quillmere::sigdata
