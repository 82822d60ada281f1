// The DLL entry emulation: what DllMain receives, when, and in what order
// with the module's static constructors and destructors.
#include <windows.h>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "event_log.h"
#include "process_test_support.h"

namespace {

using process_test::child_process;
using process_test::wide;
using process_test::wstring;
using events = std::vector<std::string>;

// Full paths as the build spells them, with forward slashes. The same string goes to LoadLibraryW
// through wide() and straight to dlopen, and the ModulePath test expects GetModuleFileNameW to
// report with_entry in exactly this spelling.
const char *const with_entry = QMTEST_MODULE_WITH_ENTRY;
const char *const without_entry = QMTEST_MODULE_WITHOUT_ENTRY;
const char *const refusing_attach = QMTEST_MODULE_REFUSING_ATTACH;
const char *const starting_thread = QMTEST_MODULE_STARTING_THREAD;
const char *const with_archive = QMTEST_MODULE_WITH_ARCHIVE;

// Builds the expected text of an event that carries a thread id: on_thread("a:thread_attach", 71)
// gives "a:thread_attach 71".
std::string on_thread(const char *what, DWORD tid) { return std::string(what) + " " + std::to_string(tid); }

// A missing export comes back as a null function pointer, so callers assert on the result before
// they call through it.
template <class Function> Function export_of(HMODULE module, const char *name) {
  return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

class DllEntry : public testing::Test {
 protected:
  // The log belongs to the process and outlives a test, while the tests compare whole event lists
  // or their sizes. Events left by an earlier test, such as those of its final FreeLibrary, would
  // break them.
  void SetUp() override { qmtest_clear_events(); }
};

TEST_F(DllEntry, LoadAndFreeRunDllMainInsideTheStaticLifetime) {
  DWORD me = GetCurrentThreadId();
  HMODULE module = LoadLibraryW(wide(with_entry).c_str());
  ASSERT_NE(module, nullptr);
  // The loading thread is told of the load by process_attach alone; no thread_attach for it may
  // appear beside it.
  EXPECT_EQ(qmtest_events(), (events{"a:ctor", on_thread("a:process_attach", me)}));

  auto instance = export_of<HINSTANCE (*)()>(module, "qmtest_a_instance");
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance(), module) << "DllMain's instance is the module handle";

  ASSERT_TRUE(FreeLibrary(module));
  // Reading the log does not empty it, so the list still starts with the two load events. The
  // module's static objects must outlive DllMain's detach call, hence the destructor last.
  EXPECT_EQ(qmtest_events(), (events{"a:ctor", on_thread("a:process_attach", me), "a:process_detach unload", "a:dtor"}));
  EXPECT_EQ(GetModuleHandleW(wide(with_entry).c_str()), nullptr) << "unloaded";
}

TEST_F(DllEntry, StaticLibraryObjectsAreConstructedBeforeTheAttachToo) {
  HMODULE module = LoadLibraryW(wide(with_archive).c_str());
  ASSERT_NE(module, nullptr);
  events seen = qmtest_events();
  // Two constructions come before the attach, which makes it the third event. Unloading adds the
  // detach at index 3 and two destructions after it, six in all. Which of the two objects is
  // constructed first is left open.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen.back(), "archive:process_attach");
  ASSERT_TRUE(FreeLibrary(module));
  seen = qmtest_events();
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[3], "archive:process_detach");
}

// Neither LoadLibraryW nor FreeLibrary is called here, yet the events must match theirs, so the
// notifications cannot hang on those two functions.
TEST_F(DllEntry, PlainDlopenAttachesAndDlcloseDetaches) {
  // As the JVM's System.loadLibrary loads a library.
  void *handle = dlopen(with_entry, RTLD_NOW);
  ASSERT_NE(handle, nullptr);
  DWORD me = GetCurrentThreadId();
  EXPECT_EQ(qmtest_events(), (events{"a:ctor", on_thread("a:process_attach", me)}));
  ASSERT_EQ(dlclose(handle), 0);
  EXPECT_EQ(qmtest_events(), (events{"a:ctor", on_thread("a:process_attach", me), "a:process_detach unload", "a:dtor"}));
}

TEST_F(DllEntry, SecondLoadCountsAndAttachesOnce) {
  HMODULE first = LoadLibraryW(wide(with_entry).c_str());
  // The second load uses a bare Windows name instead of the path and must still reach the module
  // already loaded, adding a reference instead of a second copy.
  HMODULE second = LoadLibraryW(TEXT("qmtest_module_with_entry.dll"));
  EXPECT_EQ(first, second);
  ASSERT_TRUE(FreeLibrary(second));
  // The two events are the constructor and the process attach. A repeated attach or an early
  // detach would each raise the count.
  EXPECT_EQ(qmtest_events().size(), 2u) << "still loaded after one of two frees";
  ASSERT_TRUE(FreeLibrary(first));
  EXPECT_EQ(qmtest_events().back(), "a:dtor");
}

