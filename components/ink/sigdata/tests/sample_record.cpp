// The sample record and the byte surgery of the signature data suites.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <xxhash.h>

#include <cstdint>

#include "sigdata_testing.h"

namespace quillmere::sigdata::testing {

// Builds the fixed records that the suites compare against stored files, and edits written records
// at byte level. The byte helpers share one layout: 8 header bytes, then frames of a 2-byte tag, a
// 4-byte length and the payload, all little-endian. An edit makes the check value stale, so it has
// to be refreshed before the reader can get as far as the altered part. Changing a value in a
// sample record makes it differ from its stored file.
signature_record sample_record() {
  signature_record r;
  r.ink.channels = quillmere::ink::channel_pressure | quillmere::ink::channel_time;
  r.ink.pad_width = 9600;
  r.ink.pad_height = 6000;
  r.ink.pad_resolution = 2540;
  // The second stroke has no points and must not be dropped. The last time, 4,000,000,000, is
  // above the signed 32-bit maximum, so it shows whether times stay unsigned.
  r.ink.strokes = {
      {{{10.5, 20.25, 0.5f, 0}, {11.0, 21.0, 0.75f, 8}, {-0.0, 1e-300, 1.0f, 16}}},
      {{}},
      {{{9599.999, 5999.001, 0.0f, 4'000'000'000u}}},
  };
  r.who = u"Zo\u00eb \u00c5str\u00f6m \U0001F58B";
  r.why = u"Approved: lease of flat 4B";
  r.captured_at_ms = 1'766'620'800'123;  // 2025-12-25 00:00:00.123 UTC
  r.utc_offset_minutes = -330;
  r.pad_name = u"Quillmere Pad 500";
  r.pad_serial = u"QP5-000123";
  r.computer_name = u"frontdesk-2";
  r.application = u"qmvk 3.3.0";
  // The key "contract" appears twice and "branch" has an empty value; both must survive in this
  // order.
  r.extra_data = {{u"contract", u"L-2025-117"}, {u"branch", u""}, {u"contract", u"second value kept in order"}};
  r.digest = bound_digest{0x8004, std::vector<uint8_t>(32, 0xAB)};
  // The value is fixed filler, not computed with a key, so the sample's bytes are the same on
  // every run.
  r.seal = record_seal{0x8004, std::vector<uint8_t>(32, 0x5C)};
  return r;
}

signature_record sealed_sample_record() {
  signature_record r = sample_record();
  // A 5 x 3 black-and-white PNG: the format keeps the file as it is.
  r.eseal = eseal_image{
      {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
       0x00, 0x05, 0x00, 0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x73, 0x4D, 0xF8, 0x55, 0x00, 0x00, 0x00,
       0x0E, 0x49, 0x44, 0x41, 0x54, 0x08, 0x99, 0x63, 0xB0, 0x60, 0xB0, 0x60, 0xF8, 0x01, 0x00, 0x02, 0xBE, 0x01,
       0x69, 0xB2, 0xD7, 0x64, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82},
      1,
      -7,
      250,
      -1,
      30,
      u"Quillmere Ltd., Records Office",
      u"{6F1C2A9E-3B7D-4E21-9A55-0C8D7F3E2B14}"};
  return r;
}

// Walks from frame to frame starting after the header and returns the first match. A frame at 8
// with a 3-byte payload leads to the next at 8 + 6 + 3 = 17. The loop needs 6 readable bytes, so a
// cut-off frame header ends the search.
size_t find_section(const std::vector<uint8_t> &bytes, uint16_t tag) {
  for (size_t pos = 8; pos + 6 <= bytes.size();) {
    const uint16_t t = uint16_t(bytes[pos] | bytes[pos + 1] << 8);
    const uint32_t n = uint32_t(bytes[pos + 2]) | uint32_t(bytes[pos + 3]) << 8 | uint32_t(bytes[pos + 4]) << 16 |
                       uint32_t(bytes[pos + 5]) << 24;
    if (t == tag) return pos;
    pos += 6 + size_t(n);
  }
  return SIZE_MAX;
}

size_t check_size(const std::vector<uint8_t> &bytes) { return bytes.size() > 7 && bytes[6] == 0 && bytes[7] == 0 ? 32 : 8; }

void refresh_check(std::vector<uint8_t> &bytes) {
  const size_t check = find_section(bytes, 0xFFFF);
  // A failed ASSERT returns from this function only; the calling test goes on with the failure
  // recorded.
  ASSERT_NE(check, SIZE_MAX);
  ASSERT_LE(check + 6 + check_size(bytes), bytes.size());
  uint8_t *value = bytes.data() + check + 6;
  if (check_size(bytes) == 32) {
    // Version 1.0: SHA-256.
    ASSERT_EQ(EVP_Digest(bytes.data(), check, value, nullptr, EVP_sha256(), nullptr), 1);
  } else {
    // The hash covers everything from the first header byte up to the check value's own frame,
    // whose tag and length are left out. It is stored lowest byte first.
    const XXH64_hash_t h = XXH3_64bits(bytes.data(), check);
    for (int i = 0; i < 8; ++i) value[i] = uint8_t(h >> (8 * i));
  }
}

void put_u16(std::vector<uint8_t> &bytes, size_t at, uint16_t v) {
  // at() throws when the offset is out of range instead of writing past the end. 0xFFFE is stored
  // as FE FF.
  bytes.at(at) = uint8_t(v), bytes.at(at + 1) = uint8_t(v >> 8);
}

void put_u32(std::vector<uint8_t> &bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = uint8_t(v >> (8 * i));
}

// The offset must be the start of an existing frame, or the walk in find_section loses its place.
// The check value is refreshed last, since the insertion moves its frame and changes what it
// covers.
void insert_section(std::vector<uint8_t> &bytes, size_t at, uint16_t tag, const std::vector<uint8_t> &payload) {
  std::vector<uint8_t> frame(6);
  put_u16(frame, 0, tag);
  put_u32(frame, 2, uint32_t(payload.size()));
  frame.insert(frame.end(), payload.begin(), payload.end());
  bytes.insert(bytes.begin() + std::ptrdiff_t(at), frame.begin(), frame.end());
  refresh_check(bytes);
}

std::vector<uint8_t> written(const signature_record &record) {
  result<std::vector<uint8_t>> w = write_signature(record);
  // EXPECT is used because ASSERT cannot return from a function with a result; a refused record
  // therefore yields empty bytes.
  EXPECT_TRUE(w.ok()) << w.error;
  return w.ok() ? *w.value : std::vector<uint8_t>{};
}

}  // namespace quillmere::sigdata::testing
