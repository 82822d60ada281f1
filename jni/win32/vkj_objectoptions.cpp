// Natives of com.quillmere.signature.WizCtl.ObjectOptions.
#include "quillmere/jni/natives.h"

using namespace quillmere::jni;
using namespace QmWizCOMLib;

extern "C" {

// Covers just the lifetime of the ObjectOptions peer: creation here, release through close_peer
// from either close or finalize. The _00024 in each name is JNI's escape for the $ of a nested
// class.
JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_00024ObjectOptions_ctor(JNIEnv *env, jobject self) {
  construct_peer(env, self, CLSID_ObjectOptions, OLESTR("create ObjectOptions COM object failed"));
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_00024ObjectOptions_close(JNIEnv *env, jobject self) { close_peer(env, self); }
JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_00024ObjectOptions_finalize(JNIEnv *env, jobject self) { close_peer(env, self); }

}  // extern "C"