TEST_F(DllEntry, ThreadEnteringTheLayerIsAttachedAndDetached) {
  HMODULE module = LoadLibraryW(wide(with_entry).c_str());
  ASSERT_NE(module, nullptr);
  qmtest_clear_events();
  DWORD worker = 0;
  std::thread([&] {
    // This first call into the layer is what makes the thread known to it. The thread is a plain
    // std::thread, so nothing has announced it before.
    GetTickCount64();
    worker = GetCurrentThreadId();
  }).join();
  // The detach still finds the value the thread's attach put in its TLS slot.
  EXPECT_EQ(qmtest_events(), (events{on_thread("a:thread_attach", worker), on_thread("a:thread_detach tls", worker)}));
  FreeLibrary(module);
}

TEST_F(DllEntry, ThreadThatNeverEntersTheLayerIsNotTold) {
  HMODULE module = LoadLibraryW(wide(with_entry).c_str());
  qmtest_clear_events();
  // The thread makes no Windows call at all, so neither an attach nor a detach may be logged when
  // it ends.
  std::thread([] {}).join();
  EXPECT_EQ(qmtest_events(), events{});
  FreeLibrary(module);
}

TEST_F(DllEntry, CreateThreadThreadIsAttachedBeforeItsRoutine) {
  HMODULE module = LoadLibraryW(wide(with_entry).c_str());
  qmtest_clear_events();
  DWORD id = 0;
  // The routine calls nothing of Windows itself, so its attach has to come from the way
  // CreateThread starts it. The log is read as soon as the wait returns, which means the detach
  // must already be logged when the thread handle becomes signaled.
  HANDLE thread = CreateThread(
      nullptr, 0, [](LPVOID) -> DWORD { qmtest_log_event("routine"); return 0; }, nullptr, 0, &id);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_EQ(qmtest_events(),
            (events{on_thread("a:thread_attach", id), "routine", on_thread("a:thread_detach tls", id)}));
  FreeLibrary(module);
}

// The loading thread receives process_attach in place of a thread_attach. Its end still brings a
// thread_detach, without the "tls" suffix because no thread attach stored a value for it. The
// module stays loaded after its loader has gone.
TEST_F(DllEntry, LoadingThreadGetsDetachWithoutAttach) {
  HMODULE module = nullptr;
  DWORD loader = 0;
  std::thread([&] {
    loader = GetCurrentThreadId();
    module = LoadLibraryW(wide(with_entry).c_str());
  }).join();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(qmtest_events(), (events{"a:ctor", on_thread("a:process_attach", loader), on_thread("a:thread_detach", loader)}));
  qmtest_clear_events();
  // This thread entered the layer before the load: FreeLibrary is its first
  // entry since, and brings it its attach first.
  ASSERT_TRUE(FreeLibrary(module));
  EXPECT_EQ(qmtest_events(), (events{on_thread("a:thread_attach", GetCurrentThreadId()), "a:process_detach unload", "a:dtor"}));
}

TEST_F(DllEntry, ThreadOutlivingTheModuleGetsNoDetach) {
  HMODULE module = LoadLibraryW(wide(with_entry).c_str());
  // The two promises fix the order: the worker enters the layer while the module is loaded, the
  // main thread frees the module, and only then may the worker end. A detach sent at that point
  // would call into code that is no longer mapped.
  std::promise<void> entered, freed;
  DWORD worker = 0;
  std::thread t([&] {
    worker = GetCurrentThreadId();
    entered.set_value();
    freed.get_future().wait();
  });
  entered.get_future().wait();
  ASSERT_TRUE(FreeLibrary(module));
  freed.set_value();
  t.join();
  events seen = qmtest_events();
  ASSERT_FALSE(seen.empty());
  // The destructor as the last event rules out any later notification, whatever its suffix; the
  // count below rules out one for the worker earlier in the log.
  EXPECT_EQ(seen.back(), "a:dtor");
  EXPECT_EQ(std::count(seen.begin(), seen.end(), on_thread("a:thread_detach tls", worker)), 0);
}

TEST_F(DllEntry, DisableThreadLibraryCallsStopsThreadNotifications) {
  HMODULE module = LoadLibraryW(wide(with_entry).c_str());
  // The thread below does what would otherwise log an attach and a detach, so an empty log shows
  // that both are switched off.
  ASSERT_TRUE(DisableThreadLibraryCalls(module));
  qmtest_clear_events();
  std::thread([] { GetTickCount64(); }).join();
  EXPECT_EQ(qmtest_events(), events{});
  FreeLibrary(module);
}

