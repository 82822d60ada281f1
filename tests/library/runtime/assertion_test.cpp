// The library's fatal assertion: its text on standard error, then the end of
// the process. The conversions use it for an output slot that is not empty.
#include <gtest/gtest.h>
#include <windows.h>

#include "quillmere/jni/errors.h"
#include "quillmere/jni/utc_jni.h"

using namespace quillmere::jni;

namespace {

class Assertion : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }  // the trace watcher runs
};

TEST_F(Assertion, WritesTheBannerWithFileAndLineAndEndsTheProcess) {
  EXPECT_DEATH(assertion_failure("src/win32/x.cpp", 42), "Quillmere Assertion Failure - src/win32/x\\.cpp 42");
  EXPECT_DEATH(assertion_failure(nullptr, 7), "Quillmere Assertion Failure - <unknown> 7");
}

TEST_F(Assertion, AConversionGivenASlotThatIsNotEmptyStopsAtItsLine) {
  // The check comes before anything else, so no Java VM is needed to reach it.
  jobject taken = reinterpret_cast<jobject>(0x10);
  EXPECT_DEATH(int_to_jinteger(nullptr, 1, &taken), "Quillmere Assertion Failure - utc_jni 257");
  EXPECT_DEATH(date_to_jdate(nullptr, 25569.0, &taken), "Quillmere Assertion Failure - utc_jni 284");
}

}  // namespace
