// Window classes. Class names are one case-insensitive namespace for the
// process: a name registered by one module is found by every module, and
// the instance handle is recorded but not matched.
#include <algorithm>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "user/atom_table.h"
#include "user/case_fold.h"
#include "user/window.h"

namespace qm::user {

namespace {
// Allocated once and never freed, so the registry outlives static destructors at process exit. It
// takes no lock itself: callers hold the user lock for as long as they use the reference.
std::vector<std::shared_ptr<window_class>> &classes() {
  static auto *c = new std::vector<std::shared_ptr<window_class>>;
  return *c;
}

// Takes the user lock itself, so a caller must not hold it already: std::mutex is not recursive.
ATOM register_class(const WNDCLASSEXW &wc) {
  // A null procedure is accepted, as on Windows; its windows answer 0 to everything.
  if (!wc.lpszClassName || IS_INTRESOURCE(wc.lpszClassName) || wc.cbClsExtra < 0 || wc.cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The lookup and the push_back below share one hold of the lock; otherwise two threads could
  // both find the name free and register it twice.
  std::lock_guard guard(user_lock());
  if (find_class(wc.lpszClassName, wc.hInstance)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  ATOM atom = add_atom(wc.lpszClassName);
  if (!atom) return 0;
  auto c = std::make_shared<window_class>();
  c->atom = atom;
  c->name = wc.lpszClassName;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->class_extra = wc.cbClsExtra;
  c->window_extra = wc.cbWndExtra;
  c->instance = wc.hInstance;
  classes().push_back(std::move(c));
  return atom;
}
}  // namespace

std::mutex &user_lock() {
  static auto *m = new std::mutex;
  return *m;
}

// A value that fits in 16 bits is an atom, not a pointer: 0xC001 is compared as a number and never
// read as a string. An atom or name that matches nothing gives null, and the caller sets the last
// error.
std::shared_ptr<window_class> find_class(LPCWSTR name_or_atom, HINSTANCE) {
  if (!name_or_atom) return nullptr;
  if (IS_INTRESOURCE(name_or_atom)) {
    auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name_or_atom));
    for (auto &c : classes())
      if (c->atom == atom) return c;
    return nullptr;
  }
  // Both sides are folded for the comparison, so "Ping" finds "PING" while the record keeps the
  // spelling it was registered with.
  std::u16string key = folded(name_or_atom);
  for (auto &c : classes())
    if (folded(c->name.c_str()) == key) return c;
  return nullptr;
}

}  // namespace qm::user

using namespace qm::user;

QM_API ATOM WINAPI RegisterClassExW(const WNDCLASSEXW *lpWndClass) {
  qm::api_entry();
  return qm::win32_guard<ATOM>(0, [&]() -> ATOM {
    if (!lpWndClass) {
      SetLastError(ERROR_NOACCESS);
      return 0;
    }
    if (lpWndClass->cbSize != sizeof(WNDCLASSEXW)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    return register_class(*lpWndClass);
  });
}

QM_API ATOM WINAPI RegisterClassW(const WNDCLASSW *lpWndClass) {
  qm::api_entry();
  return qm::win32_guard<ATOM>(0, [&]() -> ATOM {
    if (!lpWndClass) {
      SetLastError(ERROR_NOACCESS);
      return 0;
    }
    // Zeroed first, so hIconSm, which WNDCLASSW does not have, stays null.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = lpWndClass->style;
    wc.lpfnWndProc = lpWndClass->lpfnWndProc;
    wc.cbClsExtra = lpWndClass->cbClsExtra;
    wc.cbWndExtra = lpWndClass->cbWndExtra;
    wc.hInstance = lpWndClass->hInstance;
    wc.hIcon = lpWndClass->hIcon;
    wc.hCursor = lpWndClass->hCursor;
    wc.hbrBackground = lpWndClass->hbrBackground;
    wc.lpszMenuName = lpWndClass->lpszMenuName;
    wc.lpszClassName = lpWndClass->lpszClassName;
    return register_class(wc);
  });
}

QM_API BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
  qm::api_entry();
  return qm::win32_guard<BOOL>(FALSE, [&]() -> BOOL {
    std::lock_guard guard(user_lock());
    auto c = find_class(lpClassName, hInstance);
    if (!c) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return FALSE;
    }
    if (c->windows > 0) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
    // Only the registry's reference goes here; c is a copy of its own, so erasing the element
    // cannot disturb the value being compared.
    std::erase(classes(), c);
    return TRUE;
  });
}
