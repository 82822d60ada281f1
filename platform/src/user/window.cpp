// The window table, window creation and destruction, and window data.
//
// A window handle packs a slot index and that slot's generation like
// Windows' user handles: (generation << 16) | ((index + 1) << 1), with the
// generation never 0, so a handle is never 0, never HWND_BROADCAST and never
// one of the negative special handles, and a destroyed window's handle is
// not soon given to a new window.
#include "user/window.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "kernel/thread.h"
#include "user/message_queue.h"

namespace qm::user {

namespace {
// The low 16 bits of a handle hold (index + 1) << 1, so the last index, 0x7FFE, gives 0xFFFE, the
// largest value that fits.
constexpr std::uint32_t max_windows = 0x7FFF;
// A freed slot is reused only while more than this many are free. As the oldest goes first, a slot
// normally rests through many other destructions before it gets a new window.
constexpr std::size_t reuse_after = 64;

// The generation belongs to the slot and outlives the window: it tells the slot's present window
// from earlier ones. An empty win marks a free slot.
struct slot {
  std::shared_ptr<window> win;
  std::uint16_t generation = 1;
};

// Guarded by the user lock. slots never shrinks, so an index from an old handle still names the
// same slot; free_slots is a queue, oldest first.
struct window_table {
  std::vector<slot> slots;
  std::deque<std::uint32_t> free_slots;
};
window_table &table() {
  static auto *t = new window_table;
  return *t;
}

// Index 0 with generation 1 gives 0x10002; index 4 with generation 3 gives 0x3000A.
HWND encode(std::uint32_t index, std::uint16_t generation) {
  return reinterpret_cast<HWND>((static_cast<std::uintptr_t>(generation) << 16) |
                                (static_cast<std::uintptr_t>(index + 1) << 1));
}

bool decode(HWND hwnd, std::uint32_t &index, std::uint16_t &generation) {
  auto v = reinterpret_cast<std::uintptr_t>(hwnd);
  // The special negative handles exceed this limit, and HWND_BROADCAST (0xFFFF) is odd, so neither
  // reaches the table. Passing here proves only the form of a handle; whether the slot exists and
  // has this generation is for the caller to check.
  if (v > 0x7FFFFFFFu || (v & 1)) return false;
  generation = static_cast<std::uint16_t>(v >> 16);
  std::uint32_t packed = static_cast<std::uint32_t>((v & 0xFFFF) >> 1);
  if (generation == 0 || packed == 0) return false;
  index = packed - 1;
  return true;
}

// User lock held. Null with ERROR_NOT_ENOUGH_MEMORY when the table is full.
HWND insert_window(std::shared_ptr<window> w) {
  window_table &t = table();
  std::uint32_t index;
  // Once the table has reached its full size, the resting time is given up and any free slot is
  // taken, since refusing the window would be worse.
  if (t.free_slots.size() > reuse_after || (t.slots.size() >= max_windows && !t.free_slots.empty())) {
    index = t.free_slots.front();
    t.free_slots.pop_front();
  } else if (t.slots.size() < max_windows) {
    index = static_cast<std::uint32_t>(t.slots.size());
    t.slots.emplace_back();
  } else {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  slot &s = t.slots[index];
  // The handle must be set before w is moved into the slot; from then on find_window_locked can
  // return the window.
  w->hwnd = encode(index, s.generation);
  s.win = std::move(w);
  return s.win->hwnd;
}

// User lock held: the window leaves the table and its posted messages go.
void remove_window_locked(const std::shared_ptr<window> &w) {
  std::uint32_t index;
  std::uint16_t generation;
  if (!decode(w->hwnd, index, generation)) return;
  window_table &t = table();
  slot &s = t.slots[index];
  // A window already removed is no longer in its slot, so a second call does nothing and the class
  // count drops only once per window.
  if (s.win != w) return;
  s.win.reset();
  // Advancing the generation now, not at reuse, makes old handles fail at once. It goes from
  // 0x7FFF back to 1, as 0 is never valid and a larger value would not pass decode.
  s.generation = static_cast<std::uint16_t>(s.generation == 0x7FFF ? 1 : s.generation + 1);
  t.free_slots.push_back(index);
  --w->cls->windows;
  // Children still in the table stay alive without a parent. This matters in
  // destroy_thread_windows, where a child may belong to another thread.
  for (auto &other : t.slots)
    if (other.win && other.win->parent == w->hwnd) other.win->parent = nullptr;
  // The engine lock is taken inside the user lock, as SetTimer and KillTimer do. Taking them the
  // other way round elsewhere could deadlock.
  kernel::engine_lock lock;
  if (message_queue *q = queue_of_thread(w->owner, lock)) q->drop_window_messages(w->hwnd);
}

void remove_window(const std::shared_ptr<window> &w) {
  std::lock_guard guard(user_lock());
  remove_window_locked(w);
}

// Returns direct children only, as a snapshot that owns them: window procedures run by the caller
// may create or destroy windows while it walks the list.
std::vector<std::shared_ptr<window>> children_of(HWND parent) {
  std::vector<std::shared_ptr<window>> out;
  std::lock_guard guard(user_lock());
  for (auto &s : table().slots)
    if (s.win && s.win->parent == parent) out.push_back(s.win);
  return out;
}

// The procedure is read under the lock but called without it, because it may call back into
// functions that take the user lock. A procedure replaced meanwhile takes effect from the next
// message. The owner is not checked here; call_window_procedure does that.
LRESULT call(const std::shared_ptr<window> &w, UINT message, WPARAM wparam, LPARAM lparam) {
  WNDPROC proc;
  {
    std::lock_guard guard(user_lock());
    proc = w->proc;
  }
  return proc ? proc(w->hwnd, message, wparam, lparam) : 0;
}

// WM_DESTROY to the window, then its children are destroyed, then WM_NCDESTROY.
void destroy_tree(const std::shared_ptr<window> &w) {
  {
    std::lock_guard guard(user_lock());
    // A procedure that calls DestroyWindow again while handling WM_DESTROY ends here, so the
    // messages are not sent twice.
    if (w->destroying) return;
    w->destroying = true;
  }
  call(w, WM_DESTROY, 0, 0);
  // The children are listed after WM_DESTROY, so those its handler created or destroyed are
  // accounted for.
  for (auto &child : children_of(w->hwnd)) destroy_tree(child);
  call(w, WM_NCDESTROY, 0, 0);
  // Removed last, so the handle still works for the procedure during both messages.
  remove_window(w);
}

// Compares the object as well as finding the handle, since a procedure may have destroyed the
// window in the meantime.
bool alive(const std::shared_ptr<window> &w) { return find_window(w->hwnd) == w; }

// A window whose creation was refused gets WM_NCDESTROY only, as Wine does.
void discard_unborn(const std::shared_ptr<window> &w) {
  {
    std::lock_guard guard(user_lock());
    // The refusing procedure may already have destroyed the window itself; then nothing is left to
    // send.
    if (w->destroying || !find_window_locked(w->hwnd)) return;
    w->destroying = true;
  }
  for (auto &child : children_of(w->hwnd)) destroy_tree(child);
  call(w, WM_NCDESTROY, 0, 0);
  remove_window(w);
}

// User lock held. For GWL indices >= 0: the extra bytes at the offset.
bool extra_range(const window &w, int index, std::size_t size) {
  // The sign is tested before the cast, which would turn a negative index into a huge offset. An
  // 8-byte value at offset 4 needs 12 extra bytes.
  return index >= 0 && static_cast<std::size_t>(index) + size <= w.extra.size();
}
}  // namespace

// Null for a malformed handle, an index beyond the table, a free slot or a generation that has
// passed. The returned pointer keeps the object alive after the lock is released, but not its
// place in the table.
std::shared_ptr<window> find_window_locked(HWND hwnd) {
  std::uint32_t index;
  std::uint16_t generation;
  if (!decode(hwnd, index, generation)) return nullptr;
  window_table &t = table();
  if (index >= t.slots.size()) return nullptr;
  const slot &s = t.slots[index];
  if (!s.win || s.generation != generation) return nullptr;
  return s.win;
}

std::shared_ptr<window> find_window(HWND hwnd) {
  std::lock_guard guard(user_lock());
  return find_window_locked(hwnd);
}

// Empty when hwnd is no window of the calling thread. message_filter takes an empty list as no
// restriction, so a caller must tell the two apart. Only the top window's owner is checked, not
// those of its descendants.
std::vector<HWND> window_and_descendants(HWND hwnd) {
  std::vector<HWND> out;
  std::lock_guard guard(user_lock());
  auto w = find_window_locked(hwnd);
  if (!w || w->owner != kernel::current_thread_id()) return out;
  out.push_back(hwnd);
  // out grows while it is walked: each window found is later searched for its own children, level
  // by level. The index stays valid when push_back moves the storage, where an iterator would not.
  for (std::size_t i = 0; i < out.size(); ++i)
    for (auto &s : table().slots)
      if (s.win && s.win->parent == out[i]) out.push_back(s.win->hwnd);
  return out;
}

LRESULT call_window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The handle is looked up again at the time of the call, so a sent message whose window was
  // destroyed while it waited is answered with 0.
  auto w = find_window(hwnd);
  if (!w || w->owner != kernel::current_thread_id()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return call(w, message, wparam, lparam);
}

// The windows go without WM_DESTROY or WM_NCDESTROY, as no procedure is called here. Removal
// empties slots but never adds or erases them, so the loop over the table stays valid.
void destroy_thread_windows(DWORD thread_id) {
  std::lock_guard guard(user_lock());
  for (auto &s : table().slots) {
    if (s.win && s.win->owner == thread_id) {
      // A copy is needed because the removal resets s.win, and a reference to it would become null
      // halfway.
      auto w = s.win;
      remove_window_locked(w);
    }
  }
}

}  // namespace qm::user

using namespace qm::user;

QM_API HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                                   int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                   LPVOID lpParam) {
  qm::api_entry();
  return qm::win32_guard<HWND>(nullptr, [&]() -> HWND {
    current_queue();  // a window's thread has a queue
    auto w = std::make_shared<window>();
    {
      std::lock_guard guard(user_lock());
      w->cls = find_class(lpClassName, hInstance);
      if (!w->cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
      }
      // HWND_MESSAGE is accepted but not stored, so such a window has a null parent, and WS_CHILD
      // is allowed with it.
      if (hWndParent && hWndParent != HWND_MESSAGE) {
        if (!find_window_locked(hWndParent)) {
          SetLastError(ERROR_INVALID_WINDOW_HANDLE);
          return nullptr;
        }
        w->parent = hWndParent;
      } else if (!hWndParent && (dwStyle & WS_CHILD)) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
      }
      w->owner = qm::kernel::current_thread_id();
      w->proc = w->cls->proc;
      w->instance = hInstance;
      // The hMenu argument carries the child id for a WS_CHILD window; for others the id is 0.
      w->id = (dwStyle & WS_CHILD) ? reinterpret_cast<LONG_PTR>(hMenu) : 0;
      w->style = static_cast<LONG>(dwStyle);
      w->ex_style = dwExStyle;
      w->extra.assign(static_cast<std::size_t>(w->cls->window_extra), 0);
      // The window enters the table before its first message, so its procedure can already use the
      // handle. The class count rises under the same lock, to match the decrement in
      // remove_window_locked.
      if (!insert_window(w)) return nullptr;
      ++w->cls->windows;
    }
    // Lives on this stack frame, so the pointer in lParam is good only during WM_NCCREATE and
    // WM_CREATE.
    CREATESTRUCTW cs{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X, static_cast<LONG>(dwStyle),
                     lpWindowName, lpClassName, dwExStyle};
    auto lparam = reinterpret_cast<LPARAM>(&cs);
    if (!call(w, WM_NCCREATE, 0, lparam)) {
      discard_unborn(w);
      return nullptr;
    }
    // The procedure may accept WM_NCCREATE and yet have destroyed the window, which must then get
    // no WM_CREATE.
    if (!alive(w)) return nullptr;
    // Only -1 refuses here, whereas WM_NCCREATE refuses with 0.
    if (call(w, WM_CREATE, 0, lparam) == -1) {
      discard_unborn(w);
      return nullptr;
    }
    return alive(w) ? w->hwnd : nullptr;
  });
}

