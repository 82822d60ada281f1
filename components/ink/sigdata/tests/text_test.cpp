// The signature text: base64 of the stored bytes both ways, and the texts
// that are not exactly that base64.
#include <gtest/gtest.h>

#include "sigdata_testing.h"

namespace quillmere::sigdata {
namespace {

// Checks the text encoder and decoder against fixed pairs, then the decoder alone against
// malformed texts, and last both together on a written record and on a large buffer. Refusals are
// matched by a part of the error message, so the tests also fix which fault is reported and at
// which character, counted from 0.
struct text_case {
  const char *name;
  std::vector<uint8_t> bytes;
  const char *text;
};
void PrintTo(const text_case &c, std::ostream *os) { *os << c.name; }


// The sizes cover each remainder modulo 3. For 'M', 0x4D, the bits split into 010011 and 01 filled
// up with zeros, which are T and Q, then two pads. FB FF BF splits into 62, 63, 62, 63, the two
// letters that differ in the URL-safe alphabet.
const text_case texts[] = {
    {"empty", {}, ""},
    {"one_byte_two_pads", {'M'}, "TQ=="},
    {"two_bytes_one_pad", {'M', 'a'}, "TWE="},
    {"three_bytes_no_pad", {'M', 'a', 'n'}, "TWFu"},
    {"high_bytes_use_plus_and_slash", {0xFB, 0xFF, 0xBF}, "+/+/"},
};

class signature_text : public ::testing::TestWithParam<text_case> {};

TEST_P(signature_text, encodes_and_decodes) {
  EXPECT_EQ(to_signature_text(GetParam().bytes), GetParam().text);
  result<std::vector<uint8_t>> decoded = from_signature_text(GetParam().text);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(*decoded.value, GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(bytes, signature_text, ::testing::ValuesIn(texts),
                         [](const auto &info) { return std::string(info.param.name); });

struct bad_text_case {
  const char *name;
  // A std::string, not a pointer, so that the case with a NUL inside keeps its full length.
  std::string text;
  const char *error;
};
void PrintTo(const bad_text_case &c, std::ostream *os) { *os << c.name; }


// The length is judged before the letters: the line break makes 9 characters and is reported as a
// length error, while the text with spaces has 8 and fails at character 0. "TR==" would give the
// same byte as "TQ==", so accepting it would allow two texts for one value.
const bad_text_case bad_texts[] = {
    {"length_not_a_multiple_of_4", "TWFuT", "not a multiple of 4"},
    {"letter_outside_the_alphabet", "TW-u", "character 2 is not of the base64 alphabet"},
    {"url_safe_alphabet", "_w==", "character 0"},
    {"line_break", "TWFu\nTWFu", "not a multiple of 4"},
    {"spaces_around", " TWFu   ", "character 0"},
    {"padding_inside", "TQ==TWFu", "character 2"},
    {"three_pads", "T===", "character 1"},
    {"nul_inside", std::string("TW\0u", 4), "character 2"},
    {"nonzero_bits_before_padding", "TR==", "nonzero bits before its padding"},
};

class bad_signature_text : public ::testing::TestWithParam<bad_text_case> {};

TEST_P(bad_signature_text, is_refused) {
  result<std::vector<uint8_t>> decoded = from_signature_text(GetParam().text);
  ASSERT_FALSE(decoded.ok());
  EXPECT_NE(decoded.error.find(GetParam().error), std::string::npos) << decoded.error;
}

INSTANTIATE_TEST_SUITE_P(texts, bad_signature_text, ::testing::ValuesIn(bad_texts),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(signature_text, of_a_record_reads_back) {
  const std::vector<uint8_t> bytes = testing::written(testing::sample_record());
  result<std::vector<uint8_t>> decoded = from_signature_text(to_signature_text(bytes));
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(*decoded.value, bytes);
}

// The encoder works in pieces of 3 MiB; the text of more must not show the seams.
TEST(signature_text, of_many_megabytes_reads_back) {
  // 7 MiB and one byte span two full pieces and a partial one. The size leaves 2 modulo 3, so the
  // text also ends in a single pad.
  std::vector<uint8_t> bytes((7u << 20) + 1);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 131 + (i >> 11));
  const std::string text = to_signature_text(bytes);
  // Each started group of 3 bytes gives 4 characters: 7,340,033 bytes make 2,446,678 groups and
  // 9,786,712 characters. Padding added at a seam would break this count.
  EXPECT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
  result<std::vector<uint8_t>> decoded = from_signature_text(text);
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(*decoded.value, bytes);
}

}  // namespace
}  // namespace quillmere::sigdata
