// The trace log: per-thread record state, the configuration (read at load,
// then again by a watcher thread after each change) and the two sinks
// (debugger, file).
#include "quillmere/jni/trace.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "quillmere/jni/handle.h"

namespace quillmere::jni {

std::atomic<bool> trace_enabled{false};

namespace {

constexpr DWORD trace_file_bytes = 522;  // 261 UTF-16 units, terminator included
constexpr int trace_line_units = 4096;
// A watcher that has not ended by then is left alone (its data is immortal).
constexpr DWORD watcher_stop_wait_ms = 5000;
constexpr int path_units = trace_file_bytes / sizeof(WCHAR);
const WCHAR trace_key[] = OLESTR("Software\\Quillmere");
const WCHAR debugger_destination[] = OLESTR("OutputDebugString");

struct trace_state {
  DWORD process_id = 0;
  DWORD thread_id = 0;
  std::ostringstream stream;
  DWORD depth = 0;
};

enum class sink_kind { none, debugger, file };

// The configuration. The reader writes it; emitters read the flags without
// a lock and take `lock` only to write a line, so that a line is never
// written through a handle that the watcher is closing. The lock is
// recursive: any call into the layer made under it may deliver a DllMain
// thread notification to the calling thread, which traces.
struct trace_config {
  std::recursive_mutex lock;
  std::atomic<DWORD> flags{0};
  sink_kind sink = sink_kind::none;
  win_handle file;  // the open trace file, if any
  WCHAR path[path_units] = {};  // the TraceFile value in use ("" when none)
  // The key watched and its change event, set up at load.
  reg_key key;
  win_handle changed;
  // Readings of the registry so far, for waiting on the watcher.
  std::mutex readings_lock;
  unsigned readings = 0;
  std::condition_variable read;
};

// The process-wide objects below outlive the static destructors at process
// end (records may still be emitted then, and a watcher that was not seen to
// stop may still use them); an unload frees them once the watcher has ended.
trace_config &config() {
  static trace_config *c = new trace_config;
  return *c;
}

DWORD tls_slot = TLS_OUT_OF_INDEXES;
win_handle &watcher_thread() {
  static win_handle *h = new win_handle;
  return *h;
}
win_handle &watcher_stop() {
  static win_handle *h = new win_handle;
  return *h;
}

// The calling thread's state, kept in the TLS slot and, for look-ups that
// make no call into the layer, in a thread-local copy. Any call into the
// layer may first deliver a DllMain notification to this thread, which
// traces and so may make the state itself: after each call the copy is
// looked at again, and a state made meanwhile is the one kept.
thread_local trace_state *this_thread_state = nullptr;

trace_state *state() {
  if (this_thread_state) return this_thread_state;
  if (tls_slot == TLS_OUT_OF_INDEXES) return nullptr;
  auto *existing = static_cast<trace_state *>(TlsGetValue(tls_slot));
  if (this_thread_state) return this_thread_state;
  if (existing) return this_thread_state = existing;
  std::unique_ptr<trace_state> fresh(new (std::nothrow) trace_state);
  if (!fresh) return nullptr;
  const bool stored = TlsSetValue(tls_slot, fresh.get());
  if (this_thread_state) {
    TlsSetValue(tls_slot, this_thread_state);
    return this_thread_state;
  }
  if (!stored) return nullptr;
  this_thread_state = fresh.release();
  this_thread_state->process_id = GetCurrentProcessId();
  this_thread_state->thread_id = GetCurrentThreadId();
  return this_thread_state;
}

// Says on the debugger output why the trace file named `path` is not used.
// The reader acts on a change of the value only, so this comes once per
// change, not at every reading.
void report_unusable_file(const WCHAR *path, DWORD error) {
  WCHAR reason[512] = {};
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, reason,
                           sizeof reason / sizeof reason[0], nullptr);
  while (n > 0 && (reason[n - 1] == u'\r' || reason[n - 1] == u'\n' || reason[n - 1] == u' ')) reason[--n] = 0;
  WCHAR line[1024];
  wsprintfW(line, OLESTR("vkj_jni: TraceFile \"%s\" cannot be used: error %u: %s\n"), path, static_cast<unsigned>(error),
            reason);
  OutputDebugStringW(line);
}

// Opens the trace file for appending, or answers none with `error` set. Only
// a disk file is kept: what else opens (a device) is not a log, and the
// layer refuses FIFOs and sockets without waiting for their other end.
win_handle open_trace_file(const WCHAR *path, DWORD &error) {
  win_handle file(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr));
  if (!file) {
    error = GetLastError();
    return {};
  }
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    error = ERROR_NOT_SUPPORTED;
    return {};
  }
  // New lines go after what is there, also past 4 GiB.
  LARGE_INTEGER from_end{};
  if (!SetFilePointerEx(file.get(), from_end, nullptr, FILE_END)) {
    error = GetLastError();
    return {};
  }
  return file;
}