QM_API BOOL WINAPI DestroyWindow(HWND hWnd) {
  qm::api_entry();
  return qm::win32_guard<BOOL>(FALSE, [&]() -> BOOL {
    auto w = find_window(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->owner != qm::kernel::current_thread_id()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // Also reports TRUE when the destruction is already under way further up the stack.
    destroy_tree(w);
    return TRUE;
  });
}

QM_API BOOL WINAPI IsWindow(HWND hWnd) {
  qm::api_entry();
  return find_window(hWnd) != nullptr;
}

QM_API DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
  qm::api_entry();
  auto w = find_window(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (lpdwProcessId) *lpdwProcessId = GetCurrentProcessId();
  return w->owner;
}

QM_API LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  qm::api_entry();
  switch (Msg) {
    case WM_NCCREATE: {
      auto *cs = reinterpret_cast<const CREATESTRUCTW *>(lParam);
      // A name that is an integer resource id is not a pointer to text and must not be read as
      // one; the text then stays as it was.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        std::lock_guard guard(user_lock());
        if (auto w = find_window_locked(hWnd)) w->text = cs->lpszName;
      }
      return TRUE;
    }
    case WM_CLOSE:
      // Called with no lock held, since it runs window procedures.
      DestroyWindow(hWnd);
      return 0;
    case WM_SETTEXT: {
      std::lock_guard guard(user_lock());
      auto w = find_window_locked(hWnd);
      if (!w) return FALSE;
      auto *text = reinterpret_cast<LPCWSTR>(lParam);
      w->text = text ? text : u"";
      return TRUE;
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard guard(user_lock());
      auto w = find_window_locked(hWnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_GETTEXT: {
      auto *buffer = reinterpret_cast<LPWSTR>(lParam);
      if (!buffer || wParam == 0) return 0;
      std::lock_guard guard(user_lock());
      auto w = find_window_locked(hWnd);
      if (!w) return 0;
      // wParam counts the buffer's characters with the terminator. For the text hello and wParam
      // 4, three characters and the terminator are written and 3 is returned. The test for 0 above
      // keeps wParam - 1 from wrapping.
      std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
      std::memcpy(buffer, w->text.data(), n * sizeof(WCHAR));
      buffer[n] = 0;
      return static_cast<LRESULT>(n);
    }
    default:
      return 0;
  }
}

QM_API LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  qm::api_entry();
  return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

QM_API LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
  qm::api_entry();
  std::lock_guard guard(user_lock());
  auto w = find_window_locked(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (nIndex) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
    case GWLP_ID: return w->id;
    case GWL_STYLE: return w->style;
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->ex_style);
    case GWLP_USERDATA: return w->user_data;
  }
  // Negative indices without a case above also end here and fail with ERROR_INVALID_INDEX.
  if (!extra_range(*w, nIndex, sizeof(LONG_PTR))) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR v;
  // Copied bytewise because the offset need not be aligned for a LONG_PTR.
  std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
  return v;
}

