// In-process servers found through the registry: qmregsvr registers the
// suites' server, CoCreateInstance loads it and makes each class's objects
// in the apartment its threading model asks for, CoFreeUnusedLibraries
// unloads it again.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "../registry/registry_test_key.h"
#include "com_test_support.h"
#include "test_server/test_server.h"

namespace {

using comtest::com_init;
using comtest::com_ptr;
using comtest::in_mta;
using comtest::sta_thread;
namespace server = comtest::server;

// A registry of this process's own, set before anything reads one.
struct private_registry {
  // Stays empty when mkdtemp fails, since only a successful call assigns it.
  std::string root;
  private_registry() {
    const char *temp = getenv("TMPDIR");  // the build's temporary folder under CTest
    // mkdtemp replaces the six X's in place with a unique ending, so it needs the string's own
    // writable buffer. Each test process gets its own folder and none sees another's
    // registrations.
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/qm-com-registry-XXXXXX";
    if (mkdtemp(pattern.data())) root = pattern;
    // Child processes inherit the environment, so the qmregsvr started by run_tool writes to the
    // registry that this process reads.
    setenv("QM_REGISTRY_ROOT", root.c_str(), 1);
  }
  ~private_registry() {
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};
// Built during static initialisation, before gtest runs a test, and destroyed at exit, when the
// folder goes.
const private_registry registry;

// Runs qmregsvr through the shell and waits for it, throwing its output away. The result is its
// exit code, or -1 when it did not exit normally, which no expectation here accepts.
int run_tool(const std::string &arguments) {
  const std::string command = std::string(QMREGSVR_PATH) + " " + arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Registers the test server before each test and unregisters it afterwards. A failed registration
// is fatal in SetUp, so gtest skips the test body, but TearDown still runs.
class InprocServer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(run_tool(std::string("/s ") + TEST_SERVER_PATH), 0); }
  void TearDown() override { run_tool(std::string("/u /s ") + TEST_SERVER_PATH); }
};

// Where an object was made, as the object itself recorded it on creation.
struct made {
  DWORD thread;
  APTTYPE apartment;
};

// Makes an object of the class from the calling thread, whose apartment is the input of the
// experiment, so COM must be initialised there. The object is released on return, while that
// apartment still exists.
made create(REFCLSID clsid) {
  com_ptr<IDispatch> object;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.put_void()), S_OK);
  // EXPECT_EQ does not stop the function, so a failed creation has to be caught before the calls.
  // Thread 0 is no real thread's ID.
  if (!object) return {0, APTTYPE_CURRENT};
  VARIANT thread, apartment;
  VariantInit(&thread);
  VariantInit(&apartment);
  // These calls may go through a proxy, but the answers were stored at creation, so they tell
  // where the object was made and not where the call came from.
  comtest::call(object.get(), nullptr, 0, &thread, server::made_on_thread);
  comtest::call(object.get(), nullptr, 0, &apartment, server::made_in_apartment);
  return {static_cast<DWORD>(thread.lVal), static_cast<APTTYPE>(apartment.lVal)};
}

// The first STA of a process is its main STA. Whether a test's STA is that one depends on what
// else is running, so both kinds count.
bool is_sta(APTTYPE t) { return t == APTTYPE_STA || t == APTTYPE_MAINSTA; }

TEST_F(InprocServer, ApartmentClassesAreMadeInTheCallingSta) {
  sta_thread sta;
  const made m = sta.run([] { return create(server::apartment_class); });
  EXPECT_EQ(m.thread, sta.id());
  EXPECT_TRUE(is_sta(m.apartment));
}

// An MTA thread cannot host an apartment-threaded object, so COM has to make it on another thread,
// one that belongs to an STA.
TEST_F(InprocServer, ApartmentClassesAskedForByTheMtaAreMadeInAnStaOfTheirOwn) {
  DWORD caller = 0;
  const made m = in_mta([&] {
    caller = GetCurrentThreadId();
    return create(server::apartment_class);
  });
  EXPECT_NE(m.thread, caller);
  EXPECT_TRUE(is_sta(m.apartment));
}

// One row of the table below: a class, the kind of apartment that asks for it and the apartment it
// should be made in.
struct model_case {
  const char *name;
  const CLSID *clsid;
  bool caller_is_sta;
  APTTYPE expected;  // APTTYPE_STA stands for either kind of STA
};

// Deriving from InprocServer puts a registration and an unregistration around each row.
class ThreadingModel : public InprocServer, public ::testing::WithParamInterface<model_case> {};

