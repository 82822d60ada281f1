// The trace log switched on for a test, into a file of the test's sandbox
// (entry, exit and return-value records), and off again after it; lines()
// gives the bodies of this thread's records, without the ids and the time
// stamp. Each change of the settings waits until the library has read it.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "quillmere/jni/handle.h"
#include "quillmere/jni/trace.h"

namespace qmvk_test {

class thread_trace {
 public:
  // Call with ASSERT_NO_FATAL_FAILURE.
  void start(const char *file_name) {
    const char *sandbox = std::getenv("QMVK_TEST_SANDBOX");
    ASSERT_NE(sandbox, nullptr) << "run through run_sandboxed.sh";
    file_ = std::filesystem::path(sandbox) / file_name;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, OLESTR("Software\\Quillmere"), 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, key_.put(), nullptr),
              ERROR_SUCCESS);
    using quillmere::jni::TraceRecordKind;
    const DWORD flags = static_cast<DWORD>(TraceRecordKind::entry) | static_cast<DWORD>(TraceRecordKind::exit) |
                        static_cast<DWORD>(TraceRecordKind::return_value);
    configure([&] {
      return RegSetValueExW(key_.get(), OLESTR("TraceFlags"), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&flags),
                            sizeof flags);
    });
    const std::string narrow = file_.string();
    const std::u16string path(narrow.begin(), narrow.end());  // the sandbox path is ASCII
    configure([&] {
      return RegSetValueExW(key_.get(), OLESTR("TraceFile"), 0, REG_SZ, reinterpret_cast<const BYTE *>(path.c_str()),
                            static_cast<DWORD>((path.size() + 1) * sizeof(char16_t)));
    });
  }

  void stop() {
    if (key_.get()) configure([&] { return RegDeleteValueW(key_.get(), OLESTR("TraceFile")); });
  }

  // This thread's record bodies, in order.
  std::vector<std::string> lines() const {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string b = bytes.str();
    char ids[32];
    std::snprintf(ids, sizeof ids, "%08x %08x ", static_cast<unsigned>(GetCurrentProcessId()),
                  static_cast<unsigned>(GetCurrentThreadId()));
    std::vector<std::string> ours;
    std::string line;
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
      const char c = b[i];  // the records here are ASCII (UTF-16LE in the file)
      if (c != '\n') {
        line += c;
        continue;
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The ids, then "yyyy-mm-dd hh:mm:ss.mmm ", then the body.
      if (line.rfind(ids, 0) == 0 && line.size() > 42) ours.push_back(line.substr(42));
      line.clear();
    }
    return ours;
  }

 private:
  void configure(const std::function<LONG()> &write) {
    const unsigned seen = quillmere::jni::trace_config_readings();
    ASSERT_EQ(write(), ERROR_SUCCESS);
    ASSERT_TRUE(quillmere::jni::trace_wait_config_reading(seen, 20000)) << "the trace configuration was not read";
  }

  std::filesystem::path file_;
  quillmere::jni::reg_key key_;
};

}  // namespace qmvk_test
