// The wizard control's event sink and the routines of its event protocol:
// the named properties "_EventHandle" and "_InEventHandler", the
// compatibility check and the hand-over of a new sink to the control.
#include "quillmere/jni/wizctl_events.h"

#include <new>
#include <stdexcept>

#include "quillmere/jni/com_error.h"
#include "quillmere/jni/com_ptr.h"
#include "quillmere/jni/errors.h"
#include "quillmere/jni/local_ref.h"
#include "quillmere/jni/peer.h"
#include "quillmere/jni/trace.h"
#include "quillmere/jni/utc_jni.h"

namespace quillmere::jni {

using QmWizCOMLib::IWizCtl;

namespace {

const char handler_field_name[] = "eventHandler";
const char handler_field_signature[] = "Lcom/quillmere/signature/WizCtl$WizCtlEvents;";
const char handler_method_signature[] = "(Lcom/quillmere/signature/WizCtl;Ljava/lang/String;Ljava/lang/Object;)Z";

// Reads one named property of the control into `value`.
void read_named(IWizCtl *control, const OLECHAR *name, variant &value) {
  if (!control) raise_com_error(E_POINTER);
  bstr_ptr text(SysAllocString(name));
  if (!text.get()) raise_com_error(E_OUTOFMEMORY);
  check(control->GetProperty(text.get(), value.get()), control, __uuidof(IWizCtl));
}

// A Java exception left on the apartment thread's env would stay pending
// through its later calls into Java: it is reported as an uncaught one.
void dispose_java_exception(JNIEnv *env) noexcept {
  if (!env->ExceptionCheck()) return;
  env->ExceptionDescribe();
  env->ExceptionClear();
}

}  // namespace

HANDLE get_event_handle(IWizCtl *control) {
  variant value;
  read_named(control, OLESTR("_EventHandle"), value);
  if (V_VT(value.get()) != VT_UI8) return nullptr;
  return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(V_UI8(value.get())));
}

bool get_in_event_handler(IWizCtl *control) {
  variant value;
  read_named(control, OLESTR("_InEventHandler"), value);
  if (V_VT(value.get()) == VT_BOOL) return V_BOOL(value.get()) != 0;
  if (const HRESULT hr = VariantChangeType(value.get(), value.get(), 0, VT_BOOL); FAILED(hr)) raise_com_error(hr);
  return V_BOOL(value.get()) == VARIANT_TRUE;
}

bool check_wizctl_compatible(IWizCtl *control) {
  for (const OLECHAR *name : {OLESTR("_EventHandle"), OLESTR("_InEventHandler")}) {
    variant value;
    read_named(control, name, value);
    if (V_VT(value.get()) == VT_EMPTY) return false;
  }
  return true;
}

void attach_handler(JNIEnv *env, jobject wizctl, IWizCtl *control) {
  weak_ref target(env, env->NewWeakGlobalRef(wizctl));
  JNI_WizCtlEventsFactory factory(target);
  STAThread *sta = STAThread::current();
  if (!sta) raise_not_initialized();
  // On the apartment thread itself (reset from inside onPadEvent) the
  // request is done directly.
  auto *stream = reinterpret_cast<IStream *>(sta->request(WM_STA_FACTORY, reinterpret_cast<LONG_PTR>(&factory)));
  if (!stream) return;
  com_ptr<IUnknown> sink;
  if (FAILED(CoGetInterfaceAndReleaseStream(stream, IID_IUnknown, sink.put_void())) || !sink) return;
  com_ptr<IDispatch> dispatch;
  if (const HRESULT hr = sink->QueryInterface(IID_IDispatch, dispatch.put_void()); FAILED(hr) && hr != E_NOINTERFACE)
    raise_com_error(hr);
  check(control->SetEventHandler(dispatch.get()), control, __uuidof(IWizCtl));
}

IUnknown *JNI_WizCtlEventsFactory::create(JNIEnv *env) {
  auto *sink = new (std::nothrow) JNI_WizCtlEvents(env, wizctl_.get());
  if (sink) (void)wizctl_.release();  // the sink owns it now
  return static_cast<IDispatch *>(sink);
}

JNI_WizCtlEvents::JNI_WizCtlEvents(JNIEnv *env, jweak wizctl) noexcept
    : references_(0), env_(env), wizctl_(wizctl), handler_field_(nullptr) {
  if (!env_ || !wizctl_) return;
  local_ref<jobject> object(env_, env_->NewLocalRef(wizctl_));
  if (!object) return;
  local_ref<jclass> cls(env_, env_->GetObjectClass(object.get()));
  if (!cls) return;
  handler_field_ = env_->GetFieldID(cls.get(), handler_field_name, handler_field_signature);
  // Without the field the sink ignores every event.
  if (!handler_field_) env_->ExceptionClear();
}

JNI_WizCtlEvents::~JNI_WizCtlEvents() {
  if (!env_ || !wizctl_) return;
  // Once the process ends the JVM may be gone: the reference goes with it.
  STAThread *sta = STAThread::current();
  if (!sta) {
    env_->DeleteWeakGlobalRef(wizctl_);
    return;
  }
  STAThread::java_scope scope(*sta);
  if (scope.entered()) env_->DeleteWeakGlobalRef(wizctl_);
}

