// Natives of com.quillmere.signature.DynamicCapture: one capture with a
// control, two texts, a hash and a key, and the form that lends the control
// an AWT component's window through its "hWnd" property for the length of
// the capture. The peers are looked up under their extended interfaces; the
// operations used belong to the base ones, and failures are reported for
// those.
#include "capture_arguments.h"
#include "quillmere/jni/jawt_data.h"
#include "quillmere/jni/natives.h"

using namespace quillmere::jni;
using namespace QmSigCOMLib;

namespace {

jint capture(JNIEnv *env, jobject self, jobject control, jstring who, jstring why, jobject hash, jobject key) noexcept {
  return guarded(env, jint(0), [&]() -> jint {
    auto capture = get_peer<IDynamicCapture2>(env, self);
    const capture_inputs inputs(env, control, who, why, hash, key);
    if (!inputs.arguments) return 0;
    const capture_arguments &args = *inputs.arguments;
    LONG status = 0;
    check(capture->Capture(inputs.control.get(), args.who(), args.why(), args.hash(), args.key(), &status),
          capture.get(), IID_IDynamicCapture);
    return status;
  });
}

// The control's "hWnd" as it was before the capture; VT_EMPTY when it could
// not be read (no control, a refusal), which the capture then leaves alone.
void read_window(const peer_ptr<ISigCtl2> &control, BSTR name, variant &saved) {
  if (!control) return;
  if (SUCCEEDED(control->GetProperty(name, saved.get()))) return;
  saved.clear();
  SetErrorInfo(0, nullptr);  // dropped: its error object must not describe a later failure
}

// The component's window, or false with the bridge's one Java exception
// pending. jawt is freed before the capture goes on.
bool window_of(JNIEnv *env, jobject component, UINT64 *window) {
  jawt_data jawt(env);
  return jawt.get_hwnd(env, component, window);
}

void set_window(const peer_ptr<ISigCtl2> &control, BSTR name, const VARIANT &value) {
  VARIANT_BOOL done = VARIANT_FALSE;
  check(control->SetProperty(name, value, &done), control.get(), IID_ISigCtl);
}

// Puts the saved "hWnd" back, with its own VARIANT type. A refusal is
// raised only when nothing is pending: an exception of the capture (or of
// the bridge) says more about the call than the restore's.
void restore_window(JNIEnv *env, const peer_ptr<ISigCtl2> &control, BSTR name, const variant &saved) noexcept {
  VARIANT_BOOL done = VARIANT_FALSE;
  const HRESULT hr = control.get()->SetProperty(name, *saved.get(), &done);  // saved only through a control
  if (FAILED(hr) && !env->ExceptionCheck()) guarded(env, [&] { check(hr, control.get(), IID_ISigCtl); });
}

jint capture_in_window(JNIEnv *env, jobject self, jobject control, jstring who, jstring why, jobject hash, jobject key,
                       jobject component) noexcept {
  return guarded(env, jint(0), [&]() -> jint {
    auto signature_control = get_peer<ISigCtl2>(env, control);
    const bstr_ptr name(SysAllocString(OLESTR("hWnd")));
    if (!name.get()) raise_com_error(E_OUTOFMEMORY);
    variant saved;
    read_window(signature_control, name.get(), saved);
    const bool lends_window = component && V_VT(saved.get()) != VT_EMPTY;

    bool window_known = true;
    if (lends_window) {
      UINT64 window = 0;
      window_known = window_of(env, component, &window);
      if (window_known) {
        variant handle;
        V_VT(handle.get()) = VT_UI8;
        V_UI8(handle.get()) = window;
        set_window(signature_control, name.get(), *handle.get());
      }
    }
    // Without the window the bridge's exception is pending: no JNI call may
    // follow, so the capture is not run.
    const jint status = window_known ? capture(env, self, control, who, why, hash, key) : 0;
    if (V_VT(saved.get()) != VT_EMPTY) restore_window(env, signature_control, name.get(), saved);
    return status;
  });
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_quillmere_signature_DynamicCapture_ctor(JNIEnv *env, jobject self) {
  construct_peer(env, self, CLSID_DynamicCapture, OLESTR("create DynamicCapture COM object failed"));
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_DynamicCapture_close(JNIEnv *env, jobject self) { close_peer(env, self); }
JNIEXPORT void JNICALL Java_com_quillmere_signature_DynamicCapture_finalize(JNIEnv *env, jobject self) { close_peer(env, self); }

JNIEXPORT jint JNICALL
Java_com_quillmere_signature_DynamicCapture_capture__Lcom_quillmere_signature_SigCtl_2Ljava_lang_String_2Ljava_lang_String_2Lcom_quillmere_signature_Hash_2Lcom_quillmere_signature_Key_2(
    JNIEnv *env, jobject self, jobject control, jstring who, jstring why, jobject hash, jobject key) {
  return capture(env, self, control, who, why, hash, key);
}

// The short name binds every Java capture overload to the five-argument
// function (a VM looks it up first); it stays, as the export table has it.
JNIEXPORT jint JNICALL Java_com_quillmere_signature_DynamicCapture_capture(JNIEnv *env, jobject self, jobject control,
                                                                           jstring who, jstring why, jobject hash,
                                                                           jobject key) {
  return capture(env, self, control, who, why, hash, key);
}

JNIEXPORT jint JNICALL
Java_com_quillmere_signature_DynamicCapture_capture__Lcom_quillmere_signature_SigCtl_2Ljava_lang_String_2Ljava_lang_String_2Lcom_quillmere_signature_Hash_2Lcom_quillmere_signature_Key_2Ljava_lang_Object_2(
    JNIEnv *env, jobject self, jobject control, jstring who, jstring why, jobject hash, jobject key, jobject component) {
  return capture_in_window(env, self, control, who, why, hash, key, component);
}

}  // extern "C"
