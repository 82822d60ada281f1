// The library entry: load, thread and unload duties.
#include <windows.h>

#include <atomic>

#include "quillmere/jni/sta_thread.h"
#include "quillmere/jni/trace.h"

using namespace quillmere::jni;

namespace {

// Whether DLL_PROCESS_DETACH came for the end of the process (reserved not
// null) or for an unload; the process end when nobody said.
std::atomic<bool> detach_is_process_end{true};

// The library's end, after DllMain's DLL_PROCESS_DETACH and outside the
// loader lock (a thread's end takes it when the library is unloaded from a
// process that goes on): the apartment thread stops first, then the trace
// watcher, so that nothing traces through what the trace then frees.
struct library_end {
  ~library_end() {
    const bool process_ending = detach_is_process_end.load();
    STAThread::shutdown(process_ending);
    trace_shutdown(process_ending);
  }
};
library_end at_end;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  switch (reason) {
    case DLL_PROCESS_ATTACH: {
      OutputDebugStringA("vkj_jni DLL_PROCESS_ATTACH 3.3.0\n");
      trace_process_attach();
      QM_TRACE_SCOPE(<< "DLL_PROCESS_ATTACH [3.3.0]");
      break;
    }
    case DLL_THREAD_ATTACH: {
      trace_thread_attach();
      QM_TRACE_SCOPE(<< "DLL_THREAD_ATTACH [3.3.0]");
      break;
    }
    case DLL_THREAD_DETACH: {
      {
        QM_TRACE_SCOPE(<< "DLL_THREAD_DETACH");
      }
      trace_thread_detach();
      break;
    }
    case DLL_PROCESS_DETACH: {
      {
        QM_TRACE_SCOPE(<< "DLL_PROCESS_DETACH");
      }
      detach_is_process_end.store(reserved != nullptr);
      trace_process_detach();
      break;
    }
    default:
      break;
  }
  return TRUE;
}
