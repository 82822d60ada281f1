// Keys: creation and opening, names without regard to case, deletion rules,
// enumeration, access rights, HKEY_CLASSES_ROOT, and bad handles.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "registry_test_key.h"

namespace {

using Keys = RegistryTest;

// One create call has to make A, A\B and A\B\C; the later opens of A\B show that the middle level
// is a key in its own right and not just part of the leaf's path.
TEST_F(Keys, CreateTellsNewFromExistingAndMakesIntermediates) {
  scoped_key k;
  // Starts at 0, which is neither of the two dispositions, so a call that leaves it unwritten
  // fails the checks.
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(key(), TEXT("A\\B\\C"), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
  // Were case to count, this would build a second tree and report REG_CREATED_NEW_KEY.
  ASSERT_EQ(RegCreateKeyExW(key(), TEXT("a\\b\\c"), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
  EXPECT_EQ(RegOpenKeyExW(key(), TEXT("A\\B"), 0, KEY_READ, k.put()), ERROR_SUCCESS);
  // A trailing backslash names the same key; a leading one is a bad path.
  EXPECT_EQ(RegOpenKeyExW(key(), TEXT("A\\B\\"), 0, KEY_READ, k.put()), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(key(), TEXT("\\A"), 0, KEY_READ, k.put()), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegCreateKeyExW(key(), TEXT("\\A"), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
            ERROR_BAD_PATHNAME);
  // Starts non-null so that the nullptr check below proves a failed open clears the result instead
  // of leaving it alone. A raw HKEY is used because the made-up 1 must not be closed.
  HKEY missing = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExW(key(), TEXT("A\\Nope"), 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(missing, nullptr);
}

// A null subkey means the key itself, but the two open calls differ: RegOpenKeyExW makes a new
// handle, RegOpenKeyW hands back the one it was given.
TEST_F(Keys, OpenWithoutSubkeyGivesAnotherHandleToTheKey) {
  scoped_key again;
  ASSERT_EQ(RegOpenKeyExW(key(), nullptr, 0, KEY_ALL_ACCESS, again.put()), ERROR_SUCCESS);
  EXPECT_NE(again.get(), key());
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(again.get(), TEXT("V"), 0, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4), ERROR_SUCCESS);
  // Asks only whether the value exists, through the other handle: a write through one handle has
  // to be visible through the next.
  EXPECT_EQ(RegQueryValueExW(key(), TEXT("V"), nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // Kept raw because it ends up equal to key(); closing it would close the handle the fixture
  // still uses.
  HKEY same = nullptr;
  ASSERT_EQ(RegOpenKeyW(key(), nullptr, &same), ERROR_SUCCESS);
  EXPECT_EQ(same, key());
}

TEST_F(Keys, NamesIgnoreCaseAndKeepTheirOwn) {
  scoped_key k;
  ASSERT_EQ(RegCreateKeyExW(key(), TEXT("Quillmere\u00C4"), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
            ERROR_SUCCESS);
  DWORD flags = 0x30;
  ASSERT_EQ(RegSetValueExW(k.get(), TEXT("TraceFlags"), 0, REG_DWORD, reinterpret_cast<BYTE *>(&flags), 4),
            ERROR_SUCCESS);
  // Set again under another case: the same value, with its first name.
  flags = 0x10;
  ASSERT_EQ(RegSetValueExW(k.get(), TEXT("TRACEFLAGS"), 0, REG_DWORD, reinterpret_cast<BYTE *>(&flags), 4),
            ERROR_SUCCESS);

  scoped_key other;
  // U+00C4 and U+00E4 are the capital and small form of one letter, so this open succeeds only if
  // case is folded beyond ASCII.
  ASSERT_EQ(RegOpenKeyExW(key(), TEXT("QUILLMERE\u00E4"), 0, KEY_READ, other.put()), ERROR_SUCCESS);
  DWORD read = 0, size = 4;
  ASSERT_EQ(RegQueryValueExW(other.get(), TEXT("traceflags"), nullptr, nullptr, reinterpret_cast<BYTE *>(&read), &size),
            ERROR_SUCCESS);
  // 0x10 comes from the second write; 0x30 here would mean that TRACEFLAGS had not replaced the
  // data of TraceFlags.
  EXPECT_EQ(read, 0x10u);

  WCHAR name[32];
  DWORD name_size = 32;
  ASSERT_EQ(RegEnumKeyExW(key(), 0, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(wstring(name), TEXT("Quillmere\u00C4"));
  // The call above overwrote the size with the name's length, 10 without the terminator.
  // "TraceFlags" needs 11, so passing that 10 on would give ERROR_MORE_DATA.
  name_size = 32;
  ASSERT_EQ(RegEnumValueW(other.get(), 0, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(wstring(name), TEXT("TraceFlags"));
}

// RegDeleteKeyW takes one key without subkeys, RegDeleteTreeW a key with all below it. The steps
// build on each other: the first part leaves Top\Mid behind, the second deletes it, and the last
// empties the test's own key.
TEST_F(Keys, DeleteRefusesKeysWithSubkeysAndTreeTakesAll) {
  scoped_key k;
  ASSERT_EQ(RegCreateKeyExW(key(), TEXT("Top\\Mid\\Leaf"), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(key(), TEXT("Top")), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(key(), TEXT("Nope")), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(key(), nullptr), ERROR_INVALID_PARAMETER);
  // An empty string, unlike null, is accepted as a path and names the key behind the handle, here
  // the root of the user's hive, which may not be deleted.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, TEXT("")), ERROR_ACCESS_DENIED);
  // Removes Leaf alone, under another case. Top and Mid stay, and k still refers to the deleted
  // Leaf for the checks that follow.
  EXPECT_EQ(RegDeleteKeyW(key(), TEXT("top\\mid\\leaf")), ERROR_SUCCESS);

  // An open handle to a deleted key answers ERROR_KEY_DELETED.
  DWORD one = 1;
  EXPECT_EQ(RegSetValueExW(k.get(), TEXT("V"), 0, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4), ERROR_KEY_DELETED);
  EXPECT_EQ(RegQueryInfoKeyW(k.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_KEY_DELETED);

  // Only Leaf is new this time. k gets a handle to it in place of the one to the deleted key.
  ASSERT_EQ(RegCreateKeyExW(key(), TEXT("Top\\Mid\\Leaf"), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
            ERROR_SUCCESS);
  // Gives the tree a value as well, so the delete has more than bare keys to remove.
  ASSERT_EQ(RegSetValueExW(k.get(), TEXT("V"), 0, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(key(), TEXT("Top")), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExW(key(), TEXT("Top"), 0, KEY_READ, k.put()), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTreeW(key(), TEXT("Top")), ERROR_FILE_NOT_FOUND);

  // Without a subkey the tree empties the key itself and keeps it.
  ASSERT_EQ(RegCreateKeyExW(key(), TEXT("X\\Y"), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key(), TEXT("V"), 0, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(key(), nullptr), ERROR_SUCCESS);
  // Both start at 1 so that counts the call failed to write cannot pass for zero.
  DWORD subkeys = 1, values = 1;
  ASSERT_EQ(RegQueryInfoKeyW(key(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // The counts are unsigned, so a sum of 0 means that the subkey X and the value V are both gone.
  // That the query succeeded at all shows the key itself was kept.
  EXPECT_EQ(subkeys + values, 0u);
}

// Deletes under another case, then asks twice: a second delete and a query must both miss the
// value.
TEST_F(Keys, DeleteValue) {
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExW(key(), TEXT("V"), 0, REG_DWORD, reinterpret_cast<BYTE *>(&one), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key(), TEXT("v")), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key(), TEXT("V")), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(key(), TEXT("V"), nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
}

TEST_F(Keys, EnumerationIsSortedAndCounted) {
  // Made out of order and in mixed case, so neither creation order nor plain character order gives
  // the expected list.
  for (const WCHAR *name : {TEXT("beta"), TEXT("Alpha"), TEXT("gamma"), TEXT("Delta12")}) {
    scoped_key k;
    ASSERT_EQ(RegCreateKeyExW(key(), name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr), ERROR_SUCCESS);
  }
  // The two values differ in data size, 10 and 3 bytes, and in name length, 11 and 1, so each
  // maximum checked below has one clear source.
  const BYTE data[10] = {};
  ASSERT_EQ(RegSetValueExW(key(), TEXT("LongestName"), 0, REG_BINARY, data, 10), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key(), TEXT("S"), 0, REG_BINARY, data, 3), ERROR_SUCCESS);

  std::vector<wstring> names;
  WCHAR name[32];
  DWORD size;
  // Walks the indexes until ERROR_NO_MORE_ITEMS. Any other failure ends the test, so an error
  // cannot keep the loop going. The size is set anew each round because the call replaces it with
  // the length of the name.
  for (DWORD i = 0;; ++i) {
    size = 32;
    LSTATUS status = RegEnumKeyExW(key(), i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    names.push_back(name);
  }
  // Order ignores case: by character code "Delta12" would come before "beta", since capitals sort
  // before small letters.
  EXPECT_EQ(names, (std::vector<wstring>{TEXT("Alpha"), TEXT("beta"), TEXT("Delta12"), TEXT("gamma")}));
  size = 5;  // "Alpha" needs 6 with its terminator
  EXPECT_EQ(RegEnumKeyExW(key(), 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  // Room for the terminator only. The shorter of the two value names, "S", already needs 2, so the
  // result does not depend on which value comes first.
  size = 1;
  EXPECT_EQ(RegEnumValueW(key(), 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  DWORD subkeys, max_subkey, values, max_value_name, max_data;
  ASSERT_EQ(RegQueryInfoKeyW(key(), nullptr, nullptr, nullptr, &subkeys, &max_subkey, nullptr, &values,
                             &max_value_name, &max_data, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 4u);
  // "Delta12" is the longest subkey name; its 7 characters are counted without the terminator, as
  // are the 11 of "LongestName" below.
  EXPECT_EQ(max_subkey, 7u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(max_value_name, 11u);
  // Counted in bytes, not characters: the 10 bytes of LongestName against the 3 of S.
  EXPECT_EQ(max_data, 10u);
}

// One row: a handle is opened with exactly the rights in granted, operation runs on that handle,
// and its status must equal expected.
struct access_case {
  const char *label;
  REGSAM granted;
  std::function<LSTATUS(HKEY)> operation;
  LSTATUS expected;
  // Null by default, so rows that leave it out also run under Wine.
  const char *wine_differs = nullptr;  // why Wine answers otherwise
};

// GoogleTest finds this overload by the argument's type and prints the label in place of the raw
// bytes of the struct.
void PrintTo(const access_case &c, std::ostream *os) { *os << c.label; }

std::vector<access_case> access_cases() {
  // Static because the lambdas outlive this function: they can use it without a capture, and its
  // address stays valid when the test calls them.
  static const DWORD one = 1;
  auto set = [](HKEY k) { return RegSetValueExW(k, TEXT("V"), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), 4); };
  // Reads the value "Seen", which the test creates first; otherwise an allowed query would answer
  // ERROR_FILE_NOT_FOUND.
  auto query = [](HKEY k) { return RegQueryValueExW(k, TEXT("Seen"), nullptr, nullptr, nullptr, nullptr); };
  // Needs at least one subkey: on an empty key an allowed call would answer ERROR_NO_MORE_ITEMS,
  // not ERROR_SUCCESS.
  auto enum_keys = [](HKEY k) {
    WCHAR name[32];
    DWORD size = 32;
    return RegEnumKeyExW(k, 0, name, &size, nullptr, nullptr, nullptr, nullptr);
  };
  auto remove = [](HKEY k) { return RegDeleteValueW(k, TEXT("Seen")); };
  auto info = [](HKEY k) {
    DWORD n;
    return RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr);
  };
  // Uses the asynchronous form, so where the right is granted the call returns at once and does
  // not wait for a change.
  auto notify = [](HKEY k) {
    scoped_event event;
    return RegNotifyChangeKeyValue(k, FALSE, REG_NOTIFY_CHANGE_LAST_SET, event.get(), TRUE);
  };
  // Set, query, delete, enumerate and notify each have a denied and an allowed row, so a check
  // that refuses or admits everything fails. GENERIC_READ stands for the rights of KEY_READ: it
  // covers querying but not setting.
  return {
      {"query_only_cannot_set", KEY_QUERY_VALUE, set, ERROR_ACCESS_DENIED},
      {"query_only_can_query", KEY_QUERY_VALUE, query, ERROR_SUCCESS},
      {"set_only_cannot_query", KEY_SET_VALUE, query, ERROR_ACCESS_DENIED},
      {"set_only_can_set", KEY_SET_VALUE, set, ERROR_SUCCESS},
      {"set_only_can_delete_value", KEY_SET_VALUE, remove, ERROR_SUCCESS},
      {"query_only_cannot_delete_value", KEY_QUERY_VALUE, remove, ERROR_ACCESS_DENIED},
      {"query_only_cannot_enumerate", KEY_QUERY_VALUE, enum_keys, ERROR_ACCESS_DENIED},
      {"read_can_enumerate", KEY_READ, enum_keys, ERROR_SUCCESS},
      {"set_only_cannot_query_info", KEY_SET_VALUE, info, ERROR_ACCESS_DENIED,
       "Wine does not check KEY_QUERY_VALUE for RegQueryInfoKeyW"},
      {"query_only_cannot_notify", KEY_QUERY_VALUE, notify, ERROR_ACCESS_DENIED},
      {"notify_can_notify", KEY_NOTIFY, notify, ERROR_SUCCESS},
      {"generic_read_can_query", GENERIC_READ, query, ERROR_SUCCESS},
      {"generic_read_cannot_set", GENERIC_READ, set, ERROR_ACCESS_DENIED},
      {"maximum_allowed_can_set", MAXIMUM_ALLOWED, set, ERROR_SUCCESS},
  };
}

class AccessRights : public RegistryTest, public ::testing::WithParamInterface<access_case> {};

// Prepares the key through the fixture's handle, then runs the operation through a second, limited
// handle to the same key. A denial can then come only from the rights of that handle, since what
// the operation needs is there.
TEST_P(AccessRights, AreCheckedForTheHandle) {
  if (GetParam().wine_differs && running_under_wine()) GTEST_SKIP() << GetParam().wine_differs;
  const DWORD one = 1;
  scoped_key child;
  ASSERT_EQ(RegCreateKeyExW(key(), TEXT("Child"), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, child.put(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key(), TEXT("Seen"), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), 4), ERROR_SUCCESS);
  scoped_key limited;
  // Opens by full path from the root, so the handle gets its rights from the mask and owes nothing
  // to key().
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path().c_str(), 0, GetParam().granted, limited.put()), ERROR_SUCCESS);
  EXPECT_EQ(GetParam().operation(limited.get()), GetParam().expected);
}

// The labels become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, AccessRights, ::testing::ValuesIn(access_cases()),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(Keys, CreatingUnderAReadOnlyHandleIsDenied) {
  if (running_under_wine()) GTEST_SKIP() << "Wine does not check KEY_CREATE_SUB_KEY on the parent handle";
  scoped_key read_only, k;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path().c_str(), 0, KEY_READ, read_only.put()), ERROR_SUCCESS);
  // The parent handle decides. KEY_READ does not include KEY_CREATE_SUB_KEY, and asking for
  // KEY_ALL_ACCESS on the new key does not make up for that.
  EXPECT_EQ(RegCreateKeyExW(read_only.get(), TEXT("New"), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
            ERROR_ACCESS_DENIED);
}

// Writes through HKEY_CLASSES_ROOT and reads through HKEY_LOCAL_MACHINE, then deletes through the
// first and looks through the second. It works outside the fixture's key and so removes its own.
TEST(ClassesRoot, IsTheClassesKeyOfTheMachine) {
  const WCHAR clsid_path[] = TEXT("CLSID\\{6B2A1C7E-3F10-4B8E-9D55-0A1B2C3D4E5F}\\InprocServer32");
  const WCHAR machine_path[] =
      TEXT("Software\\Classes\\CLSID\\{6B2A1C7E-3F10-4B8E-9D55-0A1B2C3D4E5F}\\InprocServer32");
  const WCHAR dll[] = TEXT("qmsig.dll");
  const WCHAR model[] = TEXT("Apartment");
  {
    // The inner scope closes this handle before the key is read back and deleted.
    scoped_key server;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, clsid_path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, server.put(),
                              nullptr),
              ERROR_SUCCESS);
    // A null name sets the default value. sizeof counts bytes with the terminator, as REG_SZ data
    // should be: 10 characters, 20 bytes.
    ASSERT_EQ(RegSetValueExW(server.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(dll), sizeof dll),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(server.get(), TEXT("ThreadingModel"), 0, REG_SZ, reinterpret_cast<const BYTE *>(model),
                             sizeof model),
              ERROR_SUCCESS);
  }
  WCHAR buf[32];
  DWORD size = sizeof buf;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, machine_path, TEXT("ThreadingModel"), RRF_RT_REG_SZ, nullptr, buf, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(wstring(buf), model);
  // The last read left the 20 bytes of "Apartment" here, so the full 64 are offered again.
  size = sizeof buf;
  EXPECT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, clsid_path, nullptr, RRF_RT_REG_SZ, nullptr, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(wstring(buf), dll);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, TEXT("CLSID\\{6B2A1C7E-3F10-4B8E-9D55-0A1B2C3D4E5F}")), ERROR_SUCCESS);
  scoped_key gone;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, machine_path, 0, KEY_READ, gone.put()), ERROR_FILE_NOT_FOUND);
}

using BadHandles = RegistryTest;

// Runs each call on a null handle and on one that was valid until closed. The other arguments are
// in order, so the handle is the only thing to object to.
TEST_F(BadHandles, AreInvalidHandleForEveryCall) {
  HKEY closed = nullptr;
  // Opens a handle of its own to close, because the fixture's is still needed.
  ASSERT_EQ(RegOpenKeyExW(key(), nullptr, 0, KEY_ALL_ACCESS, &closed), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  const DWORD one = 1;
  std::vector<std::function<LSTATUS(HKEY)>> calls = {
      [](HKEY k) { HKEY r; return RegOpenKeyExW(k, TEXT("x"), 0, KEY_READ, &r); },
      [](HKEY k) { HKEY r; return RegCreateKeyExW(k, TEXT("x"), 0, nullptr, 0, KEY_READ, nullptr, &r, nullptr); },
      [](HKEY k) { return RegQueryValueExW(k, TEXT("x"), nullptr, nullptr, nullptr, nullptr); },
      [&](HKEY k) { return RegSetValueExW(k, TEXT("x"), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), 4); },
      [](HKEY k) { return RegDeleteValueW(k, TEXT("x")); },
      [](HKEY k) { return RegDeleteKeyW(k, TEXT("x")); },
      [](HKEY k) { WCHAR n[8]; DWORD s = 8; return RegEnumKeyExW(k, 0, n, &s, nullptr, nullptr, nullptr, nullptr); },
      [](HKEY k) { WCHAR n[8]; DWORD s = 8; return RegEnumValueW(k, 0, n, &s, nullptr, nullptr, nullptr, nullptr); },
      [](HKEY k) {
        DWORD n;
        return RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr);
      },
      [](HKEY k) { scoped_event e; return RegNotifyChangeKeyValue(k, FALSE, REG_NOTIFY_CHANGE_NAME, e.get(), TRUE); },
      [](HKEY k) { return RegCloseKey(k); },
  };
  // The cast gives both items the type HKEY, without which the list's type could not be deduced.
  for (HKEY bad : {HKEY(nullptr), closed}) {
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](bad), ERROR_INVALID_HANDLE) << "call " << i;
  }
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);  // predefined keys cannot be closed, and need not be
}

TEST_F(BadHandles, NullResultPointersAreInvalidParameters) {
  // No key "x" exists, so this status and not ERROR_FILE_NOT_FOUND shows that the pointer is
  // checked before the lookup.
  EXPECT_EQ(RegOpenKeyExW(key(), TEXT("x"), 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
  WCHAR name[8];
  EXPECT_EQ(RegEnumValueW(key(), 0, name, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

}  // namespace
