/*
 * Hosts a COM apartment on its own thread and lets other threads run work in it. Each run posts a
 * pointer to a task on the caller's stack, and the message loop executes it and answers through a
 * promise. create uses run to build an object and marshal it back.
 */
#include "apartment.h"

namespace quillmere::components::testing {

namespace {
constexpr UINT run_task = WM_APP + 1;

struct task_call {
  std::function<HRESULT()> task;
  std::promise<HRESULT> done;
};
}  // namespace

apartment_thread::apartment_thread() {
  std::promise<DWORD> started;
  auto id = started.get_future();
  thread_ = std::thread([this, &started] { serve(started); });
  id_ = id.get();
}

apartment_thread::~apartment_thread() {
  PostThreadMessageW(id_, WM_QUIT, 0, 0);
  thread_.join();
}

void apartment_thread::serve(std::promise<DWORD> &started) {
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  MSG msg;
  // Must precede publishing the id, since posting to a thread without a queue fails.
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the thread's queue
  started.set_value(GetCurrentThreadId());
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // A null hwnd tells a posted task from a window's own message with the same number.
    if (msg.hwnd == nullptr && msg.message == run_task) {
      auto *call = reinterpret_cast<task_call *>(msg.lParam);
      call->done.set_value(call->task());
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (SUCCEEDED(init)) CoUninitialize();
}

HRESULT apartment_thread::run(std::function<HRESULT()> task) {
  task_call call{std::move(task), {}};
  auto done = call.done.get_future();
  if (!PostThreadMessageW(id_, run_task, 0, reinterpret_cast<LPARAM>(&call))) return HRESULT_FROM_WIN32(GetLastError());
  // Blocking here keeps call alive while the loop uses it; calling run from the apartment's own
  // thread would wait forever.
  return done.get();
}

HRESULT apartment_thread::create(std::function<HRESULT(REFIID iid, void **out)> make, REFIID iid, void **proxy) {
  *proxy = nullptr;
  IStream *stream = nullptr;
  const HRESULT hr = run([&] {
    IUnknown *object = nullptr;
    HRESULT made = make(iid, reinterpret_cast<void **>(&object));
    if (FAILED(made)) return made;
    made = CoMarshalInterThreadInterfaceInStream(iid, object, &stream);
    // The marshalled stream holds its own reference, so the object survives this release.
    object->Release();
    return made;
  });
  if (FAILED(hr)) return hr;
  return CoGetInterfaceAndReleaseStream(stream, iid, proxy);
}

}  // namespace quillmere::components::testing
