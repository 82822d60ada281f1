// Blobs carried in each format: round trips (a JPEG blob over one segment
// among them), replacing, files that still decode, and the statuses for
// images without a blob, for what is not an image, and for hostile files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "codec_decoders.h"
#include "embedded_data.h"
#include "encode.h"

namespace quillmere::render {
namespace {

using bytes = std::vector<uint8_t>;

// Draws one three-point stroke into a 64x32 image and encodes it at 24 bits. Both results are used
// unchecked, so the size and the options here must stay ones that the renderer and the encoder
// accept.
bytes plain_file(image_format f) {
  quillmere::ink::ink v;
  v.strokes.emplace_back().points = {{0, 0}, {50, 20}, {100, 0}};
  render_options o;
  o.width = 64, o.height = 32;
  return *encode(render_strokes(v, o).value, {f, 24}).value;
}

bytes blob_of(size_t n) {
  bytes b(n);
  // i * 7 alone repeats every 256 bytes; adding i / 251 shifts the pattern as it goes, so pieces
  // lost or joined in the wrong order show. Byte 0 is 0, while byte 256 is 1792 + 1 = 1793, stored
  // as 1.
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + i / 251);
  return b;
}

struct round_trip_case {
  const char *name;
  image_format format;
  size_t blob_size;
};
void PrintTo(const round_trip_case &c, std::ostream *os) { *os << c.name; }

// A JPEG segment's length field counts its own two bytes and stops at 65,535, which leaves 65,533
// for content. A blob of 65,523 comes within ten bytes of that, and 140,000 is more than two
// segments can hold but less than three.
const round_trip_case round_trips[] = {
    {"png_empty_blob", image_format::png, 0},
    {"png_small_blob", image_format::png, 300},
    {"png_large_blob", image_format::png, 200'000},
    {"jpeg_empty_blob", image_format::jpeg, 0},
    {"jpeg_one_segment", image_format::jpeg, 65'523},
    {"jpeg_blob_over_64_kib_in_three_segments", image_format::jpeg, 140'000},
    {"bmp_small_blob", image_format::bmp, 300},
    {"bmp_large_blob", image_format::bmp, 200'000},
};

class round_trip : public ::testing::TestWithParam<round_trip_case> {};

// Embeds, extracts, replaces and puts back, checking after the first step that the picture is
// unchanged.
TEST_P(round_trip, extract_gives_the_blob_and_the_image_still_decodes) {
  const round_trip_case &c = GetParam();
  bytes plain = plain_file(c.format), blob = blob_of(c.blob_size);
  embed_result e = embed(plain, blob);
  ASSERT_TRUE(e) << e.error;
  extract_result r = extract(*e.value);
  EXPECT_EQ(r.status, extract_status::found);
  EXPECT_EQ(r.blob, blob);
  testing::decoded before = testing::decode(plain), after = testing::decode(*e.value);
  ASSERT_TRUE(after.ok);
  // Exact equality holds for JPEG as well, so the blob has to go in without the picture being
  // compressed a second time.
  EXPECT_EQ(after.argb, before.argb);

  // A second blob takes the first one's place.
  bytes other = blob_of(c.blob_size / 2 + 1);
  // The + 1 keeps the second blob different from an empty first one: size 0 is followed by 1, and
  // 300 by 151. Embedding into the file that already carries a blob is what tests replacement.
  embed_result again = embed(*e.value, other);
  ASSERT_TRUE(again);
  EXPECT_EQ(extract(*again.value).blob, other);
  // Putting the first blob back must give the first file byte for byte, which shows that replacing
  // leaves no remains of the blob before it and does not move anything else.
  EXPECT_EQ(*embed(*again.value, blob).value, *e.value);
}

INSTANTIATE_TEST_SUITE_P(embedded_data, round_trip, ::testing::ValuesIn(round_trips),
                         [](const auto &info) { return std::string(info.param.name); });

// Hostile or damaged files, made from a file carrying a 100,000-byte blob.
struct hostile_case {
  const char *name;
  image_format format;
  // Changes the file in place, after the blob has been embedded.
  std::function<void(bytes &)> damage;
  extract_status expected;
};
void PrintTo(const hostile_case &c, std::ostream *os) { *os << c.name; }

// PNG stores its numbers most significant byte first; the caller must leave four bytes after the
// offset.
void put_be32(bytes &f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (24 - 8 * i));
}
// The BMP counterpart, least significant byte first. The product binds tighter than the shift, so
// byte i is v shifted down by 8 * i.
void put_le32(bytes &f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> 8 * i);
}
// Gives 0 when the text is absent. That cannot be mistaken for a match at the start, where a PNG,
// JPEG or BMP file has its own signature.
size_t find(const bytes &f, const char *what, size_t n) {
  auto it = std::search(f.begin(), f.end(), what, what + n);
  return it == f.end() ? 0 : size_t(it - f.begin());
}
// The offset of the JPEG segment of index i that carries the blob.
size_t jpeg_piece(const bytes &f, int i) {
  size_t at = 0;
  // Each turn searches a copy of the file that begins one byte past the last match, so the same
  // match is not found again. The result counts from the start of that copy, and adding at + 1
  // turns it back into an offset in f.
  for (int k = 0; k <= i; ++k) at = find(bytes(f.begin() + at + 1, f.end()), "QMSIG", 5) + at + 1;
  return at - 4;  // back over the marker and the length field
}

// The blob's chunk starts here with its length at 33, its type at 37 and its data at 41, which is
// where the cases below aim their damage.
const size_t png_ours = 33;  // the signature and IHDR come first

// Each entry breaks one thing. Dropping 12 bytes from a PNG takes away exactly the empty IEND
// chunk: length, type and CRC. In a BMP, offsets 14, 18 and 22 are the info header's size, the
// width and the height. 60,000 rows of 64 pixels at 24 bits would need 11,520,000 bytes, far more
// than the file has, and 0x80000000 is the one negative height with no positive counterpart in 32
// bits. The two no_data entries spoil the blob's name, so the file counts as an image without one.
const hostile_case hostile_cases[] = {
    {"png_truncated_in_the_blob", image_format::png, [](bytes &f) { f.resize(png_ours + 5000); },
     extract_status::not_an_image},
    {"png_truncated_before_iend", image_format::png, [](bytes &f) { f.resize(f.size() - 12); },
     extract_status::not_an_image},
    {"png_huge_declared_length", image_format::png, [](bytes &f) { put_be32(f, png_ours, 0x7FFFFFFF); },
     extract_status::not_an_image},
    {"png_length_over_31_bits", image_format::png, [](bytes &f) { put_be32(f, png_ours, 0xFFFFFFF0); },
     extract_status::not_an_image},
    {"png_blob_altered_fails_its_crc", image_format::png, [](bytes &f) { f[png_ours + 100] ^= 1; },
     extract_status::not_an_image},
    {"png_chunk_type_not_letters", image_format::png, [](bytes &f) { f[png_ours + 4] = '1'; },
     extract_status::not_an_image},
    {"png_blob_chunk_renamed_is_no_blob", image_format::png, [](bytes &f) { f[png_ours + 4 + 1] = 'x'; },
     extract_status::no_data},
    {"png_without_ihdr_first", image_format::png, [](bytes &f) { std::memcpy(&f[12], "IHDX", 4); },
     extract_status::not_an_image},
    {"jpeg_truncated_before_the_scan", image_format::jpeg, [](bytes &f) { f.resize(jpeg_piece(f, 1) + 100); },
     extract_status::not_an_image},
    {"jpeg_segment_length_past_the_end", image_format::jpeg,
     [](bytes &f) {
       // The offset is taken before the file is shortened. The segment then declares 65,535 bytes
       // while just 2,000 are left from its marker on.
       size_t at = jpeg_piece(f, 1);
       f.resize(at + 2000);
       f[at + 2] = 0xFF, f[at + 3] = 0xFF;
     },
     extract_status::not_an_image},
    {"jpeg_missing_a_piece", image_format::jpeg,
     [](bytes &f) {
       size_t at = jpeg_piece(f, 1), next = jpeg_piece(f, 2);
       f.erase(f.begin() + at, f.begin() + next);
     },
     extract_status::not_an_image},
    {"jpeg_pieces_disagree_on_the_count", image_format::jpeg, [](bytes &f) { f[jpeg_piece(f, 1) + 4 + 9] = 7; },
     extract_status::not_an_image},
    {"jpeg_no_marker_after_a_segment", image_format::jpeg, [](bytes &f) { f[jpeg_piece(f, 1)] = 0x00; },
     extract_status::not_an_image},
    {"bmp_height_beyond_the_file", image_format::bmp, [](bytes &f) { put_le32(f, 22, 60000); },
     extract_status::not_an_image},
    {"bmp_height_beyond_the_bound", image_format::bmp, [](bytes &f) { put_le32(f, 22, 0x80000000u); },
     extract_status::not_an_image},
    {"bmp_width_zero", image_format::bmp, [](bytes &f) { put_le32(f, 18, 0); }, extract_status::not_an_image},
    {"bmp_unknown_header_size", image_format::bmp, [](bytes &f) { put_le32(f, 14, 41); },
     extract_status::not_an_image},
    {"bmp_blob_length_huge", image_format::bmp,
     [](bytes &f) { put_le32(f, find(f, "QMSIG", 5) + 6, 0xFFFFFFF0u); }, extract_status::not_an_image},
    {"bmp_blob_altered_fails_its_crc", image_format::bmp, [](bytes &f) { f[f.size() - 10] ^= 0x40; },
     extract_status::not_an_image},
    {"bmp_truncated_in_the_blob", image_format::bmp, [](bytes &f) { f.resize(f.size() - 50'000); },
     extract_status::not_an_image},
    {"bmp_other_bytes_after_the_pixels_are_no_blob", image_format::bmp,
     [](bytes &f) { f[find(f, "QMSIG", 5)] = 'X'; }, extract_status::no_data},
};

class hostile : public ::testing::TestWithParam<hostile_case> {};

// Whatever the damage, the blob must come back empty, so a caller does not get the part that was
// read before the fault was met.
TEST_P(hostile, gets_its_status_and_no_blob) {
  const hostile_case &c = GetParam();
  // Built anew for each case, so one case's damage does not reach another.
  bytes f = *embed(plain_file(c.format), blob_of(100'000)).value;
  c.damage(f);
  extract_result r = extract(f);
  EXPECT_EQ(r.status, c.expected);
  EXPECT_TRUE(r.blob.empty());
}

INSTANTIATE_TEST_SUITE_P(embedded_data, hostile, ::testing::ValuesIn(hostile_cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct status_case {
  const char *name;
  // Builds the bytes when the test runs; the encoders are not called during static initialisation.
  std::function<bytes()> file;
  extract_status expected;
};
void PrintTo(const status_case &c, std::ostream *os) { *os << c.name; }

// Separates a readable image that carries nothing (no_data) from bytes that are no complete image.
// The last entries hold a right signature with nothing usable after it, so recognising the format
// is not enough.
const status_case status_cases[] = {
    {"png_without_blob", [] { return plain_file(image_format::png); }, extract_status::no_data},
    {"jpeg_without_blob", [] { return plain_file(image_format::jpeg); }, extract_status::no_data},
    {"bmp_without_blob", [] { return plain_file(image_format::bmp); }, extract_status::no_data},
    {"no_bytes", [] { return bytes{}; }, extract_status::not_an_image},
    {"text", [] { return bytes{'h', 'e', 'l', 'l', 'o'}; }, extract_status::not_an_image},
    {"png_signature_alone", [] { return bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; },
     extract_status::not_an_image},
    {"jpeg_start_alone", [] { return bytes{0xFF, 0xD8, 0xFF}; }, extract_status::not_an_image},
    {"bmp_magic_alone", [] { return bytes{'B', 'M'}; }, extract_status::not_an_image},
};

class statuses : public ::testing::TestWithParam<status_case> {};

// An image without a blob and a file that is no image differ in status alone; both must leave the
// blob empty.
TEST_P(statuses, of_files_without_a_blob) {
  extract_result r = extract(GetParam().file());
  EXPECT_EQ(r.status, GetParam().expected);
  EXPECT_TRUE(r.blob.empty());
}

INSTANTIATE_TEST_SUITE_P(embedded_data, statuses, ::testing::ValuesIn(status_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(embedded_data, refuses_blobs_over_the_bound_and_files_it_cannot_read) {
  // One byte over the bound is refused here, and a blob of exactly the bound is accepted at the
  // end of the test, so together they pin the limit to the byte.
  EXPECT_FALSE(embed(plain_file(image_format::png), bytes(max_embedded_bytes + 1)));
  // The blob is small enough, so the refusal comes from the file not being an image.
  EXPECT_FALSE(embed(bytes{'t', 'e', 'x', 't'}, blob_of(3)));
  for (image_format f : {image_format::png, image_format::jpeg, image_format::bmp}) {
    bytes truncated = plain_file(f);
    truncated.resize(100);  // within the headers
    EXPECT_FALSE(embed(truncated, blob_of(3)));
  }
  EXPECT_TRUE(embed(plain_file(image_format::png), bytes(max_embedded_bytes)));
}

}  // namespace
}  // namespace quillmere::render
