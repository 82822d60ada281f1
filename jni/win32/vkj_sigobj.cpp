// Natives of com.quillmere.signature.SigObj.
#include "quillmere/jni/natives.h"

using namespace quillmere::jni;
using namespace QmSigCOMLib;

extern "C" {

JNIEXPORT void JNICALL Java_com_quillmere_signature_SigObj_ctor(JNIEnv *env, jobject self) {
  construct_peer(env, self, CLSID_SigObj, OLESTR("create SigObj COM object failed"));
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_SigObj_close(JNIEnv *env, jobject self) { close_peer(env, self); }
JNIEXPORT void JNICALL Java_com_quillmere_signature_SigObj_finalize(JNIEnv *env, jobject self) { close_peer(env, self); }

}  // extern "C"
