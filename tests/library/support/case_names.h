// Names of table-driven cases: each case struct has a `name`, which becomes
// the case's gtest name (letters and digits, '_' for the rest) and its
// printed form, so that test names stay the same from build to build.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace qmvk_test {

template <class Case> std::string case_name(const ::testing::TestParamInfo<Case> &info) {
  std::string name;
  for (const char *p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

}  // namespace qmvk_test
