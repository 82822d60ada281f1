// Windows' limits on keys: a name of at most 255 characters, a tree at most
// 512 levels deep. What breaks them is refused before anything is stored.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry_test_key.h"

namespace {

enum class operation { create, open };

struct limit_case {
  const char *label;
  size_t name_length;  // of each new key
  size_t levels;       // new keys below the test's key, which is 3 levels deep
  operation op;
  LSTATUS expected;
  const char *not_under_wine;  // why Wine answers otherwise; null: Wine agrees
};

void PrintTo(const limit_case &c, std::ostream *os) { *os << c.label; }

constexpr size_t test_key_depth = 3;

std::vector<limit_case> limit_cases() {
  return {
      {"name_of_255_characters_is_made", 255, 1, operation::create, ERROR_SUCCESS, nullptr},
      {"name_of_256_characters_is_refused", 256, 1, operation::create, ERROR_INVALID_PARAMETER,
       "Wine takes 256 characters"},
      {"name_of_257_characters_is_refused", 257, 1, operation::create, ERROR_INVALID_PARAMETER, nullptr},
      {"opening_a_name_past_the_limit_is_refused", 257, 1, operation::open, ERROR_INVALID_PARAMETER, nullptr},
      {"tree_of_512_levels_is_made", 1, 512 - test_key_depth, operation::create, ERROR_SUCCESS, nullptr},
      {"tree_of_513_levels_is_refused", 1, 513 - test_key_depth, operation::create, ERROR_INVALID_PARAMETER,
       "Wine has no depth limit"},
      {"tree_of_60000_levels_is_refused", 1, 60000, operation::create, ERROR_INVALID_PARAMETER,
       "Wine has no depth limit"},
  };
}

class KeyLimits : public RegistryTest, public ::testing::WithParamInterface<limit_case> {};

TEST_P(KeyLimits, HoldForEveryCall) {
  const limit_case &c = GetParam();
  if (c.not_under_wine && running_under_wine()) GTEST_SKIP() << c.not_under_wine;
  wstring sub;
  for (size_t i = 0; i < c.levels; ++i) {
    if (i) sub += TEXT('\\');
    sub.append(c.name_length, TEXT('k'));
  }
  scoped_key k;
  LSTATUS status = c.op == operation::create
                       ? RegCreateKeyExW(key(), sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr)
                       : RegOpenKeyExW(key(), sub.c_str(), 0, KEY_READ, k.put());
  EXPECT_EQ(status, c.expected);
  if (c.expected == ERROR_SUCCESS) return;
  EXPECT_EQ(k.get(), nullptr);
  // Nothing of it was made.
  DWORD subkeys = 1;
  ASSERT_EQ(RegQueryInfoKeyW(key(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 0u);
}

INSTANTIATE_TEST_SUITE_P(Windows, KeyLimits, ::testing::ValuesIn(limit_cases()),
                         [](const auto &info) { return std::string(info.param.label); });

}  // namespace
