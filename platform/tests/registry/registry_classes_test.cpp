// HKEY_CLASSES_ROOT as Windows' merged view: the user's
// HKCU\Software\Classes over the machine's HKLM\Software\Classes. Reads see
// the user's key first; enumeration merges both without duplicates; a value
// is written to the user's key when it exists, else to the machine's, and a
// new key is the machine's; RegOverridePredefKey maps the view elsewhere.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry_test_key.h"

namespace {

// Tests the merged view by changing one of three roots (user, machine, HKEY_CLASSES_ROOT) and
// looking at the result through another. ClassesTest gives each test a fresh class name and the
// helpers to create, write and read keys: user_path() and machine_path() name the class inside a
// hive, while name_ and below() name it inside the view. MergedClasses skips its tests under Wine,
// and two parameterised suites run tables of read and write situations on top of it. The override
// test changes a mapping that later calls depend on and has to put it back.
const WCHAR *const user_classes = TEXT("Software\\Classes\\");
// The same text as the user's: only the root passed along with a path picks the hive.
const WCHAR *const machine_classes = TEXT("Software\\Classes\\");

// Widens char by char, which is right for ASCII only. A null pointer is not allowed, so callers
// test optional texts first.
wstring text_of(const char *ascii) { return wstring(ascii, ascii + std::char_traits<char>::length(ascii)); }

// A class name of its own for each test, made in neither hive; both trees
// are deleted when the test ends.
class ClassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    WCHAR name[64];
    // The process id separates test processes that run at once, the counter the tests within one:
    // the second test of process 4711 gets QmMergedClassesTest.4711.2. The longest name has 20 +
    // 10 + 1 + 10 = 41 characters and fits the buffer.
    wsprintfW(name, TEXT("QmMergedClassesTest.%u.%d"), unsigned(GetCurrentProcessId()), ++counter);
    name_ = name;
  }
  // Runs after a skipped or failed test as well. The results are ignored, since a test often made
  // only one of the two trees or neither.
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, (user_classes + name_).c_str());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, (machine_classes + name_).c_str());
  }

  // name, or name\sub
  wstring below(const char *sub) const { return *sub ? name_ + TEXT("\\") + text_of(sub) : name_; }
  // Without an argument this is the class key itself; with one, a subkey of it.
  wstring user_path(const char *sub = "") const { return user_classes + below(sub); }
  wstring machine_path(const char *sub = "") const { return machine_classes + below(sub); }

  // Opens the key if it exists already. ASSERT leaves only this helper, not the calling test,
  // which goes on after the recorded failure.
  static void make(HKEY root, const wstring &path) {
    scoped_key k;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
              ERROR_SUCCESS);
  }
  // Creates the key on the way when it is missing. The write tests rely on this: called with
  // HKEY_CLASSES_ROOT, it lets the view decide where a new key goes.
  static void set(HKEY root, const wstring &path, const char *value, const char *data) {
    scoped_key k;
    ASSERT_EQ(RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
              ERROR_SUCCESS);
    wstring d = text_of(data);
    // The size is in bytes and includes the terminator: "here" gives (4 + 1) * 2 = 10.
    ASSERT_EQ(RegSetValueExW(k.get(), text_of(value).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(d.c_str()),
                             DWORD((d.size() + 1) * sizeof(WCHAR))),
              ERROR_SUCCESS);
  }
  // The value's text, or "" when RegGetValueW fails with status.
  static wstring get(HKEY root, const wstring &path, const char *value, LSTATUS *status = nullptr) {
    WCHAR buf[128];
    // Bytes, not characters. A text that does not fit makes the call fail, and the caller then
    // gets "".
    DWORD size = sizeof buf;
    // The flag refuses values of other types, and RegGetValueW ends the text with a NUL, so buf
    // can be read as a string.
    LSTATUS s = RegGetValueW(root, path.c_str(), text_of(value).c_str(), RRF_RT_REG_SZ, nullptr, buf, &size);
    if (status) *status = s;
    // An empty stored text looks the same as a failure here; a test that must tell them apart
    // passes status.
    return s == ERROR_SUCCESS ? wstring(buf) : wstring();
  }
  // Counts any failure as absent. Tests that care about the error code call RegOpenKeyExW
  // themselves.
  static bool exists(HKEY root, const wstring &path) {
    scoped_key k;
    return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, k.put()) == ERROR_SUCCESS;
  }

  wstring name_;
};