// Returns the previous value. As that may itself be 0, 0 alone does not show a failure, and the
// last error is not reset on success.
QM_API LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  qm::api_entry();
  std::lock_guard guard(user_lock());
  auto w = find_window_locked(hWnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old;
  switch (nIndex) {
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(dwNewLong);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(dwNewLong);
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = dwNewLong;
      return old;
    case GWL_STYLE:
      old = w->style;
      w->style = static_cast<LONG>(dwNewLong);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG_PTR>(w->ex_style);
      w->ex_style = static_cast<DWORD>(dwNewLong);
      return old;
    case GWLP_USERDATA:
      old = w->user_data;
      w->user_data = dwNewLong;
      return old;
  }
  if (!extra_range(*w, nIndex, sizeof(LONG_PTR))) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  std::memcpy(&old, w->extra.data() + nIndex, sizeof old);
  std::memcpy(w->extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
  return old;
}

QM_API LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) {
  qm::api_entry();
  if (nIndex >= 0) {
    std::lock_guard guard(user_lock());
    auto w = find_window_locked(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // Extra bytes are handled here with the size of a LONG, not passed on: with 12 extra bytes,
    // offset 8 is valid for a LONG but not for an 8-byte LONG_PTR.
    if (!extra_range(*w, nIndex, sizeof(LONG))) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG v;
    std::memcpy(&v, w->extra.data() + nIndex, sizeof v);
    return v;
  }
  // Negative indices share the pointer-sized version, and the result keeps only its low 32 bits.
  return static_cast<LONG>(GetWindowLongPtrW(hWnd, nIndex));
}

QM_API LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
  qm::api_entry();
  if (nIndex >= 0) {
    std::lock_guard guard(user_lock());
    auto w = find_window_locked(hWnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (!extra_range(*w, nIndex, sizeof(LONG))) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG old;
    // The old value must be read before the next copy overwrites it.
    std::memcpy(&old, w->extra.data() + nIndex, sizeof old);
    std::memcpy(w->extra.data() + nIndex, &dwNewLong, sizeof dwNewLong);
    return old;
  }
  // The new value is sign-extended to LONG_PTR on the way in, and the old one is cut to 32 bits on
  // the way out.
  return static_cast<LONG>(SetWindowLongPtrW(hWnd, nIndex, dwNewLong));
}
