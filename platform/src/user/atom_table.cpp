/*
 * Gives names process-wide numbers from one map guarded by a mutex, keyed by the folded name so
 * that lookups ignore case. Numbers are handed out in rising order and entries are never removed,
 * so an atom keeps its meaning for as long as the process runs.
 */
#include "user/atom_table.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "user/case_fold.h"

namespace qm::user {

namespace {
struct atom_table {
  std::mutex lock;
  std::unordered_map<std::u16string, ATOM> by_name;
  std::size_t count = 0;
};
atom_table &table() {
  // Never deleted, so the table can still be used while static objects are being destroyed at
  // exit.
  static auto *t = new atom_table;
  return *t;
}
}  // namespace

ATOM add_atom(const char16_t *name) {
  if (name && !*name) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  if (!name || std::char_traits<char16_t>::length(name) > max_atom_name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  atom_table &t = table();
  std::u16string key = folded(name);
  std::lock_guard guard(t.lock);
  if (auto it = t.by_name.find(key); it != t.by_name.end()) return it->second;
  // There is room for 0x4000 (16,384) atoms; one more would wrap the 16-bit ATOM to 0, the failure
  // value.
  if (t.count >= 0x10000 - first_string_atom) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  ATOM atom = static_cast<ATOM>(first_string_atom + t.count++);
  t.by_name.emplace(std::move(key), atom);
  return atom;
}

ATOM find_atom(const char16_t *name) {
  if (!name || !*name) return 0;
  atom_table &t = table();
  std::u16string key = folded(name);
  std::lock_guard guard(t.lock);
  auto it = t.by_name.find(key);
  return it == t.by_name.end() ? 0 : it->second;
}

}  // namespace qm::user

QM_API UINT WINAPI RegisterWindowMessageW(LPCWSTR lpString) {
  qm::api_entry();
  return qm::win32_guard<UINT>(0, [&]() -> UINT {
    return qm::user::add_atom(lpString);
  });
}
