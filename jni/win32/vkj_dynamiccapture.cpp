// Natives of com.quillmere.signature.DynamicCapture.
#include "quillmere/jni/natives.h"

using namespace quillmere::jni;
using namespace QmSigCOMLib;

extern "C" {

JNIEXPORT void JNICALL Java_com_quillmere_signature_DynamicCapture_ctor(JNIEnv *env, jobject self) {
  construct_peer(env, self, CLSID_DynamicCapture, OLESTR("create DynamicCapture COM object failed"));
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_DynamicCapture_close(JNIEnv *env, jobject self) { close_peer(env, self); }
JNIEXPORT void JNICALL Java_com_quillmere_signature_DynamicCapture_finalize(JNIEnv *env, jobject self) { close_peer(env, self); }

}  // extern "C"
