// A process whose first own call is traced: the trace settings in the
// registry before it starts decide where the records of its load and of
// that call go.
#include <windows.h>

#include "quillmere/jni/trace.h"

int main() {
  QM_TRACE(quillmere::jni::TraceRecordKind::information, << "the first call of the process");
  return 0;
}
