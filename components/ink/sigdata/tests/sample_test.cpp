// The stored samples: bytes of each version checked into the tree. Every
// later version must read them as the same records; the writer writes the
// sample of its own version byte for byte, and an older one again with only
// its version number and its check value made this writer's.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "sigdata_testing.h"

namespace quillmere::sigdata {
namespace {

std::vector<uint8_t> stored(const std::string &name) {
  std::ifstream in(SIGDATA_SAMPLE_DIR "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct sample_case {
  const char *name;
  const char *file;
  uint16_t minor;
  signature_record (*record)();
};
void PrintTo(const sample_case &c, std::ostream *os) { *os << c.name; }

const sample_case samples[] = {
    {"version_1_0", "sample-v1.0.qmsd", 0, testing::sample_record},
    {"version_1_1_with_an_electronic_seal", "sample-v1.1.qmsd", 1, testing::sealed_sample_record},
};

class stored_sample : public ::testing::TestWithParam<sample_case> {};

TEST_P(stored_sample, reads_as_its_record) {
  result<signature_record> read = read_signature(stored(GetParam().file));
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(*read.value, GetParam().record());
}

TEST_P(stored_sample, is_written_again_but_for_the_version) {
  const std::vector<uint8_t> file = stored(GetParam().file);
  const std::vector<uint8_t> again = testing::written(GetParam().record());
  if (GetParam().minor == format_minor) {
    EXPECT_EQ(again, file);
  } else {
    // Bytes 6 and 7 are the minor version; the check value (its kind
    // changed with 1.1) covers them. Everything between is the same.
    const size_t old_check = testing::check_size(file), new_check = testing::check_size(again);
    ASSERT_EQ(again.size() - new_check, file.size() - old_check);
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + 6, again.begin()));
    EXPECT_TRUE(std::equal(file.begin() + 8, file.end() - std::ptrdiff_t(old_check) - 6, again.begin() + 8));
  }
}

// Each version's check value is checked: the 1.0 sample's SHA-256, the
// XXH3-64 of later ones.
TEST_P(stored_sample, fails_its_check_when_a_byte_changes) {
  std::vector<uint8_t> file = stored(GetParam().file);
  file[testing::find_section(file, 2) + 20] ^= 1;  // in the signer's name
  result<signature_record> read = read_signature(file);
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error.find("does not match: the data were altered or damaged"), std::string::npos) << read.error;
}

// What a seal covers is found in the stored bytes as they are, the same
// bytes as the record read gives when written again.
TEST_P(stored_sample, sealed_part_is_what_the_record_gives) {
  const std::vector<uint8_t> file = stored(GetParam().file);
  result<std::span<const uint8_t>> part = sealed_part(file);
  ASSERT_TRUE(part.ok()) << part.error;
  result<std::vector<uint8_t>> covered = sealed_bytes(GetParam().record());
  ASSERT_TRUE(covered.ok()) << covered.error;
  EXPECT_TRUE(std::equal(part.value->begin(), part.value->end(), covered.value->begin(), covered.value->end()));
  EXPECT_EQ(part.value->data(), file.data() + 8);
}

INSTANTIATE_TEST_SUITE_P(samples, stored_sample, ::testing::ValuesIn(samples),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillmere::sigdata
