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
  // Each wsprintfW step writes at most 1,023 characters (and answers 1,024
  // when it had to cut), so the length is taken from what it wrote; the
  // line keeps room for CR LF and a terminator.
  int n = 0;
  auto step_done = [&] { n += lstrlenW(out + n); };
  wsprintfW(out, OLESTR("%08x %08x "), r.process_id, r.thread_id);
  step_done();
  SYSTEMTIME t;
  if (FileTimeToSystemTime(&r.time, &t)) {
    wsprintfW(out + n, OLESTR("%4u-%02u-%02u %02u:%02u:%02u.%03u"), t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
              t.wSecond, t.wMilliseconds);
    step_done();
  }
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
    wsprintfW(out + n, OLESTR("=>[%hs@%4d] %hs() -- %s"), file, r.line, function, text);
  else if (r.kind == static_cast<DWORD>(TraceRecordKind::exit))
    wsprintfW(out + n, OLESTR("<="));
  else
    wsprintfW(out + n, OLESTR("%s[%hs@%4d] %hs() -- %s"), prefix_of(r.kind), file, r.line, function, text);
  step_done();
  for (int i = 0; i < n; ++i)
    if (out[i] == u'\r' || out[i] == u'\n') out[i] = u'.';
  out[n++] = u'\r';
  out[n++] = u'\n';
  out[n] = 0;
  return n;
}

}  // namespace quillmere::jni