// Reads both values and applies them. A new file is opened before the lock
// is taken and the old one closed after it is released, so that a writer
// never waits for an open (which may be slow) or a close. Only one thread
// reads at a time (DllMain's attach, then the watcher), so `path` is read
// here without the lock.
void trace_read_config(HKEY key) {
  trace_config &c = config();
  WCHAR value[path_units] = {};
  DWORD type = 0, size = trace_file_bytes;
  LONG rc = RegQueryValueExW(key, OLESTR("TraceFile"), nullptr, &type, reinterpret_cast<BYTE *>(value), &size);
  value[path_units - 1] = 0;
  if (rc != ERROR_SUCCESS || size == 0) value[0] = 0;
  const bool changed = lstrcmpW(value, c.path) != 0;

  sink_kind sink = sink_kind::none;
  win_handle file;
  if (changed && value[0]) {
    if (lstrcmpiW(value, debugger_destination) == 0) {
      sink = sink_kind::debugger;
    } else {
      DWORD error = ERROR_SUCCESS;
      file = open_trace_file(value, error);
      if (file) sink = sink_kind::file;
      else report_unusable_file(value, error);
    }
  }

  DWORD flags = 0;
  size = sizeof flags;
  if (RegQueryValueExW(key, OLESTR("TraceFlags"), nullptr, &type, reinterpret_cast<BYTE *>(&flags), &size) != ERROR_SUCCESS)
    flags = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(c.lock);
    if (changed) {
      lstrcpynW(c.path, value, path_units);
      c.sink = sink;
      std::swap(c.file, file);
    }
    c.flags = flags;
    trace_enabled = c.sink != sink_kind::none;
  }
  file.reset();  // the file replaced, if any
  std::lock_guard<std::mutex> counted(c.readings_lock);
  ++c.readings;
  c.read.notify_all();
}

bool arm_change_notification(trace_config &c) {
  return c.changed && RegNotifyChangeKeyValue(c.key.get(), FALSE, REG_NOTIFY_CHANGE_LAST_SET, c.changed.get(), TRUE) ==
                          ERROR_SUCCESS;
}

// The settings were read at load; the watcher reads them again after each
// change. The notification is armed before each reading, so that a change
// made while the values are being read is seen by the next wait, never lost.
DWORD WINAPI trace_watcher(LPVOID) {
  // This thread may end with the process, when no DLL_THREAD_DETACH comes.
  struct state_freed_at_end {
    ~state_freed_at_end() { trace_thread_detach(); }
  } at_end;
  trace_config &c = config();
  const HANDLE waits[2] = {c.changed.get(), watcher_stop().get()};
  while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
    const bool armed = arm_change_notification(c);
    trace_read_config(c.key.get());
    if (!armed) break;
  }
  return 0;
}

void write_line(const trace_record &record) {
  trace_config &c = config();
  auto line = std::make_unique<WCHAR[]>(trace_line_units);
  const int length = trace_format_line(record, c.flags.load(std::memory_order_relaxed), line.get());
  std::lock_guard<std::recursive_mutex> guard(c.lock);
  if (c.sink == sink_kind::debugger) {
    OutputDebugStringW(line.get());
  } else if (c.sink == sink_kind::file && c.file) {
    DWORD written = 0;
    WriteFile(c.file.get(), line.get(), static_cast<DWORD>(length * sizeof(WCHAR)), &written, nullptr);
  }
}

}  // namespace

std::ostream &trace_stream() {
  if (trace_state *s = state()) return s->stream;
  // Without a state the text is collected and dropped.
  thread_local std::ostringstream fallback;
  fallback.str(std::string());
  return fallback;
}

