// Natives of com.quillmere.signature.SigCtl: the control's signature (read
// into a new Java SigObj, or assigned), its about box, and paint, which only
// proves the object open. Every native but paint writes entry and exit trace
// records; the signature read also the reference it returns. The control is
// looked up under its extended interface; the operations used belong to
// ISigCtl, and failures are reported for it.
#include "quillmere/jni/natives.h"

using namespace quillmere::jni;
using namespace QmSigCOMLib;

extern "C" {

JNIEXPORT void JNICALL Java_com_quillmere_signature_SigCtl_ctor(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  construct_peer(env, self, CLSID_SigCtl, OLESTR("create SigCtl COM object failed"));
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_SigCtl_close(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  close_peer(env, self);
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_SigCtl_finalize(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  close_peer(env, self);
}

// Nothing is drawn: the look-up alone raises for a closed control.
JNIEXPORT void JNICALL Java_com_quillmere_signature_SigCtl_paint(JNIEnv *env, jobject self) {
  guarded(env, [&] { get_peer<ISigCtl2>(env, self); });
}

JNIEXPORT jobject JNICALL Java_com_quillmere_signature_SigCtl_signature__(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  jobject result = guarded(env, jobject(nullptr), [&] {
    auto control = get_peer<ISigCtl2>(env, self);
    com_ptr<ISigObj> signature;
    check(control->get_Signature(signature.put()), control.get(), IID_ISigCtl);
    return new_java_SigObj(env, signature.get());
  });
  QM_TRACE(TraceRecordKind::return_value, << static_cast<const void *>(result));
  return result;
}

// A refusal of the assignment is raised as for every other operation.
JNIEXPORT void JNICALL Java_com_quillmere_signature_SigCtl_signature__Lcom_quillmere_signature_SigObj_2(JNIEnv *env,
                                                                                                      jobject self,
                                                                                                      jobject signature) {
  QM_TRACE_SCOPE(<< "");
  guarded(env, [&] {
    auto control = get_peer<ISigCtl2>(env, self);
    auto assigned = get_peer<ISigObj3>(env, signature);  // the interface SigObj's natives use
    check(control->putref_Signature(assigned.get()), control.get(), IID_ISigCtl);
  });
}

JNIEXPORT void JNICALL Java_com_quillmere_signature_SigCtl_aboutBox(JNIEnv *env, jobject self) {
  QM_TRACE_SCOPE(<< "");
  guarded(env, [&] {
    auto control = get_peer<ISigCtl2>(env, self);
    check(control->AboutBox(), control.get(), IID_ISigCtl);
  });
}

}  // extern "C"
