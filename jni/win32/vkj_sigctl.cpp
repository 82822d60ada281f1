// Natives of com.quillmere.signature.SigCtl.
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

}  // extern "C"