class MergedClasses : public ClassesTest {
 protected:
  void SetUp() override {
    // Must come first: TearDown runs even after the skip below, and with an empty name_ its paths
    // would name Software\Classes itself instead of one class.
    ClassesTest::SetUp();
    if (running_under_wine()) GTEST_SKIP() << "Wine's HKEY_CLASSES_ROOT is HKLM\\Software\\Classes alone, no merged view";
  }
};

struct read_case {
  const char *behaviour;
  const char *user_value;     // null: the user's key has no such value
  const char *machine_value;  // null: the machine's key has none
  // A row that gives a value must also set the flag of its key, because set() would create the key
  // anyway and the row would not test what it says.
  bool user_key, machine_key;
  const char *expected;       // null: ERROR_FILE_NOT_FOUND
};

// WithParamInterface adds only the parameter; TestWithParam would bring in the Test base a second
// time.
class ClassesReadOrder : public MergedClasses, public ::testing::WithParamInterface<read_case> {};

TEST_P(ClassesReadOrder, SeesTheUsersKeyFirst) {
  const read_case &c = GetParam();
  // The keys are made apart from the values so that a key can exist without the value, which is
  // what makes the view look further.
  if (c.user_key) make(HKEY_CURRENT_USER, user_path());
  if (c.machine_key) make(HKEY_LOCAL_MACHINE, machine_path());
  if (c.user_value) set(HKEY_CURRENT_USER, user_path(), "Tag", c.user_value);
  if (c.machine_value) set(HKEY_LOCAL_MACHINE, machine_path(), "Tag", c.machine_value);
  LSTATUS status;
  // Only name_, with no Software\Classes before it: the view already starts there.
  wstring seen = get(HKEY_CLASSES_ROOT, name_, "Tag", &status);
  if (c.expected) {
    EXPECT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(seen, text_of(c.expected));
  } else {
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
  }
}

// In OnlyTheMachineHasIt both keys exist but the user's lacks the value, so the search must pass
// from one hive to the other for each value, not just for each key.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassesReadOrder,
    ::testing::Values(read_case{"BothHaveItTheUsersWins", "user", "machine", true, true, "user"},
                      read_case{"OnlyTheMachineHasIt", nullptr, "machine", true, true, "machine"},
                      read_case{"OnlyTheUserHasIt", "user", nullptr, true, true, "user"},
                      read_case{"OnlyTheUsersKeyExists", "user", nullptr, true, false, "user"},
                      read_case{"OnlyTheMachinesKeyExists", nullptr, "machine", false, true, "machine"},
                      read_case{"NeitherHasTheValue", nullptr, nullptr, true, true, nullptr}),
    [](const auto &info) { return std::string(info.param.behaviour); });

TEST_F(MergedClasses, OpensAKeyEitherHasAndNoOther) {
  make(HKEY_CURRENT_USER, user_path("UserOnly"));
  make(HKEY_LOCAL_MACHINE, machine_path("MachineOnly"));
  EXPECT_TRUE(exists(HKEY_CLASSES_ROOT, below("UserOnly")));
  EXPECT_TRUE(exists(HKEY_CLASSES_ROOT, below("MachineOnly")));
  scoped_key k;
  // Checks the exact code, which exists() would hide.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, below("Neither").c_str(), 0, KEY_READ, k.put()), ERROR_FILE_NOT_FOUND);
}

