// Stored bytes the reader refuses, each with a text that says what and
// where; records the writer refuses; a failed read leaves its target as it
// was; sections of a later version are skipped, kept and written back.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <functional>

#include "sigdata_testing.h"

namespace quillmere::sigdata {
namespace {

using namespace testing;
using bytes_t = std::vector<uint8_t>;

// Gives the ink payload a first stroke whose point count can be overwritten, with no point bytes
// behind it.
signature_record one_empty_stroke() {
  signature_record r;
  r.ink.strokes.resize(1);
  return r;
}

// Offsets in the ink payload: channels, width, height, resolution, stroke
// count, then the first stroke's point count and its first point.
constexpr size_t ink_strokes = 16, ink_first_points = 20, ink_first_x = 24, ink_first_pressure = 40;

// One way to spoil stored bytes: the record is written, the bytes are altered in place (they may
// grow or shrink), and the read must fail with the given text.
struct refusal_case {
  const char *name;
  std::function<signature_record()> record;
  std::function<void(bytes_t &)> alter;
  // Cases aimed at a payload field need true: verify_check runs before any payload is read and
  // would refuse the altered bytes first. Header faults are refused earlier still, so false will
  // do for them.
  bool fresh_check;  // put a matching check value on the altered bytes
  const char *error;  // a part of the error text
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be shown as raw bytes.
void PrintTo(const refusal_case &c, std::ostream *os) { *os << c.name; }


// Positions follow the payload layouts. In the signer section 8 bytes of time and 4 of UTC offset
// put the length of who at 12, so 1000 units ask for 2000 bytes from offset 16. In the electronic
// seal, 14 bytes of numbers, 4 + 60 of name and 4 + 76 of identifier put the image size at 158.
// Offsets such as 142 and 364 in the texts, and the 60 and 76, hold only while the sample records
// keep their contents.
const refusal_case refusals[] = {
    {"altered_payload_fails_check", sample_record, [](bytes_t &b) { b[payload_of(b, 2) + 20] ^= 1; }, false,
     "does not match: the data were altered"},
    {"altered_check_value", sample_record, [](bytes_t &b) { b.back() ^= 0x80; }, false, "does not match"},
    {"altered_seal_fails_check", sample_record, [](bytes_t &b) { b[payload_of(b, 0xFFFE) + 8] ^= 1; }, false,
     "does not match"},
    {"bad_magic", sample_record, [](bytes_t &b) { b[0] = 'X'; }, false, "no magic 'QMSD' at offset 0"},
    {"newer_major_version", sample_record, [](bytes_t &b) { put_u16(b, 4, 2), put_u16(b, 6, 0); }, false,
     "version 2.0 is newer than this reader, which reads version 1.x"},
    {"major_version_zero", sample_record, [](bytes_t &b) { put_u16(b, 4, 0), put_u16(b, 6, 0); }, false,
     "version 0.0 is not a version of this format"},
    {"bytes_after_check_value", sample_record, [](bytes_t &b) { b.push_back(0); }, false,
     "1 bytes after the check value"},
    {"check_value_of_wrong_size", sample_record,
     [](bytes_t &b) {
       // The byte and the declared length go together. With the length still 8, split_frames would
       // report a truncation and the size test in verify_check would not be reached.
       b.pop_back();
       put_u32(b, find_section(b, 0xFFFF) + 2, 7);
     },
     false, "has 7 bytes, not 8"},
    {"check_value_of_this_version_in_a_1_0_record", sample_record, [](bytes_t &b) { put_u16(b, 6, 0); }, false,
     "has 8 bytes, not 32"},
    {"section_out_of_order", sample_record, [](bytes_t &b) { put_u16(b, 8, 4); }, true,
     "section signer (0x0002) at offset 142 is out of order"},
    {"section_twice", sample_record, [](bytes_t &b) { put_u16(b, find_section(b, 3), 2); }, true,
     "is out of order: tags ascend, each at most once"},
    {"no_ink_section",
     sample_record,
     [](bytes_t &b) {
       // Cuts from the end of the header to the signer's frame. The tags left still ascend, so the
       // frames pass and the refusal comes from the search for required sections.
       const size_t signer = find_section(b, 2);
       b.erase(b.begin() + 8, b.begin() + std::ptrdiff_t(signer));
     },
     true, "no ink (0x0001) section"},
    {"unknown_channel_bits", sample_record, [](bytes_t &b) { put_u32(b, payload_of(b, 1), 7); }, true,
     "section ink (0x0001) at offset 8: unknown channel bits 4"},
    {"too_many_strokes", [] { return signature_record{}; },
     [](bytes_t &b) { put_u32(b, payload_of(b, 1) + ink_strokes, 10'001); }, true, "10001 strokes, more than 10000"},
    {"strokes_beyond_the_bytes", [] { return signature_record{}; },
     [](bytes_t &b) { put_u32(b, payload_of(b, 1) + ink_strokes, 5); }, true, "ends early: 5 strokes"},
    {"too_many_points", one_empty_stroke,
     [](bytes_t &b) { put_u32(b, payload_of(b, 1) + ink_first_points, 1'000'001); }, true,
     "stroke 0: more than 1000000 points"},
    {"points_beyond_the_bytes", one_empty_stroke,
     [](bytes_t &b) { put_u32(b, payload_of(b, 1) + ink_first_points, 3); }, true,
     "ends early: stroke 0 of 3 points needs 48 bytes"},
    {"coordinate_not_finite", sample_record,
     [](bytes_t &b) { put_u32(b, payload_of(b, 1) + ink_first_x + 4, 0x7FF80000); }, true,
     "stroke 0 point 0: a coordinate is not a finite number"},
    {"pressure_above_one", sample_record,
     [](bytes_t &b) { put_u32(b, payload_of(b, 1) + ink_first_pressure, 0x40000000); }, true,
     "stroke 0 point 0: pressure outside 0..1"},
    {"text_too_long", sample_record, [](bytes_t &b) { put_u32(b, payload_of(b, 2) + 12, 65'536); }, true,
     "who has 65536 UTF-16 units, more than 65535"},
    {"text_beyond_the_bytes", sample_record, [](bytes_t &b) { put_u32(b, payload_of(b, 2) + 12, 1000); }, true,
     "ends early: who needs 2000 bytes at payload offset 16"},
    {"too_many_extra_items", sample_record, [](bytes_t &b) { put_u32(b, payload_of(b, 4), 1025); }, true,
     "1025 items, more than 1024"},
    {"empty_extra_data_section", sample_record, [](bytes_t &b) { put_u32(b, payload_of(b, 4), 0); }, true,
     "extra data (0x0004) at offset 364: no items"},
    {"digest_too_long", sample_record, [](bytes_t &b) { put_u32(b, payload_of(b, 5) + 4, 65); }, true,
     "digest of 65 bytes, not 1 to 64"},
    {"empty_seal", sample_record, [](bytes_t &b) { put_u32(b, payload_of(b, 0xFFFE) + 4, 0); }, true,
     "MAC of 0 bytes"},
    {"electronic_seal_image_beyond_the_bytes", sealed_sample_record,
     [](bytes_t &b) { put_u32(b, payload_of(b, 6) + 14 + 4 + 60 + 4 + 76, 72); }, true,
     "section electronic seal (0x0006)"},
    {"electronic_seal_without_image", sealed_sample_record,
     [](bytes_t &b) { put_u32(b, payload_of(b, 6) + 14 + 4 + 60 + 4 + 76, 0); }, true,
     "an image of 0 bytes, not 1 to 16777216"},
    {"payload_past_its_fields", sample_record,
     [](bytes_t &b) {
       // Only the low two bytes of the length are read, which is enough while the sample's device
       // payload stays below 65,536 bytes.
       const size_t device = find_section(b, 3), length = b[device + 2] | b[device + 3] << 8;
       b.insert(b.begin() + std::ptrdiff_t(device + 6 + length), 0);
       // The length grows with the payload. Otherwise the next frame would be looked for at the
       // added byte, and the case would fail on its frames instead of on expect_end.
       put_u32(b, device + 2, uint32_t(length + 1));
     },
     true, "has 1 bytes past its last field"},
};

class refused : public ::testing::TestWithParam<refusal_case> {};

// Looks for a part of the text only, so the cases can leave out offsets and counts that do not
// matter to them.
TEST_P(refused, with_a_text_that_says_what_and_where) {
  bytes_t bytes = written(GetParam().record());
  GetParam().alter(bytes);
  if (GetParam().fresh_check) refresh_check(bytes);
  result<signature_record> read = read_signature(bytes);
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error.find(GetParam().error), std::string::npos) << read.error;
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(stored_bytes, refused, ::testing::ValuesIn(refusals),
                         [](const auto &info) { return std::string(info.param.name); });

// Holds because the frames are gone through before the check value is compared. Sizes 0 to 7 end
// in the header, 8 ends where the first frame should start, and the last size leaves 7 of the 8
// bytes the check value declares.
TEST(refused, every_truncation_says_truncated) {
  const bytes_t bytes = written(sample_record());
  for (size_t size = 0; size < bytes.size(); ++size) {
    result<signature_record> read = read_signature(std::span(bytes).first(size));
    ASSERT_FALSE(read.ok()) << size;
    ASSERT_NE(read.error.find("truncated"), std::string::npos) << size << ": " << read.error;
  }
}

// Flips before the check value's frame change what it covers, and flips in the value itself fail
// the comparison. Its frame is left to split_frames: 0xFFFF with any bit cleared is at most
// 0xFFFE, the seal's tag just before it, so it is out of order; a length other than 8 runs past
// the end or leaves bytes over. The texts differ by place, so only the failure is asserted. Each
// bit copies the whole record, so a larger sample makes this slow quickly.
TEST(refused, every_flipped_bit) {
  const bytes_t bytes = written(sample_record());
  for (size_t bit = 0; bit < bytes.size() * 8; ++bit) {
    bytes_t altered = bytes;
    altered[bit / 8] ^= uint8_t(1u << bit % 8);
    ASSERT_FALSE(read_signature(altered).ok()) << "bit " << bit;
  }
}

// The target starts out full and the other record is empty, so even a partly applied read would
// show in the comparison.
TEST(refused, a_failed_read_leaves_the_record_as_it_was) {
  const signature_record before = sample_record();
  signature_record target = before;
  bytes_t other = written(signature_record{});
  // Byte 10 is the low byte of the ink section's length, after 8 bytes of header and 2 of tag. An
  // ink payload without strokes has 20 bytes, so the flip declares 21 and the following frames no
  // longer line up.
  other[10] ^= 1;
  EXPECT_NE(assign_signature(other, target), "");
  EXPECT_EQ(target, before);
  // The same flip again restores the byte. That the read now succeeds shows the refusal came from
  // that one bit.
  other[10] ^= 1;
  EXPECT_EQ(assign_signature(other, target), "");
  EXPECT_EQ(target, signature_record{});
}

// The counterpart for the writer: here the record is altered, not its bytes, and writing it must
// fail.
struct write_refusal_case {
  const char *name;
  std::function<void(signature_record &)> alter;
  const char *error;
};
void PrintTo(const write_refusal_case &c, std::ostream *os) { *os << c.name; }


// Each case starts from the sample record, which therefore needs a stroke of two points, a nonzero
// time, a bound digest and a seal. Later tags are compared with the one before, starting from the
// last known tag, 6: so 5 and 6 are refused at once, and 8 is refused after 9.
const write_refusal_case write_refusals[] = {
    {"coordinate_not_finite", [](signature_record &r) { r.ink.strokes[0].points[1].y = 1.0 / 0.0; },
     "ink: stroke 0 point 1: a coordinate is not a finite number"},
    {"pressure_below_zero", [](signature_record &r) { r.ink.strokes[0].points[0].pressure = -0.5f; },
     "pressure outside 0..1"},
    {"pressure_without_its_channel",
     [](signature_record &r) {
       // Without the pressure channel a pressure must be exactly 1, so 0.5 is at fault although it
       // lies within 0..1. The time channel stays on to keep the sample's times in bounds.
       r.ink.channels = quillmere::ink::channel_time;
       r.ink.strokes[0].points[0].pressure = 0.5f;
     },
     "pressure other than 1 without the pressure channel"},
    {"time_without_its_channel",
     [](signature_record &r) { r.ink.channels = quillmere::ink::channel_pressure; },
     "a time without the time channel"},
    {"unknown_channel_bits", [](signature_record &r) { r.ink.channels |= 8; }, "unknown channel bits 8"},
    {"too_many_strokes", [](signature_record &r) { r.ink.strokes.resize(10'001); }, "10001 strokes"},
    {"text_too_long", [](signature_record &r) { r.why.assign(65'536, u'w'); }, "why has 65536 UTF-16 units"},
    {"too_many_extra_items", [](signature_record &r) { r.extra_data.resize(1025); }, "1025 items"},
    {"empty_digest", [](signature_record &r) { r.digest->digest.clear(); }, "bound digest has 0 bytes"},
    {"mac_too_long", [](signature_record &r) { r.seal->mac.resize(65); }, "seal has 65 bytes"},
    {"later_section_with_a_known_tag", [](signature_record &r) { r.later_sections = {{0x0005, {}}}; },
     "later section bound digest (0x0005)"},
    {"empty_electronic_seal_image", [](signature_record &r) { r.eseal = eseal_image{}; },
     "electronic seal: an image of 0 bytes, not 1 to 16777216"},
    {"electronic_seal_image_too_large",
     [](signature_record &r) { r.eseal.emplace().image.resize(max_eseal_image_bytes + 1); },
     "an image of 16777217 bytes"},
    {"electronic_seal_name_too_long",
     [](signature_record &r) {
       eseal_image &e = r.eseal.emplace();
       // check_bounds looks at the image before the name, so an empty image would be refused first
       // and hide the long name.
       e.image = {1};
       e.name.assign(65'536, u'n');
     },
     "electronic seal name has 65536 UTF-16 units"},
    {"later_section_with_the_tag_of_the_electronic_seal", [](signature_record &r) { r.later_sections = {{0x0006, {}}}; },
     "later section electronic seal (0x0006): tags of later sections ascend between 0x0007 and 0xFFFD"},
    {"later_sections_not_ascending", [](signature_record &r) { r.later_sections = {{0x0009, {}}, {0x0008, {}}}; },
     "later section later (0x0008)"},
};

class refused_write : public ::testing::TestWithParam<write_refusal_case> {};

// Faults in points come out of check_points while the ink is being written, the others out of
// check_bounds before anything is.
TEST_P(refused_write, with_a_text_that_says_what) {
  signature_record record = sample_record();
  GetParam().alter(record);
  result<bytes_t> w = write_signature(record);
  ASSERT_FALSE(w.ok());
  EXPECT_NE(w.error.find(GetParam().error), std::string::npos) << w.error;
  // sealed_bytes goes through the same two checks, so no bytes to seal are handed out for a record
  // that could not be stored.
  EXPECT_FALSE(sealed_bytes(record).ok());
}

INSTANTIATE_TEST_SUITE_P(records, refused_write, ::testing::ValuesIn(write_refusals),
                         [](const auto &info) { return std::string(info.param.name); });

// Every value at the edge of a point's bounds, at every place of a stroke
// (points are checked two at a time, so odd and even places and the last
// one of an odd stroke differ): out of bounds is refused naming the point,
// in bounds is written and read back bit for bit.
struct point_value_case {
  const char *name;
  // A plain function pointer is enough, as the lambdas in the table capture nothing.
  void (*put)(quillmere::ink::pen_point &);
  const char *error;  // nullptr: in bounds
};
void PrintTo(const point_value_case &c, std::ostream *os) { *os << c.name; }

// The values lie right at the edges: nextafter gives the first float above 1, -1e-45f rounds to
// the negative float nearest zero, and 5e-324 is the smallest positive double. Negative zero is in
// bounds because it compares equal to zero. A NaN pressure fails because every ordered comparison
// with it is false.
const point_value_case point_values[] = {
    {"x_infinite", [](quillmere::ink::pen_point &p) { p.x = -HUGE_VAL; }, "a coordinate is not a finite number"},
    {"y_nan", [](quillmere::ink::pen_point &p) { p.y = std::nan(""); }, "a coordinate is not a finite number"},
    {"y_negative_nan", [](quillmere::ink::pen_point &p) { p.y = -std::nan(""); }, "a coordinate is not a finite number"},
    {"pressure_above_one", [](quillmere::ink::pen_point &p) { p.pressure = std::nextafter(1.0f, 2.0f); },
     "pressure outside 0..1"},
    {"pressure_negative", [](quillmere::ink::pen_point &p) { p.pressure = -1e-45f; }, "pressure outside 0..1"},
    {"pressure_nan", [](quillmere::ink::pen_point &p) { p.pressure = std::nanf(""); }, "pressure outside 0..1"},
    {"largest_coordinates", [](quillmere::ink::pen_point &p) { p.x = DBL_MAX, p.y = -DBL_MAX; }, nullptr},
    {"smallest_coordinates", [](quillmere::ink::pen_point &p) { p.x = 5e-324, p.y = -0.0; }, nullptr},
    {"pressure_negative_zero", [](quillmere::ink::pen_point &p) { p.pressure = -0.0f; }, nullptr},
    {"pressure_one_and_the_largest_time", [](quillmere::ink::pen_point &p) { p.pressure = 1.0f, p.time_ms = UINT32_MAX; },
     nullptr},
};

class point_value : public ::testing::TestWithParam<point_value_case> {};

// The lengths give a lone point, a single pair, an odd stroke and an even one, and the value is
// put at each place in turn.
TEST_P(point_value, is_held_to_the_bounds_at_every_place_of_a_stroke) {
  for (size_t length : {1, 2, 7, 8}) {
    for (size_t at = 0; at < length; ++at) {
      signature_record r;
      r.ink.channels = quillmere::ink::channel_pressure | quillmere::ink::channel_time;
      // Stroke 0 stays empty, so an error text has to count strokes correctly to name stroke 1.
      r.ink.strokes.resize(2);
      // Every other point is in bounds with both channels on, so the one changed below is the only
      // possible fault.
      for (size_t i = 0; i < length; ++i) r.ink.strokes[1].points.push_back({double(i), 2.0 * i, 0.5f, uint32_t(i)});
      GetParam().put(r.ink.strokes[1].points[at]);
      result<bytes_t> w = write_signature(r);
      const std::string where = "stroke 1 point " + std::to_string(at) + ": ";
      if (GetParam().error) {
        ASSERT_FALSE(w.ok()) << length << " " << at;
        EXPECT_NE(w.error.find(where + GetParam().error), std::string::npos) << w.error;
        continue;
      }
      ASSERT_TRUE(w.ok()) << w.error;
      result<signature_record> read = read_signature(*w.value);
      ASSERT_TRUE(read.ok()) << read.error;
      const auto &in = r.ink.strokes[1].points[at], &out = read.value->ink.strokes[1].points[at];
      // Compared as bits because == takes -0.0 and 0.0 for equal, and a lost sign would go
      // unnoticed.
      EXPECT_EQ(std::bit_cast<uint64_t>(out.x), std::bit_cast<uint64_t>(in.x));
      EXPECT_EQ(std::bit_cast<uint64_t>(out.y), std::bit_cast<uint64_t>(in.y));
      EXPECT_EQ(std::bit_cast<uint32_t>(out.pressure), std::bit_cast<uint32_t>(in.pressure));
      EXPECT_EQ(out.time_ms, in.time_ms);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(points, point_value, ::testing::ValuesIn(point_values),
                         [](const auto &info) { return std::string(info.param.name); });

// The reader holds stored points to the same bounds: a pressure out of
// bounds in stored bytes (with a fresh check value) is refused at its point.
TEST(refused, a_stored_point_out_of_bounds_at_every_place) {
  // Five points make two pairs and a last one alone.
  for (size_t at = 0; at < 5; ++at) {
    signature_record r;
    r.ink.channels = quillmere::ink::channel_pressure | quillmere::ink::channel_time;
    r.ink.strokes.resize(1);
    for (size_t i = 0; i < 5; ++i) r.ink.strokes[0].points.push_back({1.0, 2.0, 0.5f, 0});
    bytes_t bytes = written(r);
    // With both channels a point takes 24 bytes: 8 for x, 8 for y, 4 for pressure and 4 for time.
    // The pressure of point 4 is thus at 40 + 96 = 136 in the payload.
    put_u32(bytes, payload_of(bytes, 1) + ink_first_pressure + 24 * at, 0x3F800001);  // just above 1.0f
    // Without this the check value would refuse the bytes before the point is looked at.
    refresh_check(bytes);
    result<signature_record> read = read_signature(bytes);
    ASSERT_FALSE(read.ok());
    EXPECT_NE(read.error.find("stroke 0 point " + std::to_string(at) + ": pressure outside 0..1"), std::string::npos)
        << read.error;
  }
}

TEST(later_version, sections_it_added_are_skipped_kept_and_written_back) {
  const signature_record sample = sample_record();
  bytes_t bytes = written(sample);
  // A nonzero minor version keeps the 8-byte check value. The version is set before the section is
  // inserted because no refresh_check follows: the check value must already match both changes
  // when the bytes are read.
  put_u16(bytes, 6, 7);  // written by version 1.7, with a section of tag 0x0100
  // Placed before the seal, since 0x0100 lies between the last known tag and 0xFFFE and tags must
  // ascend.
  insert_section(bytes, find_section(bytes, 0xFFFE), 0x0100, {0xDE, 0xAD});
  result<signature_record> read = read_signature(bytes);
  ASSERT_TRUE(read.ok()) << read.error;
  signature_record expected = sample;
  expected.later_sections = {{0x0100, {0xDE, 0xAD}}};
  EXPECT_EQ(*read.value, expected);
  // Written back by this version: the same sections, so the same sealed bytes.
  const bytes_t again = written(*read.value);
  EXPECT_EQ(again.size(), bytes.size());
  // Leaves out the 8 bytes of header, where 1.7 gives way to the writer's own version, and the
  // last 8, the check value, which covers that header. Everything between must agree, the kept
  // section and the seal included.
  EXPECT_TRUE(std::equal(bytes.begin() + 8, bytes.end() - 8, again.begin() + 8));
}

}  // namespace
}  // namespace quillmere::sigdata