STDMETHODIMP JNI_WizCtlEvents::QueryInterface(REFIID iid, void **out) {
  QM_TRACE_SCOPE(<< "");
  if (!out) return E_POINTER;
  *out = nullptr;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, QmWizCOMLib::DIID__IWizCtlEvents)) {
    *out = static_cast<IDispatch *>(this);
    AddRef();
    return S_OK;
  }
  QM_TRACE(TraceRecordKind::return_value, << "E_NOINTERFACE");
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) JNI_WizCtlEvents::AddRef() {
  QM_TRACE_SCOPE(<< "RefCount=" << references_ + 1);
  return ++references_;
}

STDMETHODIMP_(ULONG) JNI_WizCtlEvents::Release() {
  QM_TRACE_SCOPE(<< "RefCount=" << references_ - 1);
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

// The control calls the sink by member number only.
STDMETHODIMP JNI_WizCtlEvents::GetTypeInfoCount(UINT *) { return E_NOTIMPL; }
STDMETHODIMP JNI_WizCtlEvents::GetTypeInfo(UINT, LCID, ITypeInfo **) { return E_NOTIMPL; }
STDMETHODIMP JNI_WizCtlEvents::GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) { return E_NOTIMPL; }

STDMETHODIMP JNI_WizCtlEvents::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                                      UINT *) {
  if (member != QmWizCOMLib::DISPID_PadEvent || flags != DISPATCH_METHOD || !params || params->cArgs != 3 || !params->rgvarg)
    return DISP_E_MEMBERNOTFOUND;
  // The arguments arrive last first: the sender, the id, the value.
  VARIANT *args = params->rgvarg;
  if (V_VT(&args[2]) != VT_DISPATCH || V_VT(&args[1]) != VT_BSTR) return DISP_E_TYPEMISMATCH;
  return PadEvent(V_DISPATCH(&args[2]), V_BSTR(&args[1]), &args[0]);
}

HRESULT JNI_WizCtlEvents::PadEvent(IDispatch *sender, BSTR id, VARIANT *value) noexcept {
  if (!env_ || !wizctl_) return S_OK;
  STAThread *sta = STAThread::current();
  if (!sta) return S_OK;
  STAThread::java_scope scope(*sta);
  if (!scope.entered()) return S_OK;  // the process is ending

  local_ref<jobject> wizctl(env_, env_->NewLocalRef(wizctl_));
  if (!wizctl) return S_OK;  // collected: the event is dropped
  // Kept alive even when the handler detaches this sink.
  AddRef();
  HRESULT answer = S_OK;
  try {
    deliver(sender, id, value, wizctl.get());
  } catch (const com_error &e) {
    answer = e.hresult();
    QM_TRACE(TraceRecordKind::error, << "pad event dropped: COM error 0x" << std::hex << static_cast<unsigned long>(answer));
  } catch (const std::bad_alloc &) {
    answer = E_OUTOFMEMORY;
    QM_TRACE(TraceRecordKind::error, << "pad event dropped: out of memory");
  } catch (const std::exception &e) {
    answer = E_FAIL;
    QM_TRACE(TraceRecordKind::error, << "pad event dropped: " << e.what());
  } catch (...) {
    answer = E_UNEXPECTED;
    QM_TRACE(TraceRecordKind::error, << "pad event dropped: unknown exception");
  }
  dispose_java_exception(env_);
  wizctl.reset();
  Release();
  return answer;
}

// Steps of one event after the sink is secured; every local reference it
// makes is deleted on the way out.
void JNI_WizCtlEvents::deliver(IDispatch *sender, BSTR id, VARIANT *value, jobject wizctl) {
  if (!handler_field_) return;
  local_ref<jobject> handler(env_, env_->GetObjectField(wizctl, handler_field_));
  if (!handler) return;  // no handler set
  local_ref<jclass> cls(env_, env_->GetObjectClass(handler.get()));
  if (!cls) return;
  // Looked up at every event: the handler may change between events.
  const jmethodID on_pad_event = env_->GetMethodID(cls.get(), "onPadEvent", handler_method_signature);
  if (!on_pad_event) {
    env_->ExceptionClear();
    return;
  }
  if (!sender) return;
  com_ptr<IWizCtl> control;
  if (const HRESULT hr = sender->QueryInterface(__uuidof(IWizCtl), control.put_void()); hr == E_NOINTERFACE) {
    return;
  } else if (FAILED(hr)) {
    raise_com_error(hr);
  }
  const HANDLE wizard_event = get_event_handle(control.get());
  if (!wizard_event) return;

  local_ref<jstring> text;
  if (id) {
    text = local_ref<jstring>(env_, env_->NewString(reinterpret_cast<const jchar *>(id), static_cast<jsize>(SysStringLen(id))));
    if (!text) return;
  }
  jobject converted = nullptr;
  const bool ok = variant_to_jobject(env_, value, &converted);
  local_ref<jobject> argument(env_, converted);
  if (!ok) return;  // its exception is reported by PadEvent
  const jboolean go_on = env_->CallBooleanMethod(handler.get(), on_pad_event, wizctl, text.get(), argument.get());
  // A handler that throws answers 0 here, which ends the wait as false does.
  if (!go_on) SetEvent(wizard_event);
  dispose_java_exception(env_);
}

}  // namespace quillmere::jni
