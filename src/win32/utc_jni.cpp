// Value conversions between Java and COM.
#include "quillmere/jni/utc_jni.h"

#include <optional>

#include "quillmere/jni/errors.h"
#include "quillmere/jni/local_ref.h"
#include "quillmere/jni/peer.h"

namespace quillmere::jni {
namespace {

// The class `name` if `o` is an instance of it.
bool is_instance(JNIEnv *env, jobject o, const char *name) {
  // A name that cannot be found counts as "not an instance": FindClass leaves an exception
  // pending, and it must be cleared before the caller goes on to test further names. The local
  // reference is dropped on each call, so loops over many names do not pile up references.
  local_ref<jclass> cls(env, env->FindClass(name));
  if (!cls) {
    env->ExceptionClear();
    return false;
  }
  return env->IsInstanceOf(o, cls.get()) == JNI_TRUE;
}

void clear_or_raise(VARIANT *v) {
  const HRESULT hr = VariantClear(v);
  if (FAILED(hr)) raise_com_error(hr);
}

// The boxed numbers, in the order they are examined.
enum class boxed { integer, long_, short_, float_, double_, byte_ };
// `kind` selects the Call...Method used in store_boxed_number, so its return type must agree with
// `signature`; a new row needs a matching case there.
struct boxed_row {
  boxed kind;
  const char *cls;
  const char *getter;
  const char *signature;
};
// These classes are final and unrelated, so at most one row can match and the order affects only
// how many look-ups are made.
constexpr boxed_row boxed_numbers[] = {
    {boxed::integer, "java/lang/Integer", "intValue", "()I"},  {boxed::long_, "java/lang/Long", "longValue", "()J"},
    {boxed::short_, "java/lang/Short", "shortValue", "()S"},   {boxed::float_, "java/lang/Float", "floatValue", "()F"},
    {boxed::double_, "java/lang/Double", "doubleValue", "()D"}, {boxed::byte_, "java/lang/Byte", "byteValue", "()B"},
};

// The peer classes a value may be, in order (eSeal is not among them).
constexpr const char *peer_classes[] = {
    "com/quillmere/signature/SigObj",
    "com/quillmere/signature/SigCtl",
    "com/quillmere/signature/WizCtl",
    "com/quillmere/signature/WizCtl$InputObj",
    "com/quillmere/signature/WizCtl$ObjectOptions",
    "com/quillmere/signature/Hash",
    "com/quillmere/signature/Key",
    "com/quillmere/signature/DynamicCapture",
};

void raise_corruption(JNIEnv *env) {
  throw_java_exception(env, OLESTR("internal corruption in conversion of java object to COM variant"));
}

// Tries the boxed-number rows in order: empty when none matched, otherwise
// whether the value was stored.
std::optional<bool> store_boxed_number(JNIEnv *env, jobject o, VARIANT *out) {
  // A Long holding 5 fails the Integer row, matches the second one and is stored through longValue
  // and store_long. A BigDecimal matches no row, so the result is empty and the caller goes on
  // with its other tests.
  for (const boxed_row &row : boxed_numbers) {
    local_ref<jclass> cls(env, env->FindClass(row.cls));
    if (!cls) {
      env->ExceptionClear();
      continue;
    }
    if (!env->IsInstanceOf(o, cls.get())) continue;
    jmethodID getter = env->GetMethodID(cls.get(), row.getter, row.signature);
    if (!getter) {
      env->ExceptionClear();
      continue;
    }
    switch (row.kind) {
      case boxed::integer: store_int(out, env->CallIntMethod(o, getter)); break;
      case boxed::long_: store_long(out, env->CallLongMethod(o, getter)); break;
      case boxed::short_: store_short(out, env->CallShortMethod(o, getter)); break;
      case boxed::float_: store_float(out, env->CallFloatMethod(o, getter)); break;
      case boxed::double_: store_double(out, env->CallDoubleMethod(o, getter)); break;
      case boxed::byte_: store_byte(out, env->CallByteMethod(o, getter)); break;
      default:
        raise_corruption(env);  // a row without its store case
        return false;
    }
    // After a throw the getter's return value means nothing, although `out` has already been
    // filled from it; false tells the caller not to use it.
    return !env->ExceptionCheck();  // a getter that threw
  }
  return std::nullopt;
}

}  // namespace

// Whatever `*out` holds on entry is freed, so it must be null or a valid BSTR, never uninitialised
// memory. A null String succeeds with a null BSTR, whereas an empty String yields an allocated
// BSTR of length 0.
bool jstring_to_bstr(JNIEnv *env, jstring s, BSTR *out) {
  SysFreeString(*out);
  *out = nullptr;
  if (!s) return true;
  // The characters are not guaranteed to be NUL-terminated, so the BSTR is built from the explicit
  // length; this also keeps NULs inside the text. A null result means the JVM has already raised
  // its own exception.
  const jchar *chars = env->GetStringChars(s, nullptr);
  if (!chars) return false;
  *out = SysAllocStringLen(reinterpret_cast<const OLECHAR *>(chars), static_cast<UINT>(env->GetStringLength(s)));
  env->ReleaseStringChars(s, chars);
  if (!*out) {
    throw_java_exception(env, OLESTR("COM error: out of memory"));
    return false;
  }
  return true;
}

// `out` must be an initialised VARIANT, since its old content is cleared first. A null array
// succeeds as VT_EMPTY; an array of length 0 becomes a real SAFEARRAY with no elements, so the two
// stay distinct.
bool jbytes_to_variant(JNIEnv *env, jbyteArray a, VARIANT *out) {
  VariantClear(out);
  if (!a) return true;
  const jsize n = env->GetArrayLength(a);
  SAFEARRAY *array = SafeArrayCreateVectorEx(VT_UI1, 0, static_cast<ULONG>(n), nullptr);
  if (!array) return false;
  V_ARRAY(out) = array;
  // The bytes are copied once, straight from the Java array into the
  // SAFEARRAY's data.
  void *data = nullptr;
  HRESULT hr = SafeArrayAccessData(array, &data);
  if (SUCCEEDED(hr)) {
    if (n > 0) env->GetByteArrayRegion(a, 0, n, static_cast<jbyte *>(data));
    hr = SafeArrayUnaccessData(array);
  }
  // The type is set before the failure check so that the VARIANT owns the array on both paths, and
  // the caller's clear frees it even when this returns false.
  V_VT(out) = VT_ARRAY | VT_UI1;
  if (FAILED(hr)) {
    throw_java_exception(env, OLESTR("Win32 error: hresult %#08x"), static_cast<unsigned int>(hr));
    return false;
  }
  return !env->ExceptionCheck();
}

// Tests the Java type step by step and stores the first match; a type that matches nothing ends in
// a Java exception. A null object is a success and leaves VT_EMPTY, so a setter still sends a
// value for it.
bool jobject_to_variant(JNIEnv *env, jobject o, VARIANT *out) {
  clear_or_raise(out);
  if (!env) return false;
  if (!o) return true;

  // This one test spares other objects the six boxed-number look-ups. A Number outside the table
  // falls through to the exception at the end.
  if (is_instance(env, o, "java/lang/Number")) {
    if (const std::optional<bool> stored = store_boxed_number(env, o, out)) return *stored;
  }

  if (is_instance(env, o, "java/lang/Character")) {
    local_ref<jclass> cls(env, env->FindClass("java/lang/Character"));
    jmethodID getter = env->GetMethodID(cls.get(), "charValue", "()C");
    if (!getter) return false;
    store_char(out, env->CallCharMethod(o, getter));
    return !env->ExceptionCheck();
  }
  if (is_instance(env, o, "java/lang/Boolean")) {
    local_ref<jclass> cls(env, env->FindClass("java/lang/Boolean"));
    jmethodID getter = env->GetMethodID(cls.get(), "booleanValue", "()Z");
    if (!getter) return false;
    store_boolean(out, env->CallBooleanMethod(o, getter));
    return !env->ExceptionCheck();
  }
  if (is_instance(env, o, "java/lang/String")) {
    clear_or_raise(out);
    // jstring_to_bstr frees what it finds in this slot, and clearing a VARIANT does not promise a
    // null there. The type stays VT_EMPTY until the text exists, so a failure leaves nothing to
    // free.
    V_BSTR(out) = nullptr;
    if (!jstring_to_bstr(env, static_cast<jstring>(o), &V_BSTR(out))) return false;
    V_VT(out) = VT_BSTR;
    return true;
  }
  if (is_instance(env, o, "[B")) {
    clear_or_raise(out);
    return jbytes_to_variant(env, static_cast<jbyteArray>(o), out);
  }
  // The first class that matches decides: if its peer is missing, the conversion fails and later
  // names are not tried.
  for (const char *name : peer_classes) {
    if (!is_instance(env, o, name)) continue;
    peer_ptr<IDispatch> peer = get_peer<IDispatch>(env, o);
    if (!peer) {
      throw_java_exception(env, OLESTR("Conversion of quillmere java native object to COM failed"));
      return false;
    }
    clear_or_raise(out);
    V_VT(out) = VT_DISPATCH;
    V_DISPATCH(out) = peer.get();
    // VariantClear releases the pointer in a VT_DISPATCH value, so the VARIANT needs a reference
    // of its own.
    peer->AddRef();
    return true;
  }
  throw_java_exception(env, OLESTR("Conversion of java object to COM variant not implemented for the type provided"));
  return false;
}

// A null BSTR succeeds without touching `*out`, so callers set it to null beforehand and get a
// Java null, not an empty String. SysStringLen supplies the length, so embedded NULs survive.
bool bstr_to_jstring(JNIEnv *env, BSTR b, jstring *out) {
  if (!b) return true;
  *out = env->NewString(reinterpret_cast<const jchar *>(b), static_cast<jsize>(SysStringLen(b)));
  return *out != nullptr;
}

// VT_EMPTY also succeeds and leaves `*out` as it was; types other than that and a byte array raise
// an exception.
bool variant_to_jbytes(JNIEnv *env, const VARIANT *v, jbyteArray *out) {
  if (V_VT(v) == (VT_ARRAY | VT_UI1)) {
    SAFEARRAY *array = V_ARRAY(v);
    // Only with a single dimension does rgsabound[0] give the whole size; the elements are one
    // byte each, so its count is also the byte count.
    if (SafeArrayGetDim(array) != 1) {
      throw_java_exception(env, OLESTR("COM Error: cannot convert multi-dimensional variant to jbyteArray"));
      return false;
    }
    void *data = nullptr;
    HRESULT hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr)) {
      throw_java_exception(env, OLESTR("Win32 error: hresult %#08x"), static_cast<unsigned int>(hr));
      return false;
    }
    const auto n = static_cast<jsize>(array->rgsabound[0].cElements);
    *out = env->NewByteArray(n);
    // A failed allocation only skips the copy, because the data is still locked and
    // SafeArrayUnaccessData has to run.
    if (*out) env->SetByteArrayRegion(*out, 0, n, static_cast<const jbyte *>(data));
    hr = SafeArrayUnaccessData(array);
    if (FAILED(hr)) {
      throw_java_exception(env, OLESTR("Win32 error: hresult %#08x"), static_cast<unsigned int>(hr));
      return false;
    }
    return true;
  }
  if (V_VT(v) == VT_EMPTY) return true;
  WCHAR message[256];
  _snwprintf(message, 255, OLESTR("COM Error: no conversion available from variant(%x) to jbyteArray"),
             static_cast<unsigned int>(V_VT(v)));
  // _snwprintf adds no terminator when the text fills all 255 units, so the last one is set by
  // hand.
  message[255] = 0;
  throw_java_exception(env, OLESTR("%ls"), message);
  return false;
}