void trace_emit(TraceRecordKind kind, const char *file, int line, const char *function) {
  trace_state *s = state();
  if (!s) return;
  // The text is taken and the stream emptied before any call into the layer:
  // a DllMain notification delivered by such a call traces through the same
  // stream.
  const std::string narrow = s->stream.str();
  s->stream.str(std::string());
  s->stream.clear();
  const DWORD k = static_cast<DWORD>(kind);
  if (!trace_enabled.load(std::memory_order_relaxed) || (k & config().flags.load(std::memory_order_relaxed)) == 0) return;
  trace_record record{s->process_id, s->thread_id, {}, s->depth, file, line, k, function, nullptr};
  GetSystemTimeAsFileTime(&record.time);
  const int units = MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, nullptr, 0);
  std::unique_ptr<WCHAR[]> text(new (std::nothrow) WCHAR[units > 0 ? units : 1]);
  if (!text) return;
  text[0] = 0;
  if (units > 0) MultiByteToWideChar(CP_ACP, 0, narrow.c_str(), -1, text.get(), units);
  record.text = text.get();
  write_line(record);
}

trace_scope::trace_scope(const char *file, int line, const char *function) {
  if (trace_state *s = state()) {
    trace_emit(TraceRecordKind::entry, file, line, function);
    ++s->depth;
  }
}

trace_scope::~trace_scope() {
  trace_state *s = state();
  trace_emit(TraceRecordKind::exit, nullptr, 0, nullptr);
  if (s && s->depth > 0) --s->depth;
}

// The settings are read here, before DllMain's first record, so that the
// records of the load and of the first calls are not lost; opening the file
// never blocks (the layer refuses FIFOs at once). Without the key there is
// nothing to watch.
bool trace_process_attach() {
  tls_slot = TlsAlloc();
  trace_config &c = config();
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, trace_key, 0, KEY_QUERY_VALUE | KEY_NOTIFY, c.key.put()) == ERROR_SUCCESS) {
    c.changed.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    const bool armed = arm_change_notification(c);
    trace_read_config(c.key.get());
    if (armed) {
      watcher_stop().reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
      if (watcher_stop()) watcher_thread().reset(CreateThread(nullptr, 0, trace_watcher, nullptr, 0, nullptr));
    }
  }
  return tls_slot != TLS_OUT_OF_INDEXES;
}

// A new thread's slot starts empty. The layer delivers the notification at
// the thread's first call into it, which may come after traced code on the
// thread made its state: that state is kept, not dropped.
void trace_thread_attach() {
  if (tls_slot != TLS_OUT_OF_INDEXES && !this_thread_state) TlsSetValue(tls_slot, nullptr);
}

void trace_thread_detach() {
  if (tls_slot == TLS_OUT_OF_INDEXES) return;
  this_thread_state = nullptr;
  delete static_cast<trace_state *>(TlsGetValue(tls_slot));
  TlsSetValue(tls_slot, nullptr);
}

void trace_process_detach() { trace_thread_detach(); }

// The watcher waits only on its two events, so it leaves as soon as it sees
// the stop.
void trace_shutdown(bool process_ending) {
  if (watcher_thread()) {
    SetEvent(watcher_stop().get());
    if (WaitForSingleObject(watcher_thread().get(), watcher_stop_wait_ms) != WAIT_OBJECT_0) {
      OutputDebugStringA("vkj_jni: the trace watcher did not stop in time\n");
      return;
    }
    watcher_thread().reset();
  }
  watcher_stop().reset();
  if (process_ending) return;
  delete &watcher_thread();
  delete &watcher_stop();
  delete &config();
  if (tls_slot != TLS_OUT_OF_INDEXES) TlsFree(tls_slot);
  tls_slot = TLS_OUT_OF_INDEXES;
}

unsigned trace_config_readings() {
  trace_config &c = config();
  std::lock_guard<std::mutex> guard(c.readings_lock);
  return c.readings;
}

bool trace_wait_config_reading(unsigned seen, DWORD milliseconds) {
  trace_config &c = config();
  std::unique_lock<std::mutex> guard(c.readings_lock);
  return c.read.wait_for(guard, std::chrono::milliseconds(milliseconds), [&] { return c.readings != seen; });
}

}  // namespace quillmere::jni
