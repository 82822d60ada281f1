// The typed wrappers of the named-property natives: one per Java value
// type, the same for every class. Each builds its VARIANT, hands it to the
// class's write body and clears it; the write body catches what fails in
// the peer call, the wrapper what fails around it (clearing the VARIANT).
#include "quillmere/jni/property_access.h"

namespace quillmere::jni {

namespace {

bool fill(JNIEnv *, jboolean value, VARIANT *out) { store_boolean(out, value); return true; }
bool fill(JNIEnv *, jbyte value, VARIANT *out) { store_byte(out, value); return true; }
bool fill(JNIEnv *, jchar value, VARIANT *out) { store_char(out, value); return true; }
bool fill(JNIEnv *, jshort value, VARIANT *out) { store_short(out, value); return true; }
bool fill(JNIEnv *, jint value, VARIANT *out) { store_int(out, value); return true; }
bool fill(JNIEnv *, jlong value, VARIANT *out) { store_long(out, value); return true; }
bool fill(JNIEnv *, jfloat value, VARIANT *out) { store_float(out, value); return true; }
bool fill(JNIEnv *, jdouble value, VARIANT *out) { store_double(out, value); return true; }
// The type is set only once the text is there: a null String sends VT_BSTR
// with a null BSTR, a failed conversion sends nothing.
bool fill(JNIEnv *env, jstring value, VARIANT *out) {
  V_BSTR(out) = nullptr;
  if (!jstring_to_bstr(env, value, &V_BSTR(out))) return false;
  V_VT(out) = VT_BSTR;
  return true;
}
// A null array leaves the VARIANT empty.
bool fill(JNIEnv *env, jbyteArray value, VARIANT *out) { return jbytes_to_variant(env, value, out); }

template <class Value> void set_typed(JNIEnv *env, jobject self, jstring name, Value value, property_writer write) noexcept {
  guarded(env, [&] {
    variant v;
    if (fill(env, value, v.get())) write(env, self, name, *v.get());
    if (const HRESULT hr = v.clear(); FAILED(hr)) raise_com_error(hr);
  });
}

}  // namespace

void set_property(JNIEnv *env, jobject self, jstring name, jboolean value, property_writer write) noexcept { set_typed(env, self, name, value, write); }
void set_property(JNIEnv *env, jobject self, jstring name, jbyte value, property_writer write) noexcept { set_typed(env, self, name, value, write); }
void set_property(JNIEnv *env, jobject self, jstring name, jchar value, property_writer write) noexcept { set_typed(env, self, name, value, write); }
void set_property(JNIEnv *env, jobject self, jstring name, jshort value, property_writer write) noexcept { set_typed(env, self, name, value, write); }
void set_property(JNIEnv *env, jobject self, jstring name, jint value, property_writer write) noexcept { set_typed(env, self, name, value, write); }
void set_property(JNIEnv *env, jobject self, jstring name, jlong value, property_writer write) noexcept { set_typed(env, self, name, value, write); }
void set_property(JNIEnv *env, jobject self, jstring name, jfloat value, property_writer write) noexcept { set_typed(env, self, name, value, write); }
void set_property(JNIEnv *env, jobject self, jstring name, jdouble value, property_writer write) noexcept { set_typed(env, self, name, value, write); }
void set_property(JNIEnv *env, jobject self, jstring name, jstring value, property_writer write) noexcept { set_typed(env, self, name, value, write); }
void set_property(JNIEnv *env, jobject self, jstring name, jbyteArray value, property_writer write) noexcept { set_typed(env, self, name, value, write); }

void set_property(JNIEnv *env, jobject self, jstring name, jobject value, property_writer write) noexcept {
  guarded(env, [&] {
    // Declared before the VARIANT: a VT_DISPATCH value is released while
    // COM is still initialised on the thread.
    com_call_init com;
    variant v;
    if (jobject_to_variant(env, value, v.get())) write(env, self, name, *v.get());
    if (const HRESULT hr = v.clear(); FAILED(hr)) raise_com_error(hr);
  });
}

}  // namespace quillmere::jni
