// Named property access: the read body and the write body behind every
// getProperty/setProperty native (templates over the peer's interface and
// its read or set operation), the typed wrappers that build the VARIANT of
// each Java value type once for all classes, and the list of value types
// from which each class's exports are generated.
#pragma once
#include <jni.h>
#include <windows.h>
#include <oleauto.h>

#include "quillmere/jni/com_ptr.h"
#include "quillmere/jni/errors.h"
#include "quillmere/jni/peer.h"
#include "quillmere/jni/utc_jni.h"

namespace quillmere::jni {

// Reads the property `name` of self's peer through Read, the peer's
// read-property operation (name, out VARIANT): a new local reference, or
// null with a Java exception pending. The VARIANT, then the name, then the
// peer are released, in that order.
template <class I, auto Read> jobject read_property(JNIEnv *env, jobject self, jstring name) noexcept {
  return guarded(env, jobject(nullptr), [&]() -> jobject {
    auto peer = get_peer<I>(env, self);
    bstr_ptr property;
    if (!jstring_to_bstr(env, name, property.put())) return nullptr;
    variant value;
    I *target = peer.operator->();
    peer.check((target->*Read)(property.get(), value.get()));
    jobject result = nullptr;
    variant_to_jobject(env, value.get(), &result);
    return result;
  });
}

// Sets the property `name` of self's peer to `value` through Write, the
// peer's set-property operation (name, VARIANT by value, out flag). The
// peer gets a copy of the structure and owns nothing of it; the caller
// keeps and clears the VARIANT. The flag is not read.
template <class I, auto Write> void write_property(JNIEnv *env, jobject self, jstring name, const VARIANT &value) noexcept {
  guarded(env, [&] {
    auto peer = get_peer<I>(env, self);
    bstr_ptr property;
    if (!jstring_to_bstr(env, name, property.put())) return;
    VARIANT_BOOL done = VARIANT_FALSE;
    I *target = peer.operator->();
    peer.check((target->*Write)(property.get(), value, &done));
  });
}

// A class's write body, as the typed wrappers call it.
using property_writer = void (*)(JNIEnv *env, jobject self, jstring name, const VARIANT &value);

// The typed wrappers: each builds the VARIANT of its value (the primitive
// mapping table; a String as VT_BSTR, a byte[] as VT_ARRAY | VT_UI1), hands
// it to `write` and clears it. A value that cannot be converted leaves its
// Java exception pending and the peer uncalled.
void set_property(JNIEnv *env, jobject self, jstring name, jboolean value, property_writer write) noexcept;
void set_property(JNIEnv *env, jobject self, jstring name, jbyte value, property_writer write) noexcept;
void set_property(JNIEnv *env, jobject self, jstring name, jchar value, property_writer write) noexcept;
void set_property(JNIEnv *env, jobject self, jstring name, jshort value, property_writer write) noexcept;
void set_property(JNIEnv *env, jobject self, jstring name, jint value, property_writer write) noexcept;
void set_property(JNIEnv *env, jobject self, jstring name, jlong value, property_writer write) noexcept;
void set_property(JNIEnv *env, jobject self, jstring name, jfloat value, property_writer write) noexcept;
void set_property(JNIEnv *env, jobject self, jstring name, jdouble value, property_writer write) noexcept;
void set_property(JNIEnv *env, jobject self, jstring name, jstring value, property_writer write) noexcept;
void set_property(JNIEnv *env, jobject self, jstring name, jbyteArray value, property_writer write) noexcept;
// Any Java object, converted by jobject_to_variant with COM initialised on
// the thread for the whole wrapper, so that a VT_DISPATCH value is released
// before COM is uninitialised.
void set_property(JNIEnv *env, jobject self, jstring name, jobject value, property_writer write) noexcept;

}  // namespace quillmere::jni

// The ten value types of every setProperty family, as M(cls, code, type):
// the JNI type code that ends the export's name, and the JNI type of the
// value. QM_PROPERTY_VALUES_AND_OBJECT adds the Object overload.
#define QM_PROPERTY_VALUES(M, cls) \
  M(cls, Z, jboolean)              \
  M(cls, B, jbyte)                 \
  M(cls, C, jchar)                 \
  M(cls, S, jshort)                \
  M(cls, I, jint)                  \
  M(cls, J, jlong)                 \
  M(cls, F, jfloat)                \
  M(cls, D, jdouble)               \
  M(cls, Ljava_lang_String_2, jstring) \
  M(cls, _3B, jbyteArray)
#define QM_PROPERTY_VALUES_AND_OBJECT(M, cls) \
  QM_PROPERTY_VALUES(M, cls)                  \
  M(cls, Ljava_lang_Object_2, jobject)
