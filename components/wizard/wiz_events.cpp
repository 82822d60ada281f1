/*
 * Holds one event sink for a control and calls it synchronously with pad events. attach swaps the
 * sink under the mutex; fire copies it under the same mutex but calls it unlocked, so a handler
 * may call attach or cause another event without deadlock.
 */
#include "wiz_events.h"

#include <utility>

#include "../common/bstr.h"
#include "quillmere/com/wizctl_events.h"

namespace quillmere::components::wizard {

void event_sink::attach(IDispatch *sink) {
  com_ptr<IDispatch> incoming;
  if (sink) {
    sink->AddRef();
    incoming = com_ptr<IDispatch>::adopt(sink);
  }
  {
    std::lock_guard guard(mutex_);
    std::swap(sink_, incoming);
  }
  // The sink held before is released here, outside the lock.
}

void event_sink::fire(IDispatch *control, std::u16string_view id, const VARIANT &value) {
  com_ptr<IDispatch> sink;
  {
    std::lock_guard guard(mutex_);
    sink = sink_;
  }
  if (!sink) return;
  bstr id_text = id.empty() ? bstr() : bstr(id);  // no id: a null BSTR
  VARIANT args[3];  // reversed: the value, the id, the control
  // A shallow copy: args is never cleared, so the caller still owns value and id_text still owns
  // the string.
  args[0] = value;
  VariantInit(&args[1]);
  V_VT(&args[1]) = VT_BSTR;
  V_BSTR(&args[1]) = id_text.get();
  VariantInit(&args[2]);
  V_VT(&args[2]) = VT_DISPATCH;
  V_DISPATCH(&args[2]) = control;
  DISPPARAMS params{args, nullptr, 3, 0};
  variant result;
  EXCEPINFO exception{};
  UINT bad_arg = 0;
  // The destructor lowers the count on leaving fire. A nested event takes it from 1 to 2 and back,
  // so in_handler() stays true until the outermost call ends.
  struct in_call {
    std::atomic<int> &depth;
    explicit in_call(std::atomic<int> &d) : depth(d) { ++depth; }
    ~in_call() { --depth; }
  } marker(depth_);
  sink->Invoke(QmWizCOMLib::DISPID_PadEvent, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.get(),
               &exception, &bad_arg);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrHelpFile);
}

}  // namespace quillmere::components::wizard
