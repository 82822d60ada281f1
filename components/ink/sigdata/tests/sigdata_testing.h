// What the signature data suites share: the record behind the stored
// sample, and byte surgery on stored records (finding a section, putting a
// fresh check value on altered bytes).
#pragma once
#include <cstdint>
#include <vector>

#include "signature_data.h"

namespace quillmere::sigdata::testing {

// A record with every part filled; the sample file holds its version 1 bytes.
signature_record sample_record();
// The sample with an electronic seal's image; sample-v1.1.qmsd holds it.
signature_record sealed_sample_record();

// The offset of the frame of the section with this tag, or SIZE_MAX.
size_t find_section(const std::vector<uint8_t> &bytes, uint16_t tag);
// The offset of the section's payload.
inline size_t payload_of(const std::vector<uint8_t> &bytes, uint16_t tag) { return find_section(bytes, tag) + 6; }

// The bytes of the check value of a record of this version: 32 (SHA-256)
// in 1.0, 8 (XXH3-64) since.
size_t check_size(const std::vector<uint8_t> &bytes);

// Recomputes the check value after bytes were altered, so the reader gets
// past it to what the test is about.
void refresh_check(std::vector<uint8_t> &bytes);

void put_u16(std::vector<uint8_t> &bytes, size_t at, uint16_t v);
void put_u32(std::vector<uint8_t> &bytes, size_t at, uint32_t v);

// Inserts a frame (tag, payload) at `at` and refreshes the check value.
void insert_section(std::vector<uint8_t> &bytes, size_t at, uint16_t tag, const std::vector<uint8_t> &payload);

std::vector<uint8_t> written(const signature_record &record);  // fails the test when refused

}  // namespace quillmere::sigdata::testing