// Covers fewer types than jobject_to_variant produces: a VT_DISPATCH value, for instance, raises
// an exception here. `*out` should be null on entry, because the VT_I4 path asserts it.
bool variant_to_jobject(JNIEnv *env, const VARIANT *v, jobject *out) {
  switch (V_VT(v)) {
    case VT_EMPTY:
    case VT_NULL:
      *out = nullptr;
      return true;
    case VT_I4:
      return int_to_jinteger(env, V_I4(v), out);
    case VT_BSTR: {
      jstring s = nullptr;
      const bool ok = bstr_to_jstring(env, V_BSTR(v), &s);
      *out = s;
      return ok;
    }
    case VT_BSTR | VT_BYREF: {
      jstring s = nullptr;
      // A null reference is read as a null BSTR and so gives a Java null.
      const bool ok = bstr_to_jstring(env, V_BSTRREF(v) ? *V_BSTRREF(v) : nullptr, &s);
      *out = s;
      return ok;
    }
    case VT_ARRAY | VT_UI1: {
      jbyteArray a = nullptr;
      const bool ok = variant_to_jbytes(env, v, &a);
      *out = a;
      return ok;
    }
    default:
      throw_java_exception(env, OLESTR("Conversion of COM variant to java object not implemented"));
      return false;
  }
}

