// The wizard control's pad events on their way to Java: the event sink that
// the control calls (JNI_WizCtlEvents), its factory run on the apartment
// thread, and the readers of the two named properties through which the
// control publishes its wizard event and whether it is inside a delivery.
#pragma once
#include <jni.h>
#include <windows.h>
#include <oleauto.h>

#include <utility>

#include "quillmere/com/wizard.h"
#include "quillmere/jni/sta_thread.h"

namespace quillmere::jni {

// One JNI weak global reference, deleted with the env it was made with.
class weak_ref {
 public:
  weak_ref() noexcept = default;
  weak_ref(JNIEnv *env, jweak ref) noexcept : env_(env), ref_(ref) {}
  weak_ref(const weak_ref &) = delete;
  weak_ref &operator=(const weak_ref &) = delete;
  ~weak_ref() { reset(); }

  void reset() noexcept {
    if (jweak r = std::exchange(ref_, nullptr)) env_->DeleteWeakGlobalRef(r);
  }
  jweak get() const noexcept { return ref_; }
  // Hands the reference over to a new owner.
  jweak release() noexcept { return std::exchange(ref_, nullptr); }

 private:
  JNIEnv *env_ = nullptr;
  jweak ref_ = nullptr;
};

// The wizard event's handle ("_EventHandle" as VT_UI8), 0 when there is none.
HANDLE get_event_handle(QmWizCOMLib::IWizCtl *control);
// Whether the control is inside a call to its event sink ("_InEventHandler").
bool get_in_event_handler(QmWizCOMLib::IWizCtl *control);
// Whether the control has both named properties of the event protocol.
bool check_wizctl_compatible(QmWizCOMLib::IWizCtl *control);
// Builds a sink for `wizctl` on the apartment thread and gives it to the
// control. A sink that cannot be built or brought over is no error: the
// control then has none.
void attach_handler(JNIEnv *env, jobject wizctl, QmWizCOMLib::IWizCtl *control);

// The sink: every pad event becomes a call of onPadEvent of the Java
// WizCtl's eventHandler, on the apartment thread with its env. The count
// is not atomic: only the apartment thread counts (other apartments hold
// proxies, whose counting COM does there).
class JNI_WizCtlEvents final : public QmWizCOMLib::_IWizCtlEvents {
 public:
  // Takes the weak reference; env is the apartment thread's.
  JNI_WizCtlEvents(JNIEnv *env, jweak wizctl) noexcept;
  JNI_WizCtlEvents(const JNI_WizCtlEvents &) = delete;
  JNI_WizCtlEvents &operator=(const JNI_WizCtlEvents &) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetTypeInfoCount(UINT *count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo **info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR *names, UINT count, LCID locale, DISPID *ids) override;
  STDMETHODIMP Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, DISPPARAMS *params, VARIANT *result,
                      EXCEPINFO *exception, UINT *argument_error) override;

  // One pad event. Never lets a native error out: a failure is traced, the
  // event dropped and the failure's HRESULT answered. A Java exception of
  // the event is reported as an uncaught one and cleared.
  HRESULT PadEvent(IDispatch *sender, BSTR id, VARIANT *value) noexcept;

 private:
  ~JNI_WizCtlEvents();
  void deliver(IDispatch *sender, BSTR id, VARIANT *value, jobject wizctl);

  ULONG references_;
  JNIEnv *env_;
  jweak wizctl_;
  jfieldID handler_field_;
};

// Builds one sink on the apartment thread. Lives on the stack of
// attach_handler for one request; the weak reference it is given passes to
// the sink, and stays with its owner when no sink is built.
class JNI_WizCtlEventsFactory final : public STAThread::ObjectFactory {
 public:
  explicit JNI_WizCtlEventsFactory(weak_ref &wizctl) noexcept : wizctl_(wizctl) {}
  IUnknown *create(JNIEnv *env) override;

 private:
  weak_ref &wizctl_;
};

}  // namespace quillmere::jni
