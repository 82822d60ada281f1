// One trace record as one UTF-16 line.
#include "quillmere/jni/trace.h"

namespace quillmere::jni {
namespace {

constexpr int line_units = 4096;

const WCHAR *prefix_of(DWORD kind) {
  switch (static_cast<TraceRecordKind>(kind)) {
    case TraceRecordKind::error: return OLESTR("ERR:");
    case TraceRecordKind::warning: return OLESTR("WRN:");
    case TraceRecordKind::return_value: return OLESTR("RET:");
    case TraceRecordKind::information: return OLESTR("INF:");
    case TraceRecordKind::detail: return OLESTR("T:");
    default: return OLESTR("");
  }
}

}  // namespace

int trace_format_line(const trace_record &r, DWORD flags, WCHAR *out) {
  // wsprintfW writes at most 1,024 characters per step; each step gets the
  // space left, and the line always keeps room for CR LF and a terminator.
  int n = wsprintfW(out, OLESTR("%08x %08x "), r.process_id, r.thread_id);
  SYSTEMTIME t;
  if (FileTimeToSystemTime(&r.time, &t))
    n += wsprintfW(out + n, OLESTR("%4u-%02u-%02u %02u:%02u:%02u.%03u"), t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                   t.wSecond, t.wMilliseconds);
  out[n++] = u' ';
  if ((flags & 0x30) != 0)
    for (DWORD i = 0; i < r.depth && n < line_units - 1030; ++i) {
      out[n++] = u' ';
      out[n++] = u' ';
    }
  out[n] = 0;
  const char *file = r.file ? r.file : "";
  const char *function = r.function ? r.function : "";
  const WCHAR *text = r.text ? r.text : OLESTR("");
  if (r.kind == static_cast<DWORD>(TraceRecordKind::entry))
    n += wsprintfW(out + n, OLESTR("=>[%hs@%4d] %hs() -- %s"), file, r.line, function, text);
  else if (r.kind == static_cast<DWORD>(TraceRecordKind::exit))
    n += wsprintfW(out + n, OLESTR("<="));
  else
    n += wsprintfW(out + n, OLESTR("%s[%hs@%4d] %hs() -- %s"), prefix_of(r.kind), file, r.line, function, text);
  for (int i = 0; i < n; ++i)
    if (out[i] == u'\r' || out[i] == u'\n') out[i] = u'.';
  out[n++] = u'\r';
  out[n++] = u'\n';
  out[n] = 0;
  return n;
}

}  // namespace quillmere::jni
