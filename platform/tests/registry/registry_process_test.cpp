// Other processes: a change made by qmreg is noticed on the armed event, once
// per arming; concurrent writers, threads and processes, lose no value.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "private_root.h"
#include "registry_test_key.h"
#include "tool_runner.h"

namespace {

using namespace qm::registry_test;

// A failed wait costs this much time once. Checks that expect silence use no wait and rely on
// another event having arrived first.
constexpr DWORD signal_wait_ms = 20000;  // generous: only a missing signal waits this long

class OtherProcess : public RegistryTest {
 protected:
  // Narrows the path unit by unit, which keeps it intact because SetUp builds it from ASCII
  // letters, digits, backslashes and a hyphen only.
  std::string tool_key() const { return "HKCU\\" + std::string(path().begin(), path().end()); }
  // The assertion returns from this helper alone. The test goes on after a failed add, and then
  // fails at its wait for the event.
  void tool_add(const std::string &value, const std::string &data) {
    tool_result r = run_qmreg({"add", tool_key(), "/v", value, "/d", data, "/f"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
  }
};

TEST_F(OtherProcess, ChangeByQmregIsNoticedOncePerArming) {
  // The event resets itself: a successful wait consumes the signal, so a later signalled() that
  // returns true needs a new one.
  scoped_event event;
  // Armed before the tool starts, so that the change cannot come too early to be seen. The last
  // TRUE makes the call return at once and signal the event later.
  ASSERT_EQ(RegNotifyChangeKeyValue(key(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, event.get(), TRUE), ERROR_SUCCESS);
  tool_add("TraceFile", "OutputDebugString");
  ASSERT_TRUE(event.signalled(signal_wait_ms));

  // A second change without re-arming signals nothing. A second handle armed
  // before it tells when the watcher has seen that change.
  scoped_key probe;
  scoped_event probe_event;
  // The armed state belongs to a key handle, so the probe needs a handle of its own. Arming key()
  // again would re-arm the very watch that must stay silent.
  ASSERT_EQ(RegOpenKeyExW(key(), nullptr, 0, KEY_NOTIFY, probe.put()), ERROR_SUCCESS);
  ASSERT_EQ(RegNotifyChangeKeyValue(probe.get(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, probe_event.get(), TRUE),
            ERROR_SUCCESS);
  tool_add("TraceFile", "C:\\trace.log");
  // This wait has to come before the next check. Without it, a wrong signal still on its way would
  // be missed and the test would pass by luck.
  ASSERT_TRUE(probe_event.signalled(signal_wait_ms));
  EXPECT_FALSE(event.signalled());

  // Re-armed, the next change signals again, and the value is the new one.
  ASSERT_EQ(RegNotifyChangeKeyValue(key(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, event.get(), TRUE), ERROR_SUCCESS);
  // Changes a value other than TraceFile, so that the read below still finds what the second,
  // unsignalled change stored.
  tool_add("TraceFlags", "48");
  ASSERT_TRUE(event.signalled(signal_wait_ms));
  WCHAR buf[32];
  DWORD size = sizeof buf;
  ASSERT_EQ(RegQueryValueExW(key(), u"TraceFile", nullptr, nullptr, reinterpret_cast<BYTE *>(buf), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(wstring(buf), u"C:\\trace.log");
}

TEST_F(OtherProcess, ChangesElsewhereInTheHiveSignalNothing) {
  scoped_event event, probe_event;
  ASSERT_EQ(RegNotifyChangeKeyValue(key(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, event.get(), TRUE), ERROR_SUCCESS);
  scoped_key sibling;
  // The subkey is created while its parent is already armed. A new subkey falls under the name
  // filter of the call, not under REG_NOTIFY_CHANGE_LAST_SET, so this must not signal either.
  ASSERT_EQ(RegCreateKeyExW(key(), u"Sibling", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, sibling.put(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegNotifyChangeKeyValue(sibling.get(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, probe_event.get(), TRUE),
            ERROR_SUCCESS);
  tool_result r = run_qmreg({"add", tool_key() + "\\Sibling", "/v", "X", "/d", "1", "/f"});
  ASSERT_EQ(r.exit_code, 0) << r.output;
  ASSERT_TRUE(probe_event.signalled(signal_wait_ms));
  EXPECT_FALSE(event.signalled());
}

TEST_F(OtherProcess, EditorSavingTheFileIsNoticed) {
  scoped_event event;
  ASSERT_EQ(RegNotifyChangeKeyValue(key(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, event.get(), TRUE), ERROR_SUCCESS);
  std::string section = "[HKEY_CURRENT_USER\\" + std::string(path().begin(), path().end()) + "]";
  // Keeps the whole text and appends a section for the key, so the other keys in the hive are
  // written back unchanged. The dword is hexadecimal: 30 is 48.
  std::string text = read_file(hive_file("HKEY_CURRENT_USER")) + "\n" + section + "\n\"TraceFlags\"=dword:00000030\n";
  replace_file(hive_file("HKEY_CURRENT_USER"), text);
  EXPECT_TRUE(event.signalled(signal_wait_ms));
}

// Every writer sets its own values in one key; afterwards all are there, in
// this process's view and in the file that a new process reads.
TEST_F(OtherProcess, ConcurrentWritersLoseNoValue) {
  constexpr int processes = 4, threads = 4, values_each = 15;
  std::vector<std::unique_ptr<background_command>> writers;
  for (int p = 0; p < processes; ++p) {
    // Each turn of the loop starts a new qmreg process, so the writers compete between processes
    // and not just between shells. Names run from p0_0 to p3_14, and a failed add ends the script
    // with exit code 1.
    std::string script = "i=0; while [ $i -lt " + std::to_string(values_each) + " ]; do '" + qmreg_path() +
                         "' add '" + tool_key() + "' /v p" + std::to_string(p) + "_$i /t REG_DWORD /d $i /f || exit 1;" +
                         " i=$((i+1)); done";
    writers.push_back(std::make_unique<background_command>(script));
  }
  std::vector<std::thread> workers;
  // Each thread writes only its own slot, and the vector has its full size before the first thread
  // starts, so no lock is needed.
  std::vector<LSTATUS> failures(threads, ERROR_SUCCESS);
  for (int t = 0; t < threads; ++t) {
    // Takes t by value because the loop goes on changing it. The references stay valid because the
    // threads are joined before the test's locals go away.
    workers.emplace_back([&, t] {
      scoped_key k;
      LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, path().c_str(), 0, KEY_SET_VALUE, k.put());
      for (int i = 0; i < values_each && status == ERROR_SUCCESS; ++i) {
        WCHAR name[16];
        wsprintfW(name, u"t%d_%d", t, i);
        DWORD v = DWORD(i);
        status = RegSetValueExW(k.get(), name, 0, REG_DWORD, reinterpret_cast<BYTE *>(&v), 4);
      }
      failures[size_t(t)] = status;
    });
  }
  for (auto &w : workers) w.join();
  for (auto &w : writers) EXPECT_EQ(w->wait(), 0);
  for (LSTATUS f : failures) EXPECT_EQ(f, ERROR_SUCCESS);

  DWORD count = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // (4 + 4) * 15 = 120 values. Equal names would overwrite each other and lower the count, hence
  // the p and t prefixes.
  EXPECT_EQ(count, DWORD((processes + threads) * values_each));
  tool_result r = run_qmreg({"query", tool_key()});
  ASSERT_EQ(r.exit_code, 0);
  size_t lines = 0;
  // Counts the type column with the spaces around it, one hit for each listed value. The search
  // resumes one character past a hit, so it cannot find the same one again.
  for (size_t pos = 0; (pos = r.output.find("    REG_DWORD    ", pos)) != std::string::npos; ++pos) ++lines;
  EXPECT_EQ(lines, size_t((processes + threads) * values_each));
}

}  // namespace
