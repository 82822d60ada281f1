// Records written and read back: equal records, and the same bytes again
// when what was read is written; the bytes a seal covers.
#include <gtest/gtest.h>

#include <functional>

#include "sigdata_testing.h"

namespace quillmere::sigdata {
namespace {

using testing::sample_record;
using testing::written;

// Builds signature records from a table of cases and runs them through the writer and the reader
// of the format. A case's builder is called inside each parameterised test, so a test may change
// or move its record without touching another's. The tests compare in three ways: the record read
// against the one written, the rewritten bytes against the first bytes, and the sealed range
// against the offset of the seal's frame. A separate test compares pen values bit by bit, which
// record equality cannot do. The last test reads into records that already hold data.
struct round_trip_case {
  const char *name;
  std::function<signature_record()> make;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; failures then show the case's name.
void PrintTo(const round_trip_case &c, std::ostream *os) { *os << c.name; }


signature_record many_strokes() {
  signature_record r;
  r.ink.strokes.resize(quillmere::ink::max_strokes);
  for (size_t s = 0; s < r.ink.strokes.size(); ++s)
    r.ink.strokes[s].points = {{double(s), -double(s) / 3}, {double(s) + 0.1, 1e9}};
  return r;
}

// Fills a pen field only when its flag is set; otherwise the field keeps its default, so the
// comparison after reading never rests on a value its own flags call absent. Pressure runs from 0
// to exactly 1 (99 / 99), time from 0 to 693 ms.
signature_record with_channels(uint32_t channels) {
  signature_record r;
  r.ink.channels = channels;
  auto &pts = r.ink.strokes.emplace_back().points;
  for (uint32_t i = 0; i < 100; ++i) {
    quillmere::ink::pen_point p{i * 0.37, 1000 - i * 1.1};
    if (channels & quillmere::ink::channel_pressure) p.pressure = float(i) / 99;
    if (channels & quillmere::ink::channel_time) p.time_ms = i * 7;
    pts.push_back(p);
  }
  return r;
}

const round_trip_case round_trips[] = {
    {"empty_record", [] { return signature_record{}; }},
    {"empty_strokes_kept", [] {
       signature_record r;
       r.ink.strokes.resize(3);
       return r;
     }},
    {"max_strokes", many_strokes},
    {"xy_only", [] { return with_channels(0); }},
    {"pressure_channel", [] { return with_channels(quillmere::ink::channel_pressure); }},
    {"time_channel", [] { return with_channels(quillmere::ink::channel_time); }},
    {"pressure_and_time_channels",
     [] { return with_channels(quillmere::ink::channel_pressure | quillmere::ink::channel_time); }},
    {"texts_with_surrogates_and_nul", [] {
       signature_record r;
       // The length is given because the constructor would otherwise stop at the NUL. It counts
       // UTF-16 units: a, NUL, b and the two surrogates of U+1F58B make 5.
       r.who = std::u16string(u"a\0b\U0001F58B", 5);
       r.why = std::u16string(1, char16_t(0xD800));  // a lone surrogate is kept as it is
       r.pad_name = std::u16string(max_text_units, u'x');
       return r;
     }},
    {"capture_facts", [] {
       signature_record r;
       r.captured_at_ms = -62'135'596'800'000;  // year 1, before the epoch
       r.utc_offset_minutes = 840;
       r.pad_serial = u"S";
       r.computer_name = u"C";
       r.application = u"A";
       return r;
     }},
    {"extra_data_in_order", [] {
       signature_record r;
       // Keys repeat after 26 entries (i = 0 and i = 26 both give "ka"), so a reader that merged
       // or sorted by key would fail here.
       for (int i = 0; i < 1024; ++i) r.extra_data.push_back({u"k" + std::u16string(1, char16_t(u'a' + i % 26)), u""});
       return r;
     }},
    {"bound_digest", [] {
       signature_record r;
       r.digest = bound_digest{4, std::vector<uint8_t>(64, 0xFF)};
       return r;
     }},
    {"seal", [] {
       signature_record r;
       r.seal = record_seal{0x800C, {1}};
       return r;
     }},
    {"electronic_seal_with_any_numbers", [] {
       signature_record r;
       // The image is a single zero byte and the numbers sit at the ends of their ranges: the
       // round trip must carry them without judging them.
       r.eseal = eseal_image{std::vector<uint8_t>(1, 0), INT32_MIN, INT32_MAX, -32768, 32767, -1, u"", u"id"};
       return r;
     }},
    {"everything", testing::sealed_sample_record},
    {"later_sections_kept", [] {
       signature_record r = sample_record();
       // The tags ascend and stay below 0xFFFE, the seal's, and 0xFFFF, the check value's. The
       // first payload is empty, so a frame of length 0 must survive too.
       r.later_sections = {{0x0007, {}}, {0x1234, {1, 2, 3}}, {0xFFFD, {9}}};
       return r;
     }},
};

class round_trip : public ::testing::TestWithParam<round_trip_case> {};

TEST_P(round_trip, reads_back_equal_and_writes_the_same_bytes) {
  const signature_record record = GetParam().make();
  const std::vector<uint8_t> bytes = written(record);
  result<signature_record> read = read_signature(bytes);
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(*read.value, record);
  // Equality of records could miss something the comparison treats as equal, such as -0.0 and 0.0;
  // writing again and comparing bytes catches it.
  EXPECT_EQ(written(*read.value), bytes);
}

TEST_P(round_trip, sealed_bytes_are_the_record_up_to_its_seal) {
  signature_record record = GetParam().make();
  // Every case gets a seal here, replacing its own if it has one, so that the search for tag
  // 0xFFFE below has a frame to find.
  record.seal = record_seal{0x8004, std::vector<uint8_t>(32, 7)};
  const std::vector<uint8_t> bytes = written(record);
  result<std::vector<uint8_t>> sealed = sealed_bytes(record);
  ASSERT_TRUE(sealed.ok()) << sealed.error;
  const size_t seal_at = testing::find_section(bytes, 0xFFFE);
  // The sealed range starts after the 8 header bytes and stops before the seal's frame: a seal
  // frame at offset 50 would mean 42 sealed bytes.
  ASSERT_EQ(sealed.value->size(), seal_at - 8);
  EXPECT_TRUE(std::equal(sealed.value->begin(), sealed.value->end(), bytes.begin() + 8));
  // The seal's own value does not change what it covers.
  record.seal.reset();
  EXPECT_EQ(*sealed_bytes(record).value, *sealed.value);
}

// The case name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(records, round_trip, ::testing::ValuesIn(round_trips),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(round_trip, pen_values_are_exact_to_the_bit) {
  signature_record r;
  r.ink.channels = quillmere::ink::channel_pressure;
  // -0.0 compares equal to 0.0, and 5e-324 and 1e-45f are the smallest subnormals of their types,
  // lost if anything flushes them to zero or narrows them. Hence the bit_cast comparisons below.
  r.ink.strokes.push_back({{{0.1, 1.0 / 3, 0.1f}, {-0.0, 5e-324, 1e-45f}}});
  result<signature_record> read = read_signature(written(r));
  ASSERT_TRUE(read.ok()) << read.error;
  const auto &in = r.ink.strokes[0].points, &out = read.value->ink.strokes[0].points;
  for (size_t i = 0; i < in.size(); ++i) {
    EXPECT_EQ(std::bit_cast<uint64_t>(out[i].x), std::bit_cast<uint64_t>(in[i].x));
    EXPECT_EQ(std::bit_cast<uint64_t>(out[i].y), std::bit_cast<uint64_t>(in[i].y));
    EXPECT_EQ(std::bit_cast<uint32_t>(out[i].pressure), std::bit_cast<uint32_t>(in[i].pressure));
  }
}

// Read into the storage of another record (more strokes and points, or
// fewer, with sections this one lacks): the record read is the same as a
// fresh read gives, nothing of the other one left.
TEST_P(round_trip, reads_the_same_into_a_recycled_record) {
  const std::vector<uint8_t> bytes = written(GetParam().make());
  const signature_record fresh = *read_signature(bytes).value;
  // The loop variable is a copy of the list's element, so it can be moved from.
  for (signature_record other : {testing::sealed_sample_record(), many_strokes(), signature_record{}}) {
    result<signature_record> read = read_signature(bytes, std::move(other));
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(*read.value, fresh);
  }
}

}  // namespace
}  // namespace quillmere::sigdata
