// RegNotifyChangeKeyValue within one process: what each filter notices, one
// signal per arming, closing the key, and the synchronous form.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "registry_test_key.h"

namespace {

constexpr DWORD signal_wait_ms = 10000;  // generous: only a missing signal waits this long

// Each value in these tests gets this same data, which is what makes setting "Old" again a write
// without a change.
const DWORD one = 1;

LSTATUS set_dword(HKEY key, const WCHAR *name) {
  return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), 4);
}

// Makes the key and closes its handle at once, since callers want only the change and its status.
// An existing key also gives ERROR_SUCCESS, so a caller that needs a change must pass a new name.
LSTATUS create(HKEY key, const WCHAR *name) {
  HKEY k;
  LSTATUS status = RegCreateKeyExW(key, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  if (status == ERROR_SUCCESS) RegCloseKey(k);
  return status;
}

// One row: filter and subtree go into the arming, change is then made, and signalled tells whether
// the event must fire.
struct notify_case {
  const char *label;
  DWORD filter;
  bool subtree;
  std::function<LSTATUS(HKEY)> change;  // made on the watched key, which has a value "Old" and a subkey "Child"
  bool signalled;
};

void PrintTo(const notify_case &c, std::ostream *os) { *os << c.label; }

std::vector<notify_case> notify_cases() {
  auto set_value = [](HKEY k) { return set_dword(k, TEXT("New")); };
  auto set_same_value = [](HKEY k) { return set_dword(k, TEXT("Old")); };
  auto delete_value = [](HKEY k) { return RegDeleteValueW(k, TEXT("Old")); };
  auto add_subkey = [](HKEY k) { return create(k, TEXT("Added")); };
  auto delete_subkey = [](HKEY k) { return RegDeleteKeyW(k, TEXT("Child")); };
  auto set_in_child = [](HKEY k) {
    HKEY child;
    LSTATUS status = RegOpenKeyExW(k, TEXT("Child"), 0, KEY_SET_VALUE, &child);
    // The comma operator comes after the assignment, so status keeps the result of set_dword while
    // the child's handle is closed either way.
    if (status == ERROR_SUCCESS) status = set_dword(child, TEXT("Deep")), RegCloseKey(child);
    return status;
  };
  // Child exists already, so Grandchild is the only new key and the change lies below the watched
  // key's direct subkeys.
  auto add_grandchild = [](HKEY k) { return create(k, TEXT("Child\\Grandchild")); };
  constexpr DWORD values = REG_NOTIFY_CHANGE_LAST_SET, names = REG_NOTIFY_CHANGE_NAME;
  return {
      {"value_set", values, false, set_value, true},
      {"value_set_again_with_same_data_is_no_change", values, false, set_same_value, false},
      {"value_deleted", values, false, delete_value, true},
      {"subkey_added_is_no_value_change", values, false, add_subkey, false},
      {"subkey_added", names, false, add_subkey, true},
      {"subkey_deleted", names, false, delete_subkey, true},
      {"value_set_is_no_name_change", names, false, set_value, false},
      {"value_in_subkey_without_subtree", values, false, set_in_child, false},
      {"value_in_subkey_with_subtree", values, true, set_in_child, true},
      {"grandchild_without_subtree", names, false, add_grandchild, false},
      {"grandchild_with_subtree", names, true, add_grandchild, true},
      {"both_filters_value_set", values | names, false, set_value, true},
  };
}

class NotifyFilter : public RegistryTest, public ::testing::WithParamInterface<notify_case> {};

// "Old" and "Child" are made before the arming so that making them cannot set off the event.
TEST_P(NotifyFilter, SignalsForWhatItWatches) {
  const notify_case &c = GetParam();
  ASSERT_EQ(set_dword(key(), TEXT("Old")), ERROR_SUCCESS);
  ASSERT_EQ(create(key(), TEXT("Child")), ERROR_SUCCESS);
  scoped_event event;
  ASSERT_EQ(RegNotifyChangeKeyValue(key(), c.subtree, c.filter, event.get(), TRUE), ERROR_SUCCESS);
  // Must succeed: a change that failed would let the rows that expect no signal pass for the wrong
  // reason.
  ASSERT_EQ(c.change(key()), ERROR_SUCCESS);
  // A change made in this process is signalled before the changing call returns.
  EXPECT_EQ(event.signalled(c.signalled ? signal_wait_ms : 0), c.signalled);
}

INSTANTIATE_TEST_SUITE_P(Table, NotifyFilter, ::testing::ValuesIn(notify_cases()),
                         [](const auto &info) { return std::string(info.param.label); });

using Notify = RegistryTest;

// An arming is used up by its first signal, so A is reported, B is not, and C is reported only
// after arming again.
TEST_F(Notify, SignalsOncePerArming) {
  scoped_event event;
  ASSERT_EQ(RegNotifyChangeKeyValue(key(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, event.get(), TRUE), ERROR_SUCCESS);
  ASSERT_EQ(set_dword(key(), TEXT("A")), ERROR_SUCCESS);
  EXPECT_TRUE(event.signalled(signal_wait_ms));
  ASSERT_EQ(set_dword(key(), TEXT("B")), ERROR_SUCCESS);
  EXPECT_FALSE(event.signalled());
  if (running_under_wine()) GTEST_SKIP() << "Wine does not signal a second arming of the same handle";
  ASSERT_EQ(RegNotifyChangeKeyValue(key(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, event.get(), TRUE), ERROR_SUCCESS);
  // The new arming must not report B, which was set while nothing was armed.
  EXPECT_FALSE(event.signalled());
  ASSERT_EQ(set_dword(key(), TEXT("C")), ERROR_SUCCESS);
  EXPECT_TRUE(event.signalled(signal_wait_ms));
}

// Two handles to one key are armed with an event each. A single change, made through the first,
// has to signal both, so neither arming may replace or use up the other.
TEST_F(Notify, EachHandleHasItsOwnArming) {
  scoped_key second;
  ASSERT_EQ(RegOpenKeyExW(key(), nullptr, 0, KEY_NOTIFY, second.put()), ERROR_SUCCESS);
  scoped_event first_event, second_event;
  ASSERT_EQ(RegNotifyChangeKeyValue(key(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, first_event.get(), TRUE), ERROR_SUCCESS);
  ASSERT_EQ(RegNotifyChangeKeyValue(second.get(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, second_event.get(), TRUE),
            ERROR_SUCCESS);
  ASSERT_EQ(set_dword(key(), TEXT("A")), ERROR_SUCCESS);
  EXPECT_TRUE(first_event.signalled(signal_wait_ms));
  EXPECT_TRUE(second_event.signalled(signal_wait_ms));
}

TEST_F(Notify, ClosingTheKeySignalsAndEndsTheArming) {
  scoped_key watched;
  ASSERT_EQ(RegOpenKeyExW(key(), nullptr, 0, KEY_NOTIFY, watched.put()), ERROR_SUCCESS);
  scoped_event event;
  ASSERT_EQ(RegNotifyChangeKeyValue(watched.get(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, event.get(), TRUE),
            ERROR_SUCCESS);
  // Closes the armed handle. The signal expected next comes from the close alone, as nothing has
  // changed yet.
  watched.reset();
  EXPECT_TRUE(event.signalled(signal_wait_ms));
  ASSERT_EQ(set_dword(key(), TEXT("A")), ERROR_SUCCESS);
  // The wait above took the signal of the close, so one seen here would come from an arming that
  // outlived its handle.
  EXPECT_FALSE(event.signalled());
}

// A second thread blocks in the call while this one makes changes, first of a kind the filter
// ignores, then of the kind it waits for.
TEST_F(Notify, SynchronousFormReturnsAfterTheChange) {
  scoped_key watched;
  ASSERT_EQ(RegOpenKeyExW(key(), nullptr, 0, KEY_NOTIFY, watched.put()), ERROR_SUCCESS);
  std::atomic<bool> returned{false};
  scoped_event started;
  // Starts as an error so that it cannot pass unless the waiter writes it. It is read only after
  // the join and so need not be atomic.
  LSTATUS result = ERROR_INVALID_FUNCTION;
  std::thread waiter([&] {
    // Set before the blocking call, so it tells only that the thread runs, not that it is waiting
    // for changes yet.
    SetEvent(started.get());
    result = RegNotifyChangeKeyValue(watched.get(), FALSE, REG_NOTIFY_CHANGE_NAME, nullptr, FALSE);
    returned = true;
  });
  ASSERT_TRUE(started.signalled(signal_wait_ms));
  // Value changes do not end a wait for names; keep making subkeys until the
  // waiter (which may not have armed yet) has seen one.
  ASSERT_EQ(set_dword(key(), TEXT("A")), ERROR_SUCCESS);
  // Each round needs a new name, because creating a key that exists changes nothing. The limit of
  // 1000 rounds at 5 ms each gives the waiter at least 5 seconds.
  for (int i = 0; !returned && i < 1000; ++i) {
    WCHAR name[16];
    wsprintfW(name, TEXT("Sub%d"), i);
    ASSERT_EQ(create(key(), name), ERROR_SUCCESS);
    Sleep(5);
  }
  waiter.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(result, ERROR_SUCCESS);
}

TEST_F(Notify, RefusesBadArguments) {
  scoped_event event;
  // The asynchronous form needs an event to signal; null is fine only in the synchronous form, as
  // used above.
  EXPECT_EQ(RegNotifyChangeKeyValue(key(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, nullptr, TRUE), ERROR_INVALID_HANDLE);
  // A non-null number that is no event handle, so checking for null alone would not be enough.
  EXPECT_EQ(RegNotifyChangeKeyValue(key(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, reinterpret_cast<HANDLE>(0x4321), TRUE),
            ERROR_INVALID_HANDLE);
}

}  // namespace
