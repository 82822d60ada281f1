// The stored sample: bytes of version 1.0 checked into the tree. Every later
// version must read them as the same record; while the writer is at 1.0 it
// writes them again byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "sigdata_testing.h"

namespace quillmere::sigdata {
namespace {

std::vector<uint8_t> stored_sample() {
  std::ifstream in(SIGDATA_SAMPLE_DIR "/sample-v1.0.qmsd", std::ios::binary);
  EXPECT_TRUE(in.good());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(stored_sample, version_1_0_reads_as_the_sample_record) {
  result<signature_record> read = read_signature(stored_sample());
  ASSERT_TRUE(read.ok()) << read.error;
  EXPECT_EQ(*read.value, testing::sample_record());
}

TEST(stored_sample, is_what_this_writer_writes) {
  if (format_minor != 0) GTEST_SKIP() << "a later writer writes its own minor version";
  EXPECT_EQ(testing::written(testing::sample_record()), stored_sample());
}

}  // namespace
}  // namespace quillmere::sigdata
