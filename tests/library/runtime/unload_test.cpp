// Loading and unloading the library in a process that goes on: the trace
// watcher that the load starts has ended once the library is gone.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

namespace {

size_t threads_of_this_process() {
  size_t n = 0;
  for ([[maybe_unused]] const auto &task : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// A thread's handle is signalled by the layer just before the system thread
// itself is gone, so the count is read until it settles (bounded).
size_t threads_once_settled_at(size_t expected) {
  size_t n = threads_of_this_process();
  for (int i = 0; i < 200 && n != expected; ++i) {
    Sleep(10);
    n = threads_of_this_process();
  }
  return n;
}

std::u16string library_path() {
  const std::string path = QMVK_TEST_SHIPPED_LIBRARY;
  return std::u16string(path.begin(), path.end());
}

// The layer watches the registry with a thread of its own, started by the
// first change notification of the process: start it first, so that the
// count below sees only the library's threads.
void start_the_layers_registry_watch() {
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, OLESTR("Software"), 0, KEY_NOTIFY, &key), ERROR_SUCCESS);
  HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, changed, TRUE), ERROR_SUCCESS);
  RegCloseKey(key);
  CloseHandle(changed);
}

TEST(Unload, TheTraceWatcherEndsBeforeTheLibraryGoes) {
  start_the_layers_registry_watch();
  const std::u16string path = library_path();
  const size_t before = threads_of_this_process();
  HMODULE library = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  ASSERT_NE(library, nullptr);
  EXPECT_NE(GetProcAddress(library, "Java_com_quillmere_signature_Hash__1sha256"), nullptr);
  EXPECT_EQ(threads_once_settled_at(before + 1), before + 1) << "the load starts the trace watcher, and no apartment thread";
  ASSERT_TRUE(FreeLibrary(library));
  EXPECT_EQ(GetModuleHandleW(reinterpret_cast<LPCWSTR>(path.c_str())), nullptr) << "the library can be unloaded";
  EXPECT_EQ(threads_once_settled_at(before), before);
}

}  // namespace