TEST_P(ThreadingModel, DecidesTheApartment) {
  const model_case c = GetParam();
  made m;
  if (c.caller_is_sta) {
    // The STA ends with this block. The result holds plain values, so it can be checked
    // afterwards.
    sta_thread sta;
    m = sta.run([&] { return create(*c.clsid); });
  } else {
    m = in_mta([&] { return create(*c.clsid); });
  }
  if (c.expected == APTTYPE_STA) {
    EXPECT_TRUE(is_sta(m.apartment)) << m.apartment;
  } else {
    EXPECT_EQ(m.apartment, c.expected);
  }
}

// Free goes to the MTA whoever asks, while Both follows its caller: STA for both_from_sta, MTA for
// both_from_mta. A class without a model goes to an STA even when the MTA asks. The last argument
// makes each row's name part of the test name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Models, ThreadingModel,
    ::testing::Values(model_case{"free_from_sta", &server::free_class, true, APTTYPE_MTA},
                      model_case{"free_from_mta", &server::free_class, false, APTTYPE_MTA},
                      model_case{"both_from_sta", &server::both_class, true, APTTYPE_STA},
                      model_case{"both_from_mta", &server::both_class, false, APTTYPE_MTA},
                      model_case{"neutral_from_mta", &server::neutral_class, false, APTTYPE_MTA},
                      model_case{"unspecified_from_mta", &server::unspecified_class, false, APTTYPE_STA}),
    [](const auto &info) { return std::string(info.param.name); });

// Two STAs ask, yet both objects must report the same thread, because a process has only one main
// STA. Both threads stay alive until the end, so the main STA cannot change between the two
// creations.
TEST_F(InprocServer, ClassesWithoutAModelLiveInTheMainSta) {
  sta_thread first, second;
  const made a = first.run([] { return create(server::unspecified_class); });
  const made b = second.run([] { return create(server::unspecified_class); });
  EXPECT_EQ(a.thread, b.thread);
  EXPECT_EQ(a.apartment, APTTYPE_MAINSTA);
}

TEST_F(InprocServer, AnUnloadedServerIsLoadedAgainWhenNeeded) {
  com_init sta(COINIT_APARTMENTTHREADED);
  {
    // The inner block releases the object before the second CoFreeUnusedLibraries, as the server
    // refuses to unload while one of its objects lives.
    com_ptr<IDispatch> object;
    ASSERT_EQ(CoCreateInstance(server::both_class, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.put_void()),
              S_OK);
    CoFreeUnusedLibraries();  // still in use: stays
    VARIANT result;
    VariantInit(&result);
    // Had the library been unloaded above, the code behind this call would be gone.
    EXPECT_EQ(comtest::call(object.get(), nullptr, 0, &result), S_OK);
  }
  CoFreeUnusedLibraries();
  const made m = create(server::both_class);
  // A Both class made from an STA lives on the caller's own thread, here the test's.
  EXPECT_EQ(m.thread, GetCurrentThreadId());
}

TEST_F(InprocServer, AClassOfAMissingModuleFailsToLoad) {
  com_init sta(COINIT_APARTMENTTHREADED);
  const CLSID orphan = {0xa1b2c3d4, 0x5e6f, 0x4a7b, {0x8c, 0x9d, 0x0e, 0x1f, 0x2a, 0x3b, 0x4c, 0x99}};
  HKEY key = nullptr;
  // A GUID in braces takes 38 characters, and the terminating zero makes 39.
  OLECHAR text[39];
  StringFromGUID2(orphan, text, 39);
  const std::u16string name = u"CLSID\\" + std::u16string(reinterpret_cast<const char16_t *>(text)) + u"\\InprocServer32";
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, reinterpret_cast<LPCWSTR>(name.c_str()), 0, nullptr, 0, KEY_WRITE,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string path = u"/nonexistent/libnothing.so";
  // The size is in bytes and includes the terminating zero: 26 characters give (26 + 1) * 2 = 54.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(path.c_str()),
                 static_cast<DWORD>((path.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  com_ptr<IUnknown> object;
  // The registration is found and only the loading fails, so the error is the loader's and not
  // REGDB_E_CLASSNOTREG.
  EXPECT_EQ(CoCreateInstance(orphan, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()),
            HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
  // The key has no entry but InprocServer32, so for a local server the class counts as
  // unregistered.
  EXPECT_EQ(CoCreateInstance(orphan, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, object.put_void()),
            REGDB_E_CLASSNOTREG);
}

// The test server registers only CLSID keys, so the test writes the ProgID's key itself.
TEST_F(InprocServer, AProgIdNamesItsClass) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, TEXT("Qm.TestServer.Both\\CLSID"), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  OLECHAR text[39];
  StringFromGUID2(server::both_class, text, 39);
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(text), sizeof(text));
  RegCloseKey(key);
  CLSID found;
  // CLSIDFromString takes a ProgID as well as a GUID in braces.
  EXPECT_EQ(CLSIDFromString(OLESTR("Qm.TestServer.Both"), &found), S_OK);
  EXPECT_TRUE(IsEqualCLSID(found, server::both_class));
  EXPECT_EQ(CLSIDFromProgID(OLESTR("Qm.TestServer.Both"), &found), S_OK);
  // The fixture's unregistration does not touch this key.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, TEXT("Qm.TestServer.Both"));
}

// A plain TEST, because the fixture would do its own registering around the steps examined here.
TEST(Qmregsvr, UnregisteringTakesTheClassesAway) {
  ASSERT_EQ(run_tool(std::string("/s ") + TEST_SERVER_PATH), 0);
  ASSERT_EQ(run_tool(std::string("/u /s ") + TEST_SERVER_PATH), 0);
  com_init sta(COINIT_APARTMENTTHREADED);
  com_ptr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(server::both_class, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()),
            REGDB_E_CLASSNOTREG);
}

