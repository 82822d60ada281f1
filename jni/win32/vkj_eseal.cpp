// Natives of com.quillmere.signature.eSeal: its settings, each one operation
// of the seal read or written with one conversion of a kind below, and its
// capture. The seal is looked up under its extended interface; the
// operations used belong to IeSeal, and failures are reported for it.
#include <cstdint>

#include "capture_arguments.h"
#include "quillmere/jni/natives.h"

using namespace quillmere::jni;
using namespace QmSigCOMLib;

namespace {

// How a setting crosses: its COM type and Java type, and the conversion
// each way.
struct as_int {
  using com = LONG;
  using java = jint;
  static java to_java(JNIEnv *, com v) { return static_cast<java>(v); }
  static com to_com(java v) { return static_cast<com>(v); }
};
// The low 16 bits, signed (70000 arrives as 4464, 65535 as -1); read back
// sign-extended.
struct as_short {
  using com = SHORT;
  using java = jint;
  static java to_java(JNIEnv *, com v) { return static_cast<java>(v); }
  static com to_com(java v) { return static_cast<com>(static_cast<std::uint16_t>(v)); }
};
// Any non-zero VARIANT_BOOL reads as true; true is written as VARIANT_TRUE.
struct as_boolean {
  using com = VARIANT_BOOL;
  using java = jboolean;
  static java to_java(JNIEnv *, com v) { return v != 0 ? JNI_TRUE : JNI_FALSE; }
  static com to_com(java v) { return v ? VARIANT_TRUE : VARIANT_FALSE; }
};

template <class Kind> using reader = HRESULT (STDMETHODCALLTYPE IeSeal::*)(typename Kind::com *);
template <class Kind> using writer = HRESULT (STDMETHODCALLTYPE IeSeal::*)(typename Kind::com);

template <class Kind> typename Kind::java read_setting(JNIEnv *env, jobject self, reader<Kind> read) noexcept {
  return guarded(env, typename Kind::java(0), [&] {
    auto seal = get_peer<IeSeal2>(env, self);
    typename Kind::com value = 0;
    IeSeal *target = seal.operator->();
    check((target->*read)(&value), target, IID_IeSeal);
    return Kind::to_java(env, value);
  });
}

template <class Kind> void write_setting(JNIEnv *env, jobject self, writer<Kind> write, typename Kind::java value) noexcept {
  guarded(env, [&] {
    auto seal = get_peer<IeSeal2>(env, self);
    IeSeal *target = seal.operator->();
    check((target->*write)(Kind::to_com(value)), target, IID_IeSeal);
  });
}

// A null BSTR reads as null, an empty one as "".
jstring read_text(JNIEnv *env, jobject self, HRESULT (STDMETHODCALLTYPE IeSeal::*read)(BSTR *)) noexcept {
  return guarded(env, jstring(nullptr), [&] {
    auto seal = get_peer<IeSeal2>(env, self);
    bstr_ptr text;
    IeSeal *target = seal.operator->();
    check((target->*read)(text.put()), target, IID_IeSeal);
    jstring result = nullptr;
    bstr_to_jstring(env, text.get(), &result);
    return result;
  });
}

// A null Java string is written as a null BSTR.
void write_text(JNIEnv *env, jobject self, HRESULT (STDMETHODCALLTYPE IeSeal::*write)(BSTR), jstring value) noexcept {
  guarded(env, [&] {
    auto seal = get_peer<IeSeal2>(env, self);
    bstr_ptr text;
    if (!jstring_to_bstr(env, value, text.put())) return;
    IeSeal *target = seal.operator->();
    check((target->*write)(text.get()), target, IID_IeSeal);
  });
}

jint capture(JNIEnv *env, jobject self, jobject control, jint number, jstring who, jstring why, jobject hash,
             jobject key) noexcept {
  return guarded(env, jint(0), [&]() -> jint {
    auto seal = get_peer<IeSeal2>(env, self);
    const capture_inputs inputs(env, control, who, why, hash, key);
    if (!inputs.arguments) return 0;
    const capture_arguments &args = *inputs.arguments;
    LONG status = 0;
    check(seal->Capture(inputs.control.get(), static_cast<LONG>(number), args.who(), args.why(), args.hash(),
                        args.key(), &status),
          seal.get(), IID_IeSeal);
    return status;
  });
}

}  // namespace

#define QM_ESEAL(name) Java_com_quillmere_signature_eSeal_##name
// A setting with a reader and a writer (overloaded: long export names), and
// one with a reader only.
#define QM_ESEAL_SETTING(method, operation, kind, code)                                                 \
  JNIEXPORT kind::java JNICALL QM_ESEAL(method##__)(JNIEnv * env, jobject self) {                       \
    return read_setting<kind>(env, self, &IeSeal::get_##operation);                                     \
  }                                                                                                     \
  JNIEXPORT void JNICALL QM_ESEAL(method##__##code)(JNIEnv * env, jobject self, kind::java value) {      \
    write_setting<kind>(env, self, &IeSeal::put_##operation, value);                                    \
  }
#define QM_ESEAL_READ_ONLY(method, operation, kind)                                                     \
  JNIEXPORT kind::java JNICALL QM_ESEAL(method)(JNIEnv * env, jobject self) {                           \
    return read_setting<kind>(env, self, &IeSeal::get_##operation);                                     \
  }

extern "C" {

JNIEXPORT void JNICALL Java_com_quillmere_signature_eSeal_ctor(JNIEnv *env, jobject self) {
  construct_peer(env, self, CLSID_eSeal, OLESTR("create eSeal COM object failed"));
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_eSeal_close(JNIEnv *env, jobject self) { close_peer(env, self); }
JNIEXPORT void JNICALL Java_com_quillmere_signature_eSeal_finalize(JNIEnv *env, jobject self) { close_peer(env, self); }

JNIEXPORT jstring JNICALL Java_com_quillmere_signature_eSeal_url__(JNIEnv *env, jobject self) {
  return read_text(env, self, &IeSeal::get_URL);
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_eSeal_url__Ljava_lang_String_2(JNIEnv *env, jobject self, jstring url) {
  write_text(env, self, &IeSeal::put_URL, url);
}
QM_ESEAL_SETTING(hAlign, HAlign, as_int, I)
QM_ESEAL_SETTING(vAlign, VAlign, as_int, I)
QM_ESEAL_SETTING(hScale, HScale, as_short, I)
QM_ESEAL_SETTING(vScale, VScale, as_short, I)
QM_ESEAL_SETTING(transparency, Transparency, as_short, I)
QM_ESEAL_SETTING(cacheImage, CacheImage, as_boolean, Z)
QM_ESEAL_READ_ONLY(width, Width, as_int)
QM_ESEAL_READ_ONLY(height, Height, as_int)
JNIEXPORT jstring JNICALL Java_com_quillmere_signature_eSeal_name__(JNIEnv *env, jobject self) {
  return read_text(env, self, &IeSeal::get_Name);
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_eSeal_name__Ljava_lang_String_2(JNIEnv *env, jobject self, jstring name) {
  write_text(env, self, &IeSeal::put_Name, name);
}
JNIEXPORT jstring JNICALL Java_com_quillmere_signature_eSeal_id(JNIEnv *env, jobject self) {
  return read_text(env, self, &IeSeal::get_Id);
}

JNIEXPORT jint JNICALL Java_com_quillmere_signature_eSeal_capture(JNIEnv *env, jobject self, jobject control, jint number,
                                                                  jstring who, jstring why, jobject hash, jobject key) {
  return capture(env, self, control, number, who, why, hash, key);
}

}  // extern "C"