// `*out` must be null on entry. If NewObject fails, the JVM's exception stays pending and the
// result is false.
bool int_to_jinteger(JNIEnv *env, jint i, jobject *out) {
  if (*out != nullptr) assertion_failure("utc_jni", 257);
  local_ref<jclass> cls(env, env->FindClass("java/lang/Integer"));
  if (!cls) {
    // The JVM's pending exception is removed first, since most JNI calls are not allowed while one
    // is pending; the layer's own message then replaces it.
    env->ExceptionClear();
    throw_java_exception(env, OLESTR("class java/lang/Integer not found"));
    return false;
  }
  jmethodID ctor = env->GetMethodID(cls.get(), "<init>", "(I)V");
  if (!ctor) {
    env->ExceptionClear();
    throw_java_exception(env, OLESTR("java.lang.Integer() not found"));
    return false;
  }
  *out = env->NewObject(cls.get(), ctor, i);
  return *out != nullptr;
}

// Goes from DATE through SYSTEMTIME and FILETIME to Java milliseconds with no time-zone shift, so
// the DATE is taken as UTC. `*out` must be null on entry.
bool date_to_jdate(JNIEnv *env, DATE d, jobject *out) {
  if (*out != nullptr) assertion_failure("utc_jni", 284);
  SYSTEMTIME st;
  if (!VariantTimeToSystemTime(d, &st)) {
    throw_java_exception(env, OLESTR("VariantTimeToSystemTime()"));
    return false;
  }
  FILETIME ft;
  // FILETIME starts in 1601, so an earlier year, which a DATE can hold, fails here.
  if (!SystemTimeToFileTime(&st, &ft)) {
    throw_java_exception(env, OLESTR("SystemTimeToFileTime()"));
    return false;
  }
  constexpr ULONGLONG unix_epoch = 116444736000000000ULL;
  const ULONGLONG t = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // FILETIME counts 100 ns units, 10,000 to the millisecond. DATE 25570.0 is 2 January 1970,
  // 864,000,000,000 units past the epoch, which gives 86,400,000 ms. Earlier dates than 1970
  // become 0; the comparison keeps the unsigned subtraction from wrapping.
  const jlong ms = t > unix_epoch ? static_cast<jlong>((t - unix_epoch) / 10000) : 0;
  local_ref<jclass> cls(env, env->FindClass("java/util/Date"));
  if (!cls) {
    env->ExceptionClear();
    throw_java_exception(env, OLESTR("class java/util/Data not found"));
    return false;
  }
  jmethodID ctor = env->GetMethodID(cls.get(), "<init>", "(J)V");
  if (!ctor) {
    env->ExceptionClear();
    throw_java_exception(env, OLESTR("java.util.Data() not found"));
    return false;
  }
  *out = env->NewObject(cls.get(), ctor, ms);
  return *out != nullptr;
}

}  // namespace quillmere::jni
