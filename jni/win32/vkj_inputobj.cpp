// Natives of com.quillmere.signature.WizCtl.InputObj.
#include "quillmere/jni/natives.h"

using namespace quillmere::jni;
using namespace QmWizCOMLib;

extern "C" {

JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_ctor(JNIEnv *env, jobject self) {
  construct_peer(env, self, CLSID_InputObj, OLESTR("create InputObj COM object failed"));
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_close(JNIEnv *env, jobject self) { close_peer(env, self); }
JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_finalize(JNIEnv *env, jobject self) { close_peer(env, self); }

}  // extern "C"