TEST_F(DllEntry, ModuleWithoutDllMainOnlyConstructsAndDestructs) {
  HMODULE module = LoadLibraryW(wide(without_entry).c_str());
  ASSERT_NE(module, nullptr);
  // A thread enters the layer and ends while the module is loaded, so a missing DllMain has to be
  // tolerated for thread notifications as well as for load and unload.
  std::thread([] { GetTickCount64(); }).join();
  ASSERT_TRUE(FreeLibrary(module));
  EXPECT_EQ(qmtest_events(), (events{"b:ctor", "b:dtor"}));
}

TEST_F(DllEntry, RefusedAttachFailsTheLoadAfterDetachingAndUnloading) {
  // A marker value that no expected result uses: if the call failed without setting an error,
  // 0xdead would still be there. The other tests use it the same way.
  SetLastError(0xdead);
  EXPECT_EQ(LoadLibraryW(wide(refusing_attach).c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  // A refusal does not cut the sequence short. DllMain is still called for the detach and the
  // static objects are destroyed, after which the module can no longer be found by name.
  EXPECT_EQ(qmtest_events(), (events{"refuse:ctor", "refuse:process_attach", "refuse:process_detach", "refuse:dtor"}));
  EXPECT_EQ(GetModuleHandleW(wide(refusing_attach).c_str()), nullptr);
}

TEST_F(DllEntry, DllMainMayStartAThreadThatCallsTheLayer) {
  HMODULE module = LoadLibraryW(wide(starting_thread).c_str());
  ASSERT_NE(module, nullptr);
  auto spawned = export_of<HANDLE (*)()>(module, "qmtest_spawned_thread");
  ASSERT_NE(spawned, nullptr);
  // The wait has no time limit, so a spawned thread that could not get into the layer would hang
  // this test instead of failing it.
  EXPECT_EQ(WaitForSingleObject(spawned(), INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(qmtest_events(), events{"spawn:worker ran"});
  EXPECT_TRUE(FreeLibrary(module));
}

// --- Names and exports ----------------------------------------------------

class ModuleName : public testing::TestWithParam<const char *> {};

// The module is loaded by its path first, so every spelling has to lead to that same handle, both
// in a new load and in a lookup of loaded modules.
TEST_P(ModuleName, FindsTheTestModule) {
  HMODULE expected = LoadLibraryW(wide(with_entry).c_str());
  ASSERT_NE(expected, nullptr);
  HMODULE found = LoadLibraryW(wide(GetParam()).c_str());
  EXPECT_EQ(found, expected) << GetParam();
  EXPECT_EQ(GetModuleHandleW(wide(GetParam()).c_str()), expected) << GetParam();
  // Only the two loads took a reference; GetModuleHandleW adds none. A third free would be one too
  // many, and a failed load has nothing to give back.
  if (found) FreeLibrary(found);
  FreeLibrary(expected);
}

INSTANTIATE_TEST_SUITE_P(Names, ModuleName,
                         testing::Values("qmtest_module_with_entry.dll", "qmtest_module_with_entry",
                                         "QMTEST_MODULE_WITH_ENTRY.DLL", "libqmtest_module_with_entry.so"));

TEST(ModulePath, WindowsSeparatorsAndExtensionInAFullPath) {
  std::string path = with_entry;
  // Keeps the directory with its last slash and swaps the file name: "/t/lib/libx.so" becomes
  // "/t/lib/qmtest_module_with_entry.dll", and after the loop
  // "\t\lib\qmtest_module_with_entry.dll".
  std::string windows_style = path.substr(0, path.rfind('/') + 1) + "qmtest_module_with_entry.dll";
  for (char &c : windows_style)
    if (c == '/') c = '\\';
  HMODULE module = LoadLibraryW(wide(windows_style.c_str()).c_str());
  ASSERT_NE(module, nullptr) << windows_style;
  WCHAR name[MAX_PATH];
  DWORD length = GetModuleFileNameW(module, name, MAX_PATH);
  // The reported name is the path of the file on disk, not the spelling used to load it. The
  // returned length leaves out the terminator.
  EXPECT_EQ(wstring(name, length), wide(with_entry));
  FreeLibrary(module);
}

TEST(GetProcAddress, OnlyTheModulesOwnExports) {
  HMODULE module = LoadLibraryW(wide(with_entry).c_str());
  ASSERT_NE(module, nullptr);
  auto value = export_of<int (*)()>(module, "qmtest_a_value");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value(), 42);
  // The module's dependency exports this one; Windows would not find it here.
  SetLastError(0xdead);
  // The mangled name of qmtest_log_event(const char *). A plain dlsym on the module's handle also
  // searches its dependencies and would find it, so GetProcAddress has to check which module a
  // symbol comes from.
  EXPECT_EQ(GetProcAddress(module, "_Z16qmtest_log_eventPKc"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // DllMain is hidden: it binds to the module's own entry shim only.
  EXPECT_EQ(GetProcAddress(module, "DllMain"), nullptr);
  SetLastError(0xdead);
  // An ordinal travels as a small number in the pointer itself, here address 1. It has to be
  // recognised before the name is read as a string.
  EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(1)), nullptr) << "no ordinals";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  FreeLibrary(module);
}

TEST(LoadLibraryEx, DataFileFormsAreNotSupported) {
  SetLastError(0xdead);
  EXPECT_EQ(LoadLibraryExW(wide(with_entry).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  // A search flag is accepted, so LoadLibraryExW refuses particular flags and not every nonzero
  // value.
  HMODULE module = LoadLibraryExW(wide(with_entry).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  EXPECT_NE(module, nullptr);
  FreeLibrary(module);
}

// --- Process end ----------------------------------------------------------

struct ending_case {
  // Passed to the child as its first argument to choose the way it ends.
  const char *how;
  // The exit code, or the negated signal number when a signal ended the child: -SIGABRT for an
  // abort.
  int status;
  events expected;  // thread ids left out
};

// Splits the child's output into events and cuts the id off process_attach, since it differs from
// run to run: "a:process_attach 4711\nmain:loaded\n" gives {"a:process_attach", "main:loaded"}. A
// final newline adds no empty line, and a last line without one is kept. Other lines stay whole,
// so the "exit" suffix of a detach can still be compared.
events without_thread_ids(const std::string &output) {
  events lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    std::string line = output.substr(start, end - start);
    if (line.rfind("a:process_attach", 0) == 0) line = "a:process_attach";
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class ProcessEnd : public testing::TestWithParam<ending_case> {};

TEST_P(ProcessEnd, DetachComesBeforeTheStaticDestructors) {
  const ending_case &c = GetParam();
  // Detach and destructors run while the process is ending, when no test in it could look at the
  // log any more. A child therefore writes its events to descriptor 1, and they are read from its
  // output afterwards.
  child_process child({QMTEST_EXIT_CHILD, c.how, with_entry}, {"QMTEST_EVENT_FD=1"});
  ASSERT_TRUE(child.started());
  child.finish();
  EXPECT_EQ(child.status(), c.status) << child.error_output();
  EXPECT_EQ(without_thread_ids(child.output()), c.expected) << c.how;
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ProcessEnd,
    testing::Values(
        ending_case{"return", 0, {"a:ctor", "a:process_attach", "main:loaded", "a:process_detach exit", "a:dtor"}},
        ending_case{"exit-process", 3, {"a:ctor", "a:process_attach", "main:loaded", "a:process_detach exit", "a:dtor"}},
        ending_case{"dlopen-return", 0, {"a:ctor", "a:process_attach", "main:loaded", "a:process_detach exit", "a:dtor"}},
        // A fatal exit runs neither DllMain nor static destructors.
        ending_case{"fatal", -SIGABRT, {"a:ctor", "a:process_attach", "main:loaded"}}));

TEST(ProcessEnd, FatalExitWritesItsMessageToStandardError) {
  // No event descriptor is set, because only the status and the standard error text matter here.
  child_process child({QMTEST_EXIT_CHILD, "fatal", with_entry});
  child.finish();
  EXPECT_EQ(child.status(), -SIGABRT);
  EXPECT_NE(child.error_output().find("qmtest fatal exit"), std::string::npos) << child.error_output();
}

// The child is given no module path: its module is linked in, so constructor and attach must both
// be over before main runs.
TEST(ProcessEnd, LinkedModuleAttachesBeforeMainAndDetachesBeforeItsDestructors) {
  child_process child({QMTEST_LINKED_CHILD}, {"QMTEST_EVENT_FD=1"});
  child.finish();
  EXPECT_EQ(child.status(), 0);
  events seen = without_thread_ids(child.output());
  ASSERT_EQ(seen.size(), 5u) << child.output();
  EXPECT_EQ(seen[0], "a:ctor");
  EXPECT_EQ(seen[1], "a:process_attach");
  EXPECT_EQ(seen[2], "main:ran");
  // Only the start of the line is compared, which leaves the suffix after process_detach open.
  EXPECT_EQ(seen[3].rfind("a:process_detach", 0), 0u) << seen[3];
  EXPECT_EQ(seen[4], "a:dtor");
}

}  // namespace
