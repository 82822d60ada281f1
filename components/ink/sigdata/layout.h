// The fixed parts of the signature data's layout that the writer and the
// reader share: the magic, the section tags and their names, the sizes of a
// section's frame and of the check value, and the check of a record against
// the bounds both hold to.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "signature_data.h"

namespace quillmere::sigdata::detail {

constexpr std::array<uint8_t, 4> magic = {'Q', 'M', 'S', 'D'};
constexpr size_t header_bytes = 8;  // magic, major, minor
constexpr size_t frame_bytes = 6;   // tag u16, payload length u32
// The check value: XXH3-64 since 1.1, SHA-256 in 1.0 records.
constexpr size_t check_bytes = 8;
constexpr size_t check_bytes_1_0 = 32;

// Sections appear once each, in ascending order of tag. Tags this version
// does not know, between last_known_tag and tag_seal, are later sections.
enum tag : uint16_t {
  tag_ink = 0x0001,
  tag_signer = 0x0002,
  tag_device = 0x0003,
  tag_extra = 0x0004,
  tag_digest = 0x0005,
  tag_eseal = 0x0006,  // since 1.1
  last_known_tag = tag_eseal,
  tag_seal = 0xFFFE,
  tag_check = 0xFFFF,
};

std::string section_name(uint16_t tag);  // "ink (0x0001)"

constexpr uint32_t known_channels = quillmere::ink::channel_pressure | quillmere::ink::channel_time;

// Throws `refusal` naming the first value of the record out of bounds, but
// for the values of the points, which check_points holds to theirs a
// stroke at a time as it is written or read.
void check_bounds(const signature_record &record);
// Throws `refusal` naming the first point of stroke `stroke` out of bounds,
// its text after `prefix` ("ink: stroke 3 point 7: pressure outside 0..1").
void check_points(const std::vector<quillmere::ink::pen_point> &points, uint32_t channels, size_t stroke,
                  const char *prefix);

// The check value of a record of this version over `bytes` (all that comes
// before the check value's section), as it is stored: little-endian.
std::array<uint8_t, check_bytes> check_value(std::span<const uint8_t> bytes);

}  // namespace quillmere::sigdata::detail
