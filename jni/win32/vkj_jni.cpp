// The library entry: load, thread and unload duties.
#include <windows.h>

#include "quillmere/jni/trace.h"

using namespace quillmere::jni;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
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
      trace_process_detach();
      break;
    }
    default:
      break;
  }
  return TRUE;
}
