// Reads stored signature bytes, which come from anywhere: first the header
// and the frame of every section (so a truncation is named where it
// happens), then the check value over all of it, then each payload into a
// fresh record that is checked against the writer's bounds.
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "byte_io.h"
#include "layout.h"

namespace quillmere::sigdata {
namespace detail {
namespace {

[[noreturn]] void refuse(const std::string &what) { throw refusal(what); }

std::string at(size_t offset) { return " at offset " + std::to_string(offset); }

// One section as split_frames finds it. The payload is a view into the caller's bytes, so a frame
// must not outlive them; the offset goes into error texts and marks where the seal or the check
// value begins.
struct frame {
  uint16_t tag;
  size_t offset;  // of the frame
  std::span<const uint8_t> payload;
};

void check_header(std::span<const uint8_t> bytes) {
  if (bytes.size() < header_bytes)
    refuse("truncated: " + std::to_string(bytes.size()) + " bytes, fewer than the " +
           std::to_string(header_bytes) + " of the header");
  if (!std::equal(magic.begin(), magic.end(), bytes.begin())) refuse("not signature data: no magic 'QMSD' at offset 0");
  const unsigned major = bytes[4] | (bytes[5] << 8), minor = bytes[6] | (bytes[7] << 8);
  // Only the major version can be refused. Any minor version passes: 0 selects the older check
  // value in verify_check, and sections that a higher one added are kept by read_section.
  if (major != format_major) {
    const std::string version = "version " + std::to_string(major) + "." + std::to_string(minor);
    if (major > format_major)
      refuse(version + " is newer than this reader, which reads version " + std::to_string(format_major) + ".x");
    refuse(version + " is not a version of this format");
  }
}

// The frames in order, up to and including the check value.
std::vector<frame> split_frames(std::span<const uint8_t> bytes) {
  std::vector<frame> frames;
  size_t pos = header_bytes;
  uint32_t previous = 0;
  for (;;) {
    // This cannot wrap: check_header has made sure of the header's bytes, and the length test
    // below keeps each step of pos inside the input.
    const size_t left = bytes.size() - pos;
    if (left == 0) refuse("truncated" + at(pos) + ": the record ends without its check value");
    if (left < frame_bytes)
      refuse("truncated" + at(pos) + ": a section header needs " + std::to_string(frame_bytes) + " bytes, " +
             std::to_string(left) + " remain");
    const uint16_t tag = uint16_t(bytes[pos] | (bytes[pos + 1] << 8));
    // The casts come before the shifts because a byte promotes to int, where a top byte of 0x80 or
    // more shifted by 24 would not fit.
    const uint32_t length = uint32_t(bytes[pos + 2]) | uint32_t(bytes[pos + 3]) << 8 |
                            uint32_t(bytes[pos + 4]) << 16 | uint32_t(bytes[pos + 5]) << 24;
    // With previous starting at 0, tag 0 is refused too. After ink (1), a second 1 is refused but
    // a 4 is taken: missing sections are left for read_record to notice.
    if (tag <= previous)
      refuse("section " + section_name(tag) + at(pos) + " is out of order: tags ascend, each at most once");
    // Compared by subtraction, since left is at least frame_bytes here; a sum of pos and length
    // could wrap where size_t has 32 bits.
    if (length > left - frame_bytes)
      refuse("truncated" + at(pos) + ": section " + section_name(tag) + " declares " + std::to_string(length) +
             " bytes, " + std::to_string(left - frame_bytes) + " remain");
    // A rough cap that keeps a long run of tiny sections from growing the vector. check_bounds
    // holds the number of later sections to its exact limit afterwards.
    if (frames.size() > size_t(last_known_tag) + max_later_sections + 2)
      refuse("section " + section_name(tag) + at(pos) + ": more than " + std::to_string(max_later_sections) +
             " later sections");
    frames.push_back({tag, pos, bytes.subspan(pos + frame_bytes, length)});
    pos += frame_bytes + length;
    previous = tag;
    // The loop ends normally only here, so the last frame returned is the check value, which
    // read_record and sealed_part rely on.
    if (tag == tag_check) break;
  }
  if (pos != bytes.size())
    refuse(std::to_string(bytes.size() - pos) + " bytes after the check value" + at(pos));
  return frames;
}

// 1.0 records close with a SHA-256, later ones with XXH3-64.
void verify_check(std::span<const uint8_t> bytes, const frame &check) {
  const bool sha256 = load_little<uint16_t>(bytes.data() + 6) == 0;
  const size_t size = sha256 ? check_bytes_1_0 : check_bytes;
  // The size must match before the memcmp below, which reads that many bytes of the payload. A
  // record of minor version 0 that carries 8 bytes is refused here, as 32 are due.
  if (check.payload.size() != size)
    refuse("check value" + at(check.offset) + " has " + std::to_string(check.payload.size()) + " bytes, not " +
           std::to_string(size));
  // The header is covered, so a changed version number shows. The check value's own tag and length
  // are not covered; split_frames has to catch a change in those.
  const std::span<const uint8_t> covered = bytes.first(check.offset);
  bool same;
  if (sha256) {
    uint8_t digest[check_bytes_1_0];
    if (EVP_Digest(covered.data(), covered.size(), digest, nullptr, EVP_sha256(), nullptr) != 1)
      refuse("SHA-256 of the check value failed");
    same = std::memcmp(digest, check.payload.data(), size) == 0;
  } else {
    same = std::memcmp(check_value(covered).data(), check.payload.data(), size) == 0;
  }
  if (!same) refuse("check value" + at(check.offset) + " does not match: the data were altered or damaged");
}

void read_ink(byte_reader &r, quillmere::ink::ink &ink) {
  ink.channels = r.u32();
  // point_bytes works out the size of a point from these bits, so they have to be known before any
  // point is read.
  if (ink.channels & ~known_channels) r.fail("unknown channel bits " + std::to_string(ink.channels & ~known_channels));
  ink.pad_width = r.u32();
  ink.pad_height = r.u32();
  ink.pad_resolution = r.u32();
  const uint32_t strokes = r.u32();
  // Counts are held to the bounds and to the bytes there are before anything is allocated.
  if (strokes > quillmere::ink::max_strokes)
    r.fail(std::to_string(strokes) + " strokes, more than " + std::to_string(quillmere::ink::max_strokes));
  // A stroke takes at least the 4 bytes of its point count: 5 strokes need 20 bytes, and with
  // fewer left the resize below is not reached.
  if (size_t(strokes) * 4 > r.remaining())
    r.fail("ends early: " + std::to_string(strokes) + " strokes need more than the " + std::to_string(r.remaining()) +
           " bytes that remain");
  const size_t each = point_bytes(ink.channels);
  size_t total = 0;
  ink.strokes.resize(strokes);
  for (uint32_t s = 0; s < strokes; ++s) {
    const uint32_t points = r.u32();
    total += points;
    // The running sum is tested in each round, before the stroke's bytes are worked out, so a
    // single count of 1,000,001 stops here and the product below stays small.
    if (total > quillmere::ink::max_points)
      r.fail("stroke " + std::to_string(s) + ": more than " + std::to_string(quillmere::ink::max_points) + " points");
    if (size_t(points) * each > r.remaining())
      r.fail("ends early: stroke " + std::to_string(s) + " of " + std::to_string(points) + " points needs " +
             std::to_string(size_t(points) * each) + " bytes at payload offset " + std::to_string(r.offset()) + ", " +
             std::to_string(r.remaining()) + " remain");
    r.points(points, ink.channels, ink.strokes[s].points);
    // check_bounds counts points but does not look at their values, so stored coordinates,
    // pressures and times are tested here. The prefix is the one read_record puts before the texts
    // of check_bounds.
    check_points(ink.strokes[s].points, ink.channels, s, "out of bounds: ");
  }
}

void read_digest_bytes(byte_reader &r, std::vector<uint8_t> &out, const char *what) {
  const uint32_t n = r.u32();
  if (n == 0 || n > max_digest_bytes)
    r.fail(std::string(what) + " of " + std::to_string(n) + " bytes, not 1 to " + std::to_string(max_digest_bytes));
  out = r.bytes(n);
}

void read_section(const frame &f, signature_record &rec) {
  // The reader is given the section's name and offset for its error texts, as in "section ink
  // (0x0001) at offset 8: unknown channel bits 4".
  byte_reader r(f.payload, "section " + section_name(f.tag) + at(f.offset));
  switch (f.tag) {
    case tag_ink:
      read_ink(r, rec.ink);
      break;
    case tag_signer:
      rec.captured_at_ms = r.i64();
      rec.utc_offset_minutes = r.i32();
      rec.who = r.text(max_text_units, "who");
      rec.why = r.text(max_text_units, "why");
      break;
    case tag_device:
      rec.pad_name = r.text(max_text_units, "pad name");
      rec.pad_serial = r.text(max_text_units, "pad serial number");
      rec.computer_name = r.text(max_text_units, "computer name");
      rec.application = r.text(max_text_units, "application");
      break;
    case tag_extra: {
      const uint32_t n = r.u32();
      if (n == 0) r.fail("no items (a record without extra data has no such section)");
      if (n > max_extra_items)
        r.fail(std::to_string(n) + " items, more than " + std::to_string(max_extra_items));
      // An item is two texts, each with a 4-byte length at least, hence 8. The test keeps the
      // resize from making items the payload cannot hold.
      if (size_t(n) * 8 > r.remaining()) r.fail("ends early: " + std::to_string(n) + " items do not fit");
      rec.extra_data.resize(n);
      for (extra_item &item : rec.extra_data) {
        item.key = r.text(max_text_units, "extra data key");
        item.value = r.text(max_text_units, "extra data value");
      }
      break;
    }
    case tag_digest:
      rec.digest.emplace();
      rec.digest->hash_type = r.u32();
      read_digest_bytes(r, rec.digest->digest, "digest");
      break;
    case tag_eseal: {
      eseal_image &e = rec.eseal.emplace();
      e.h_align = r.i32();
      e.v_align = r.i32();
      e.h_scale = r.i16();
      e.v_scale = r.i16();
      e.transparency = r.i16();
      e.name = r.text(max_text_units, "name");
      e.id = r.text(max_text_units, "identifier");
      const uint32_t n = r.u32();
      if (n == 0 || n > max_eseal_image_bytes)
        r.fail("an image of " + std::to_string(n) + " bytes, not 1 to " + std::to_string(max_eseal_image_bytes));
      e.image = r.bytes(n);
      break;
    }
    case tag_seal:
      rec.seal.emplace();
      rec.seal->digest_type = r.u32();
      read_digest_bytes(r, rec.seal->mac, "MAC");
      break;
    default:
      // A later version's section: kept as it is, written back in its place.
      rec.later_sections.push_back({f.tag, std::vector<uint8_t>(f.payload.begin(), f.payload.end())});
      // Nothing was read through r, so expect_end would take the whole payload for left-over
      // bytes.
      return;
  }
  r.expect_end();
}

// Into the storage of `rec`: everything it held goes but its strokes'
// vectors, which the points are read into.
signature_record read_record(std::span<const uint8_t> bytes, signature_record rec) {
  if (bytes.size() > max_record_bytes)
    refuse(std::to_string(bytes.size()) + " bytes, more than a record may have (" + std::to_string(max_record_bytes) +
           ")");
  check_header(bytes);
  const std::vector<frame> frames = split_frames(bytes);
  verify_check(bytes, frames.back());
  // The strokes are set aside because the reset would free their vectors.
  std::vector<quillmere::ink::stroke> strokes = std::move(rec.ink.strokes);
  rec = {};
  rec.ink.strokes = std::move(strokes);
  // Tags ascend, so a seal can only be the section before the check value.
  bool seen[last_known_tag + 1] = {};
  for (size_t i = 0; i + 1 < frames.size(); ++i) {
    const frame &f = frames[i];
    // The test guards the array: later tags and the seal's lie past its end.
    if (f.tag <= last_known_tag) seen[f.tag] = true;
    read_section(f, rec);
  }
  // Without an ink section rec would still hold the recycled strokes of another signature; this
  // refusal keeps them from being returned.
  for (uint16_t required : {tag_ink, tag_signer, tag_device})
    if (!seen[required]) refuse("no " + section_name(required) + " section");
  try {
    check_bounds(rec);
  } catch (const refusal &e) {
    refuse(std::string("out of bounds: ") + e.what());
  }
  return rec;
}

}  // namespace
}  // namespace detail

result<signature_record> read_signature(std::span<const uint8_t> bytes) { return read_signature(bytes, {}); }

// Turns refusals and failed allocations into an error result. The recycled record is taken by
// value for its storage, and a caller that moves one in does not get it back on failure.
result<signature_record> read_signature(std::span<const uint8_t> bytes, signature_record recycled) {
  try {
    return {detail::read_record(bytes, std::move(recycled)), {}};
  } catch (const detail::refusal &e) {
    return result<signature_record>::failure(e.what());
  } catch (const std::bad_alloc &) {
    return result<signature_record>::failure("out of memory");
  }
}

// Gives the bytes a seal covers as a view into the input, which must outlive it. Only the header
// and the frames are gone through: payloads are not read and the check value is not compared.
result<std::span<const uint8_t>> sealed_part(std::span<const uint8_t> bytes) {
  try {
    detail::check_header(bytes);
    const std::vector<detail::frame> frames = detail::split_frames(bytes);
    // The seal, when there is one, is the section before the check value.
    const detail::frame &end = frames.size() > 1 && frames[frames.size() - 2].tag == detail::tag_seal
                                   ? frames[frames.size() - 2]
                                   : frames.back();
    // The range starts after the header, as the output of sealed_bytes does, so the version number
    // is no part of it. Without a seal it runs up to the frame of the check value.
    return {bytes.subspan(detail::header_bytes, end.offset - detail::header_bytes), {}};
  } catch (const detail::refusal &e) {
    return result<std::span<const uint8_t>>::failure(e.what());
  } catch (const std::bad_alloc &) {
    return result<std::span<const uint8_t>>::failure("out of memory");
  }
}

// Returns an empty string on success, otherwise the error. The swap comes after a complete read,
// so a refused signature leaves the target untouched; its old contents are freed with the local
// result.
std::string assign_signature(std::span<const uint8_t> bytes, signature_record &into) {
  result<signature_record> read = read_signature(bytes);
  if (!read) return read.error;
  std::swap(into, *read.value);
  return {};
}

}  // namespace quillmere::sigdata
