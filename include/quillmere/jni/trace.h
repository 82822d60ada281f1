// The diagnostic trace: records of traced functions (entry, exit, error,
// warning, return value, information, detail) written as UTF-16 lines to a
// file or the debugger output, as the registry values "TraceFile" and
// "TraceFlags" under HKEY_LOCAL_MACHINE\Software\Quillmere say.
#pragma once
#include <windows.h>

#include <atomic>
#include <sstream>

namespace quillmere::jni {

enum class TraceRecordKind : DWORD {
  entry = 0x10,
  exit = 0x20,
  error = 0x04000000,
  warning = 0x08000000,
  return_value = 0x10000000,
  information = 0x40000000,
  detail = 0x80000000,
};

// Set while a destination is active; traced code builds texts only then.
extern std::atomic<bool> trace_enabled;

// The calling thread's text stream for its next record.
std::ostream &trace_stream();
// Writes one record with the collected text when the configuration lets its
// kind through, then empties the stream.
void trace_emit(TraceRecordKind kind, const char *file, int line, const char *function);
inline void trace_emit(DWORD kind, const char *file, int line, const char *function) {
  trace_emit(static_cast<TraceRecordKind>(kind), file, line, function);
}

// Entry record on construction, exit record on destruction.
class trace_scope {
 public:
  trace_scope(const char *file, int line, const char *function);
  ~trace_scope();
  trace_scope(const trace_scope &) = delete;
  trace_scope &operator=(const trace_scope &) = delete;
};

// Library load and unload, and thread attach and detach (from DllMain).
bool trace_process_attach();
void trace_thread_attach();
void trace_thread_detach();
void trace_process_detach();
// Stops the watcher thread; after an unload (not at process end, when
// records may still be emitted) it also frees what the trace holds. Called
// by the library's last static destructor, after DllMain's detach.
void trace_shutdown(bool process_ending);

// Readings of the trace configuration so far, and a wait for the next one
// (false when none came in time): tests change the registry and wait.
unsigned trace_config_readings();
bool trace_wait_config_reading(unsigned seen, DWORD milliseconds);

// A formatted record line (exposed for tests).
struct trace_record {
  DWORD process_id;
  DWORD thread_id;
  FILETIME time;
  DWORD depth;
  const char *file;
  int line;
  DWORD kind;
  const char *function;
  const WCHAR *text;
};
// Formats `record` as written for the given flags into `out` (4,096 units);
// returns the length in units, CR LF included.
int trace_format_line(const trace_record &record, DWORD flags, WCHAR *out);

}  // namespace quillmere::jni

// Usage: QM_TRACE_TEXT(<< "x=" << x); then a trace_scope or trace_emit.
#define QM_TRACE_TEXT(stream_expr) \
  do { if (::quillmere::jni::trace_enabled.load(std::memory_order_relaxed)) ::quillmere::jni::trace_stream() stream_expr; } while (0)
#define QM_TRACE_SCOPE(stream_expr) \
  QM_TRACE_TEXT(stream_expr);       \
  ::quillmere::jni::trace_scope qm_trace_scope_(__FILE__, __LINE__, __func__)
#define QM_TRACE(kind, stream_expr) \
  do { QM_TRACE_TEXT(stream_expr); ::quillmere::jni::trace_emit(kind, __FILE__, __LINE__, __func__); } while (0)