// HKEY_CLASSES_ROOT is the user's classes over the machine's: a per-user
// registration is found, and a user's key of a class hides the machine's.
TEST(Qmregsvr, APerUserRegistrationIsFoundThroughTheMergedClasses) {
  ASSERT_EQ(run_tool(std::string("/s /user ") + TEST_SERVER_PATH), 0);
  {
    com_init sta(COINIT_APARTMENTTHREADED);
    com_ptr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(server::both_class, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()),
              S_OK);
  }
  ASSERT_EQ(run_tool(std::string("/u /s /user ") + TEST_SERVER_PATH), 0);
  com_init sta(COINIT_APARTMENTTHREADED);
  com_ptr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(server::both_class, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()),
            REGDB_E_CLASSNOTREG);
}

// The fixture's machine-wide registration works. A per-user key with a path that cannot be loaded
// is laid over it, so the error shows which of the two was read.
TEST_F(InprocServer, AUsersClassHidesTheMachines) {
  com_init sta(COINIT_APARTMENTTHREADED);
  OLECHAR text[39];
  StringFromGUID2(server::free_class, text, 39);
  const std::u16string name = u"Software\\Classes\\CLSID\\" + std::u16string(reinterpret_cast<const char16_t *>(text)) +
                              u"\\InprocServer32";
  const std::u16string path = u"/nonexistent/libnothing.so";
  {
    // Closes the key at the end of the block, before the class is looked up and the tree deleted.
    scoped_key key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(name.c_str()), 0, nullptr, 0, KEY_WRITE,
                              nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(path.c_str()),
                             static_cast<DWORD>((path.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
  }
  com_ptr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(server::free_class, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()),
            HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
  // Removes all per-user classes, which touches only this process's private registry. The
  // machine's registration then shows through again and the next creation succeeds.
  RegDeleteTreeW(HKEY_CURRENT_USER, TEXT("Software\\Classes"));
  EXPECT_EQ(CoCreateInstance(server::free_class, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()),
            S_OK);
}

struct tool_case {
  const char *name;
  std::string arguments;
  int exit_code;
  // Has a default, so only the last row needs to name it.
  bool registration_fails = false;
};

class QmregsvrExit : public ::testing::TestWithParam<tool_case> {};

TEST_P(QmregsvrExit, IsRegsvr32s) {
  const tool_case &c = GetParam();
  // The tool inherits the variable, and the server's DllRegisterServer fails whenever it is set,
  // whatever its value.
  if (c.registration_fails) setenv(server::fail_registration_variable, "1", 1);
  EXPECT_EQ(run_tool(c.arguments), c.exit_code);
  // Cleared after each row, or later registrations by this process would fail too.
  unsetenv(server::fail_registration_variable);
}

// Each stage of the tool's work has its own exit code: 1 for bad arguments, 3 for a module that
// does not load, 4 for a missing entry point and 5 for a registration function that reports
// failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, QmregsvrExit,
    ::testing::Values(tool_case{"registered", std::string("/s ") + TEST_SERVER_PATH, 0},
                      tool_case{"no_module_named", "/s", 1},
                      tool_case{"unknown_switch", std::string("/x ") + TEST_SERVER_PATH, 1},
                      tool_case{"module_missing", "/s /nonexistent/libnothing.so", 3},
                      tool_case{"entry_point_missing", std::string("/s ") + QMWIN_PATH, 4},
                      tool_case{"registration_fails", std::string("/s ") + TEST_SERVER_PATH, 5, true}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
