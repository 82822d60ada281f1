// Conversions between Java values and COM values. Each answers a boolean:
// false means the COM call is skipped and a Java exception is pending.
#pragma once
#include <jni.h>
#include <windows.h>
#include <oleauto.h>

namespace quillmere::jni {

// Java to COM.
bool jstring_to_bstr(JNIEnv *env, jstring s, BSTR *out);
bool jbytes_to_variant(JNIEnv *env, jbyteArray a, VARIANT *out);
bool jobject_to_variant(JNIEnv *env, jobject o, VARIANT *out);

// The primitive mapping table.
inline void store_boolean(VARIANT *v, jboolean b) { V_VT(v) = VT_BOOL; V_BOOL(v) = b ? VARIANT_TRUE : VARIANT_FALSE; }
inline void store_byte(VARIANT *v, jbyte b) { V_VT(v) = VT_INT; V_INT(v) = static_cast<INT>(b); }
inline void store_char(VARIANT *v, jchar c) { V_VT(v) = VT_UI2; V_UI2(v) = static_cast<USHORT>(c); }
inline void store_short(VARIANT *v, jshort s) { V_VT(v) = VT_I2; V_I2(v) = s; }
inline void store_int(VARIANT *v, jint i) { V_VT(v) = VT_I4; V_I4(v) = static_cast<LONG>(i); }
inline void store_long(VARIANT *v, jlong l) { V_VT(v) = VT_I8; V_I8(v) = static_cast<LONGLONG>(l); }
inline void store_float(VARIANT *v, jfloat f) { V_VT(v) = VT_R4; V_R4(v) = f; }
inline void store_double(VARIANT *v, jdouble d) { V_VT(v) = VT_R8; V_R8(v) = d; }

// COM to Java. `out` slots hold null on entry.
bool bstr_to_jstring(JNIEnv *env, BSTR b, jstring *out);
bool variant_to_jbytes(JNIEnv *env, const VARIANT *v, jbyteArray *out);
bool variant_to_jobject(JNIEnv *env, const VARIANT *v, jobject *out);
bool int_to_jinteger(JNIEnv *env, jint i, jobject *out);
bool date_to_jdate(JNIEnv *env, DATE d, jobject *out);

}  // namespace quillmere::jni