// Each hive gets one name of its own and one that both have in different case, for subkeys and for
// values alike. A comparison that respected case would list four of each.
TEST_F(MergedClasses, EnumerationMergesWithoutDuplicates) {
  make(HKEY_CURRENT_USER, user_path("Alpha"));
  make(HKEY_CURRENT_USER, user_path("Shared"));
  make(HKEY_LOCAL_MACHINE, machine_path("Beta"));
  make(HKEY_LOCAL_MACHINE, machine_path("SHARED"));
  set(HKEY_CURRENT_USER, user_path(), "Mine", "u");
  set(HKEY_CURRENT_USER, user_path(), "Both", "u");
  set(HKEY_LOCAL_MACHINE, machine_path(), "BOTH", "m");
  set(HKEY_LOCAL_MACHINE, machine_path(), "Theirs", "m");

  scoped_key k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, name_.c_str(), 0, KEY_READ, k.put()), ERROR_SUCCESS);
  std::vector<wstring> keys, values;
  WCHAR name[64];
  for (DWORD i = 0;; ++i) {
    // Set anew for every call, because the call replaces it with the length of the name found. It
    // counts characters, including room for the terminator.
    DWORD length = 64;
    // Any error ends the loop; one that came too early shows up as a list that is too short.
    if (RegEnumKeyExW(k.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    keys.emplace_back(name);
  }
  for (DWORD i = 0;; ++i) {
    DWORD length = 64;
    if (RegEnumValueW(k.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    values.emplace_back(name);
  }
  // Subkeys in sorted order, the user's spelling for a name both have; the
  // user's values, then the machine's that the user's key does not have.
  EXPECT_EQ(keys, (std::vector<wstring>{TEXT("Alpha"), TEXT("Beta"), TEXT("Shared")}));
  // Not sorted, unlike the subkeys: Mine stands before Both because it was set first.
  EXPECT_EQ(values, (std::vector<wstring>{TEXT("Mine"), TEXT("Both"), TEXT("Theirs")}));
  // The counts have to agree with the enumeration: 2 + 2 names less the shared one make 3, where
  // adding up both hives would give 4.
  DWORD subkeys = 0, value_count = 0;
  ASSERT_EQ(RegQueryInfoKeyW(k.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &value_count, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 3u);
  EXPECT_EQ(value_count, 3u);
}

struct write_case {
  const char *behaviour;
  bool user_key, machine_key;
  bool lands_in_user;
};

class ClassesWriteRule : public MergedClasses, public ::testing::WithParamInterface<write_case> {};

TEST_P(ClassesWriteRule, AValueGoesToTheUsersKeyWhenItExists) {
  const write_case &c = GetParam();
  if (c.user_key) make(HKEY_CURRENT_USER, user_path());
  if (c.machine_key) make(HKEY_LOCAL_MACHINE, machine_path());
  set(HKEY_CLASSES_ROOT, name_, "Written", "here");
  // get() returns "" for a missing value, so these two lines also fail when the value lands in
  // both hives.
  EXPECT_EQ(get(HKEY_CURRENT_USER, user_path(), "Written"), c.lands_in_user ? text_of("here") : wstring());
  EXPECT_EQ(get(HKEY_LOCAL_MACHINE, machine_path(), "Written"), c.lands_in_user ? wstring() : text_of("here"));
  EXPECT_EQ(get(HKEY_CLASSES_ROOT, name_, "Written"), text_of("here"));
}

// In the last row the write itself has to create the key, since set() creates what is missing.
INSTANTIATE_TEST_SUITE_P(Cases, ClassesWriteRule,
                         ::testing::Values(write_case{"OnlyTheUsersKey", true, false, true},
                                           write_case{"BothKeys", true, true, true},
                                           write_case{"OnlyTheMachinesKey", false, true, false},
                                           write_case{"NeitherKeyANewKeyIsTheMachines", false, false, false}),
                         [](const auto &info) { return std::string(info.param.behaviour); });

TEST_F(MergedClasses, ANewSubkeyIsTheMachinesEvenBelowAUsersKey) {
  make(HKEY_CURRENT_USER, user_path());
  scoped_key k;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, below("New").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(),
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
  EXPECT_TRUE(exists(HKEY_LOCAL_MACHINE, machine_path("New")));
  // The parent exists only in the user's hive, yet the new subkey must not follow it there.
  EXPECT_FALSE(exists(HKEY_CURRENT_USER, user_path("New")));
  // Opened again, a key either has is no new key.
  make(HKEY_CURRENT_USER, user_path("Old"));
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, below("Old").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(),
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
  // Opening through the view must not leave a copy in the machine's hive.
  EXPECT_FALSE(exists(HKEY_LOCAL_MACHINE, machine_path("Old")));
}

// Windows' 512 levels count in the hive, where a class lies below Software\Classes.
TEST_F(MergedClasses, ADeepClassKeepsTheHivesDepthLimit) {
  // Builds name_ followed by n subkeys called k, so the last key lies n levels below the class.
  auto levels_below_name = [&](size_t n) {
    wstring path = name_;
    for (size_t i = 0; i < n; ++i) path += TEXT("\\k");
    return path;
  };
  scoped_key deepest, deeper;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, levels_below_name(509).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            deepest.put(), nullptr),
            ERROR_SUCCESS);  // 2 + 1 + 509 = 512 levels in the machine's hive
  // The path is a single level relative to the handle, but the limit counts from the root of the
  // hive: this would be level 513.
  EXPECT_EQ(RegCreateKeyExW(deepest.get(), TEXT("deeper"), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, deeper.put(),
                            nullptr),
            ERROR_INVALID_PARAMETER);
}

TEST_F(MergedClasses, DeletingTakesTheUsersKeyFirst) {
  set(HKEY_CURRENT_USER, user_path("Twin"), "Tag", "user");
  set(HKEY_LOCAL_MACHINE, machine_path("Twin"), "Tag", "machine");
  // Removes one hive's key per call: the first uncovers the machine's Twin, the second deletes
  // that, and the third finds nothing.
  ASSERT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, below("Twin").c_str()), ERROR_SUCCESS);
  EXPECT_FALSE(exists(HKEY_CURRENT_USER, user_path("Twin")));
  EXPECT_EQ(get(HKEY_CLASSES_ROOT, below("Twin"), "Tag"), text_of("machine"));
  ASSERT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, below("Twin").c_str()), ERROR_SUCCESS);
  EXPECT_FALSE(exists(HKEY_CLASSES_ROOT, below("Twin")));
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, below("Twin").c_str()), ERROR_FILE_NOT_FOUND);
}

