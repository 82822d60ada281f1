/*
 * Carries out a parsed request against the registry and reports the outcome on the terminal. Each
 * operation opens, creates or deletes its key through the root and subkey in the request, and
 * failed registry calls end in an error message and exit code 1. Queries gather values and subkeys
 * into vectors before printing them, and deleting all values uses the same listing. Overwriting a
 * value or deleting anything asks for confirmation unless force is set, and a refusal also gives
 * exit code 1.
 */
#include "operations.h"

#include <vector>

#include "console.h"
#include "value_text.h"

namespace qmreg {

namespace {

constexpr const char16_t *done_message = u"The operation completed successfully.";

int fail(LSTATUS status) {
  print_error(error_text(status));
  return 1;
}

// The default value has an empty name in the registry; only the output calls it (Default).
std::u16string shown_name(const std::u16string &name) { return name.empty() ? u"(Default)" : name; }

struct value_entry {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// Asks for the size first, then for the data. Type and size are taken again from the second call,
// so they describe the bytes actually returned.
LSTATUS read_value(HKEY key, const std::u16string &name, value_entry &out) {
  DWORD size = 0;
  LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &out.type, nullptr, &size);
  // Another writer may grow the value between the two calls.
  while (status == ERROR_SUCCESS) {
    out.data.resize(size);
    status = RegQueryValueExW(key, name.c_str(), nullptr, &out.type, out.data.data(), &size);
    if (status != ERROR_MORE_DATA) break;
    // The failed call has stored the larger size needed, so resetting the status lets the loop
    // resize and try again.
    status = ERROR_SUCCESS;
  }
  out.name = name;
  if (status == ERROR_SUCCESS) out.data.resize(size);
  return status;
}

LSTATUS list_values(HKEY key, std::vector<value_entry> &out) {
  DWORD count = 0, max_name = 0, max_data = 0;
  LSTATUS status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &max_name,
                                    &max_data, nullptr, nullptr);
  if (status != ERROR_SUCCESS) return status;
  for (DWORD i = 0;; ++i) {
    // The reported longest name does not count the terminating null, hence one unit more. The
    // buffers are made anew for each value because their sizes may have grown.
    std::u16string name(max_name + 1, u'\0');
    value_entry v;
    v.data.resize(max_data);
    DWORD name_size = DWORD(name.size()), data_size = DWORD(v.data.size());
    status = RegEnumValueW(key, i, name.data(), &name_size, nullptr, &v.type, v.data.data(), &data_size);
    if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (status == ERROR_MORE_DATA) {  // changed meanwhile: read it by name
      name.resize(name_size);
      max_name = std::max<DWORD>(max_name * 2, 256);
      max_data = std::max<DWORD>(max_data, data_size);
      // Cancels the loop's increment so the same index is read again with larger buffers. At index
      // 0 the unsigned value wraps around and the increment brings it back to 0.
      --i;
      continue;
    }
    if (status != ERROR_SUCCESS) return status;
    // On success the returned length excludes the terminator, so this drops the unused rest of the
    // buffer.
    v.name = name.substr(0, name_size);
    v.data.resize(data_size);
    out.push_back(std::move(v));
  }
}

LSTATUS list_subkeys(HKEY key, std::vector<std::u16string> &out) {
  for (DWORD i = 0;; ++i) {
    // A key name has at most 255 characters, so 256 units hold it with its null and no retry is
    // needed.
    char16_t name[256];
    DWORD size = 256;
    LSTATUS status = RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return status;
    out.emplace_back(name, size);
  }
}

void print_value(const value_entry &v) {
  print(u"    " + shown_name(v.name) + u"    " + type_name(v.type) + u"    " + display_data(v.type, v.data));
}

// Prints one key's block; with recursive, the blocks of all below it.
LSTATUS query_key(HKEY key, const std::u16string &display, bool recursive, size_t &matches) {
  // Both lists are complete before the first line is printed, so a failed listing leaves no
  // partial block for this key.
  std::vector<value_entry> values;
  std::vector<std::u16string> subkeys;
  LSTATUS status = list_values(key, values);
  if (status == ERROR_SUCCESS) status = list_subkeys(key, subkeys);
  if (status != ERROR_SUCCESS) return status;
  print(display);
  for (const auto &v : values) print_value(v);
  // Values count here and subkeys when they are opened below, but the starting key does not. A key
  // with 2 values and one subkey holding 3 values gives 2 + 1 + 3 = 6.
  matches += values.size();
  print(u"");
  for (const auto &sub : subkeys) {
    std::u16string sub_display = display + u"\\" + sub;
    if (!recursive) {
      print(sub_display);
      continue;
    }
    unique_hkey child;
    if (RegOpenKeyExW(key, sub.c_str(), 0, KEY_READ, child.put()) != ERROR_SUCCESS) continue;  // gone meanwhile
    ++matches;
    // The child handle stays open during the recursion, so one handle is held for each level of
    // depth.
    if ((status = query_key(child.get(), sub_display, true, matches)) != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

}  // namespace

int run_add(const request &r) {
  DWORD type = r.type.value_or(REG_SZ);
  std::vector<BYTE> data;
  // Encoding comes before the key is created, so data the type cannot take leaves the registry
  // untouched.
  if (!encode_data(type, r.data.value_or(u""), r.separator, data)) {
    print_error(u"Invalid data for " + type_name(type) + u".");
    return 1;
  }
  unique_hkey key;
  LSTATUS status = RegCreateKeyExW(r.key.root, r.key.subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr, key.put(), nullptr);
  if (status != ERROR_SUCCESS) return fail(status);
  // Without /v or /ve only the key is made, unless data or a type is given.
  bool sets_value = r.value || r.type || r.data;
  if (sets_value) {
    // When only a type or data is given, the empty name makes this write the default value.
    std::u16string name = r.value.value_or(u"");
    // Null buffers make this a pure test of existence; the question is asked only if the value is
    // there.
    if (!r.force && RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        !confirm(u"Value " + shown_name(name) + u" exists, overwrite")) {
      print(u"The operation was canceled by the user.");
      return 1;
    }
    status = RegSetValueExW(key.get(), name.c_str(), 0, type, data.data(), DWORD(data.size()));
    if (status != ERROR_SUCCESS) return fail(status);
  }
  print(done_message);
  return 0;
}

int run_query(const request &r) {
  unique_hkey key;
  LSTATUS status = RegOpenKeyExW(r.key.root, r.key.subkey.c_str(), 0, KEY_READ, key.put());
  if (status != ERROR_SUCCESS) return fail(status);
  print(u"");
  if (r.value) {
    value_entry v;
    // The value is read before the key's name is printed, so a missing value yields the error
    // without a heading.
    if ((status = read_value(key.get(), *r.value, v)) != ERROR_SUCCESS) return fail(status);
    print(r.key.display_name);
    print_value(v);
    print(u"");
    return 0;
  }
  size_t matches = 0;
  if ((status = query_key(key.get(), r.key.display_name, r.recursive, matches)) != ERROR_SUCCESS) return fail(status);
  if (r.recursive) {
    std::string count = std::to_string(matches);
    print(u"End of search: " + widen(count.c_str()) + u" match(es) found.");
  }
  return 0;
}

int run_delete(const request &r) {
  if (!r.value && !r.all_values) {
    // An empty subkey means a bare root such as HKLM, which is refused even with force.
    if (r.key.subkey.empty()) {
      print_error(u"Invalid key name.");
      return 1;
    }
    if (!r.force && !confirm(u"Permanently delete the registry key " + r.key.display_name + u" ")) {
      print(u"The operation was canceled by the user.");
      return 1;
    }
    LSTATUS status = RegDeleteTreeW(r.key.root, r.key.subkey.c_str());
    if (status != ERROR_SUCCESS) return fail(status);
    print(done_message);
    return 0;
  }
  unique_hkey key;
  // Opening comes before the question, so a key that does not exist fails without asking the user
  // anything.
  LSTATUS status = RegOpenKeyExW(r.key.root, r.key.subkey.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.put());
  if (status != ERROR_SUCCESS) return fail(status);
  std::u16string question = r.all_values ? u"Delete all values under the registry key " + r.key.display_name
                                         : u"Delete the registry value " + shown_name(*r.value);
  if (!r.force && !confirm(question + u" ")) {
    print(u"The operation was canceled by the user.");
    return 1;
  }
  if (r.all_values) {
    std::vector<value_entry> values;
    if ((status = list_values(key.get(), values)) != ERROR_SUCCESS) return fail(status);
    // Deleting shifts the indexes that enumeration relies on, so the names were all collected
    // first. A value that has vanished since then is already in the wanted state and is not an
    // error.
    for (const auto &v : values)
      if ((status = RegDeleteValueW(key.get(), v.name.c_str())) != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
        return fail(status);
  } else if ((status = RegDeleteValueW(key.get(), r.value->c_str())) != ERROR_SUCCESS) {
    return fail(status);
  }
  print(done_message);
  return 0;
}

}  // namespace qmreg
