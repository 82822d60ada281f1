// Natives of com.quillmere.signature.WizCtl.InputObj: its length limits
// (16-bit on the peer's side), text, data, encryption type, clear and
// encryption setting, each handed to the input object's interface. The
// property exports are in vkj_properties.cpp. None writes a trace record.
#include "quillmere/jni/local_ref.h"
#include "quillmere/jni/natives.h"

using namespace quillmere::jni;
using namespace QmWizCOMLib;

namespace {

// A length as the peer stores it: read sign-extended, written as the low
// 16 bits of the Java int.
jint read_length(JNIEnv *env, jobject self, HRESULT (STDMETHODCALLTYPE IInputObj::*read)(SHORT *)) {
  return guarded(env, jint(0), [&] {
    auto input = get_peer<IInputObj>(env, self);
    SHORT length = 0;
    input.check((input.operator->()->*read)(&length));
    return static_cast<jint>(length);
  });
}

void write_length(JNIEnv *env, jobject self, jint length, HRESULT (STDMETHODCALLTYPE IInputObj::*write)(SHORT)) {
  guarded(env, [&] {
    auto input = get_peer<IInputObj>(env, self);
    input.check((input.operator->()->*write)(static_cast<SHORT>(static_cast<unsigned>(length) & 0xFFFFu)));
  });
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_ctor(JNIEnv *env, jobject self) {
  construct_peer(env, self, CLSID_InputObj, OLESTR("create InputObj COM object failed"));
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_close(JNIEnv *env, jobject self) { close_peer(env, self); }
JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_finalize(JNIEnv *env, jobject self) { close_peer(env, self); }

JNIEXPORT jint JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_minLength__(JNIEnv *env, jobject self) {
  return read_length(env, self, &IInputObj::get_MinLength);
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_minLength__I(JNIEnv *env, jobject self, jint length) {
  write_length(env, self, length, &IInputObj::put_MinLength);
}
JNIEXPORT jint JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_maxLength__(JNIEnv *env, jobject self) {
  return read_length(env, self, &IInputObj::get_MaxLength);
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_maxLength__I(JNIEnv *env, jobject self, jint length) {
  write_length(env, self, length, &IInputObj::put_MaxLength);
}

// Every unit of the BSTR, also past a zero unit; null for a null BSTR.
JNIEXPORT jstring JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_text(JNIEnv *env, jobject self) {
  return guarded(env, jstring(nullptr), [&] {
    auto input = get_peer<IInputObj>(env, self);
    bstr_ptr text;
    input.check(input->get_Text(text.put()));
    if (!text.get()) return jstring(nullptr);
    return env->NewString(reinterpret_cast<const jchar *>(text.get()), static_cast<jsize>(text.length()));
  });
}

JNIEXPORT jbyteArray JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_data(JNIEnv *env, jobject self) {
  return guarded(env, jbyteArray(nullptr), [&] {
    auto input = get_peer<IInputObj>(env, self);
    variant data;
    input.check(input->get_Data(data.get()));
    jbyteArray bytes = nullptr;
    const bool done = variant_to_jbytes(env, data.get(), &bytes);
    local_ref<jbyteArray> owner(env, bytes);
    return done ? owner.release() : nullptr;
  });
}

JNIEXPORT jint JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_encryptionType(JNIEnv *env, jobject self) {
  return guarded(env, jint(0), [&] {
    auto input = get_peer<IInputObj>(env, self);
    LONG type = 0;
    input.check(input->get_EncryptionType(&type));
    return static_cast<jint>(type);
  });
}

JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_clear(JNIEnv *env, jobject self) {
  guarded(env, [&] {
    auto input = get_peer<IInputObj>(env, self);
    input.check(input->Clear());
  });
}

// A null array is VT_EMPTY; a value that cannot be converted is never sent.
JNIEXPORT void JNICALL Java_com_quillmere_signature_WizCtl_00024InputObj_setEncryption(JNIEnv *env, jobject self, jint type,
                                                                                       jbyteArray value) {
  guarded(env, [&] {
    auto input = get_peer<IInputObj>(env, self);
    variant key;
    if (!jbytes_to_variant(env, value, key.get())) return;
    input.check(input->SetEncryption(static_cast<LONG>(type), *key.get()));
  });
}

}  // extern "C"
