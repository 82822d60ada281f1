// Natives of com.quillmere.signature.Key.
#include "quillmere/jni/natives.h"

using namespace quillmere::jni;
using namespace QmSigCOMLib;

extern "C" {

// Gives the Java Key its COM counterpart, made from CLSID_Key. The type and set natives look that
// peer up again on each call, and close and finalize both give it up through close_peer.
JNIEXPORT void JNICALL Java_com_quillmere_signature_Key_ctor(JNIEnv *env, jobject self) {
  construct_peer(env, self, CLSID_Key, OLESTR("create Key COM object failed"));
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_Key_close(JNIEnv *env, jobject self) { close_peer(env, self); }
JNIEXPORT void JNICALL Java_com_quillmere_signature_Key_finalize(JNIEnv *env, jobject self) { close_peer(env, self); }

JNIEXPORT jint JNICALL Java_com_quillmere_signature_Key_type(JNIEnv *env, jobject self) {
  // After a failure Java gets 0, the same number _none returns, so the pending exception is what
  // tells the two apart.
  return guarded(env, jint(0), [&] {
    auto key = get_peer<IKey>(env, self);
    LONG type = 0;
    key.check(key->get_Type(&type));
    return static_cast<jint>(type);
  });
}

JNIEXPORT void JNICALL Java_com_quillmere_signature_Key_set(JNIEnv *env, jobject self, jint type) {
  guarded(env, [&] {
    auto key = get_peer<IKey>(env, self);
    variant omitted;  // an optional argument left out
    V_VT(omitted.get()) = VT_ERROR;
    // VT_ERROR with DISP_E_PARAMNOTFOUND is Automation's mark for an omitted optional argument; a
    // VT_EMPTY variant would count as a value that was passed.
    V_ERROR(omitted.get()) = DISP_E_PARAMNOTFOUND;
    key.check(key->Set(static_cast<LONG>(type), *omitted.get()));
  });
}

JNIEXPORT jint JNICALL Java_com_quillmere_signature_Key__1none(JNIEnv *, jclass) { return 0; }
JNIEXPORT jint JNICALL Java_com_quillmere_signature_Key__1md5(JNIEnv *, jclass) { return 1; }
// The numbers are not consecutive: md5 is 1 and sha1 is 3, so none can be derived by counting.
JNIEXPORT jint JNICALL Java_com_quillmere_signature_Key__1sha1(JNIEnv *, jclass) { return 3; }
JNIEXPORT jint JNICALL Java_com_quillmere_signature_Key__1sha224(JNIEnv *, jclass) { return 4; }
JNIEXPORT jint JNICALL Java_com_quillmere_signature_Key__1sha256(JNIEnv *, jclass) { return 5; }
JNIEXPORT jint JNICALL Java_com_quillmere_signature_Key__1sha384(JNIEnv *, jclass) { return 6; }
JNIEXPORT jint JNICALL Java_com_quillmere_signature_Key__1sha512(JNIEnv *, jclass) { return 7; }

}  // extern "C"
