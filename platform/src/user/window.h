// Windows and window classes. Only message-only windows exist: no desktop,
// no painting, no input. One user lock guards the class registry, the
// window table and every window's fields; window procedures always run
// without it. Lock order: user lock, then engine lock.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

namespace qm::user {

std::mutex &user_lock();

struct window_class {
  ATOM atom = 0;
  std::u16string name;  // as registered
  UINT style = 0;
  WNDPROC proc = nullptr;
  int class_extra = 0;
  int window_extra = 0;
  HINSTANCE instance = nullptr;
  unsigned windows = 0;  // live windows of the class
};

struct window {
  HWND hwnd = nullptr;
  DWORD owner = 0;  // thread id
  std::shared_ptr<window_class> cls;
  WNDPROC proc = nullptr;
  LONG_PTR user_data = 0;
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;  // null for top-level and message-only windows
  LONG_PTR id = 0;
  LONG style = 0;
  DWORD ex_style = 0;
  std::vector<unsigned char> extra;
  std::u16string text;
  bool destroying = false;
};

// User lock held for both.
std::shared_ptr<window_class> find_class(LPCWSTR name_or_atom, HINSTANCE instance);
std::shared_ptr<window> find_window_locked(HWND hwnd);

std::shared_ptr<window> find_window(HWND hwnd);
// The window and its descendants, for a message filter; empty if hwnd is not
// a window of the calling thread.
std::vector<HWND> window_and_descendants(HWND hwnd);

// Runs hwnd's procedure on the calling thread; 0 (ERROR_INVALID_WINDOW_HANDLE)
// if hwnd is not a live window of this thread.
LRESULT call_window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// At thread end: the thread's windows go, without their procedures running.
void destroy_thread_windows(DWORD thread_id);

}  // namespace qm::user