TEST_F(MergedClasses, AChangeInEitherHiveIsNoticedOnce) {
  make(HKEY_LOCAL_MACHINE, machine_path());
  // In the first round only the machine's key exists when the watch is set; the write of Other
  // then creates the user's key, so the second round watches a class that both hives have.
  for (HKEY changed : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    scoped_key k;
    scoped_event event;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, name_.c_str(), 0, KEY_NOTIFY, k.put()), ERROR_SUCCESS);
    // TRUE makes the call return at once and report through the event, so the change can be made
    // on this same thread.
    ASSERT_EQ(RegNotifyChangeKeyValue(k.get(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, event.get(), TRUE), ERROR_SUCCESS);
    set(changed, changed == HKEY_CURRENT_USER ? user_path() : machine_path(), "Tag", "1");
    // This wait must use up the signal, or the check below would see the old one. The high limit
    // costs time only on failure, while the low one below is spent on every pass.
    EXPECT_TRUE(event.signalled(5000));
    // Armed once: a change in the other hive signals nothing more.
    set(changed == HKEY_CURRENT_USER ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
        changed == HKEY_CURRENT_USER ? machine_path() : user_path(), "Other", "2");
    EXPECT_FALSE(event.signalled(100));
  }
}

// Built on ClassesTest, not MergedClasses, because the mapping is tested under Wine too; only the
// last part needs the merged view.
TEST_F(ClassesTest, OverriddenItIsTheKeyItWasGiven) {
  // As a per-user registration does: HKCR mapped to the user's classes.
  make(HKEY_LOCAL_MACHINE, machine_path());
  {
    scoped_key classes;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, TEXT("Software\\Classes"), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              classes.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, classes.get()), ERROR_SUCCESS);
  }  // the mapping outlives the handle it was given
  set(HKEY_CLASSES_ROOT, below("Sub"), "Tag", "mine");
  EXPECT_FALSE(exists(HKEY_CLASSES_ROOT, machine_classes + name_));  // no machine key through it
  // Null removes the mapping. It holds for the whole process, so it must be gone before another
  // test uses the merged view.
  ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(get(HKEY_CURRENT_USER, user_path("Sub"), "Tag"), text_of("mine"));
  EXPECT_FALSE(exists(HKEY_LOCAL_MACHINE, machine_path("Sub")));
  // Mapped back, the merged view sees both again.
  if (running_under_wine()) return;  // no merged view there (above)
  set(HKEY_LOCAL_MACHINE, machine_path(), "Tag", "machine");
  // The user's class key exists through Sub but has no Tag, so the machine's is seen.
  EXPECT_EQ(get(HKEY_CLASSES_ROOT, name_, "Tag"), text_of("machine"));
  EXPECT_EQ(get(HKEY_CLASSES_ROOT, below("Sub"), "Tag"), text_of("mine"));
}

TEST(OverridePredefKey, RefusesWhatIsNoPredefinedKeyOrNoKey) {
  // 0x1234 is neither a predefined root nor an open key. It stands first as the root to map, where
  // null would be a valid target, then as the target of a valid root.
  EXPECT_EQ(RegOverridePredefKey(reinterpret_cast<HKEY>(ULONG_PTR(0x1234)), nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, reinterpret_cast<HKEY>(ULONG_PTR(0x1234))), ERROR_INVALID_HANDLE);
}

}  // namespace
