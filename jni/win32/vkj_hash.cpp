// Natives of com.quillmere.signature.Hash.
#include "quillmere/jni/natives.h"

using namespace quillmere::jni;
using namespace QmSigCOMLib;

namespace {

// Hands one typed value to the peer's add operation.
template <class Store> void add_value(JNIEnv *env, jobject self, Store &&store) {
  guarded(env, [&] {
    auto hash = get_peer<IHash>(env, self);
    // Declared after the peer, so it is cleared first, and also when the check below raises an
    // error: a BSTR or array that store put in is freed on each way out.
    variant value;
    // False means the Java value did not convert. Add is then not called, so the hash never
    // receives a half-built value.
    if (!store(value.get())) return;
    hash.check(hash->Add(*value.get()));
  });
}

// Each byte of each unit, low byte first, in hexadecimal without leading
// zeros; every unit of the BSTR, also past a zero unit.
std::u16string digest_text(BSTR digest) {
  static const char16_t digits[] = u"0123456789abcdef";
  std::u16string text;
  // SysStringLen answers 0 for a null BSTR, so a null digest gives an empty text and the loop
  // never reads through the pointer.
  const UINT units = SysStringLen(digest);
  // Four digits is the most one 16-bit unit can give, so the text does not grow while it is
  // filled.
  text.reserve(units * 4);
  // Byte 0x1F gives "1f", 0x0A gives "a" and 0x00 gives "0". The unit 0x0A1F therefore becomes
  // "1fa", and the text's length depends on the digest's values as well as its size.
  auto put = [&](unsigned byte) {
    if (byte >= 16) text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 15]);
  };
  for (UINT i = 0; i < units; ++i) {
    const auto unit = static_cast<unsigned>(digest[i]);
    put(unit & 0xFF);
    put(unit >> 8);
  }
  return text;
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_quillmere_signature_Hash_ctor(JNIEnv *env, jobject self) {
  construct_peer(env, self, CLSID_Hash, OLESTR("create Hash COM object failed"));
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_Hash_close(JNIEnv *env, jobject self) { close_peer(env, self); }
// An object that was closed can still be finalized, so close_peer can run twice for the same self.
JNIEXPORT void JNICALL Java_com_quillmere_signature_Hash_finalize(JNIEnv *env, jobject self) { close_peer(env, self); }

JNIEXPORT jint JNICALL Java_com_quillmere_signature_Hash_type__(JNIEnv *env, jobject self) {
  return guarded(env, jint(0), [&] {
    auto hash = get_peer<IHash>(env, self);
    LONG type = 0;
    hash.check(hash->get_Type(&type));
    return static_cast<jint>(type);
  });
}

JNIEXPORT void JNICALL Java_com_quillmere_signature_Hash_type__I(JNIEnv *env, jobject self, jint type) {
  guarded(env, [&] {
    auto hash = get_peer<IHash>(env, self);
    // The number goes on without a range check; a refusal by the peer surfaces through check.
    hash.check(hash->put_Type(static_cast<LONG>(type)));
  });
}

JNIEXPORT void JNICALL Java_com_quillmere_signature_Hash_add__Z(JNIEnv *env, jobject self, jboolean v) {
  // The primitive overloads have no conversion that can fail, so their lambdas return true and Add
  // is always reached once the peer is found.
  add_value(env, self, [&](VARIANT *out) { store_boolean(out, v); return true; });
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_Hash_add__B(JNIEnv *env, jobject self, jbyte v) {
  add_value(env, self, [&](VARIANT *out) { store_byte(out, v); return true; });
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_Hash_add__C(JNIEnv *env, jobject self, jchar v) {
  add_value(env, self, [&](VARIANT *out) { store_char(out, v); return true; });
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_Hash_add__S(JNIEnv *env, jobject self, jshort v) {
  add_value(env, self, [&](VARIANT *out) { store_short(out, v); return true; });
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_Hash_add__I(JNIEnv *env, jobject self, jint v) {
  add_value(env, self, [&](VARIANT *out) { store_int(out, v); return true; });
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_Hash_add__J(JNIEnv *env, jobject self, jlong v) {
  add_value(env, self, [&](VARIANT *out) { store_long(out, v); return true; });
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_Hash_add__F(JNIEnv *env, jobject self, jfloat v) {
  add_value(env, self, [&](VARIANT *out) { store_float(out, v); return true; });
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_Hash_add__D(JNIEnv *env, jobject self, jdouble v) {
  add_value(env, self, [&](VARIANT *out) { store_double(out, v); return true; });
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_Hash_add__Ljava_lang_String_2(JNIEnv *env, jobject self, jstring v) {
  add_value(env, self, [&](VARIANT *out) {
    // Type and null pointer are set before the conversion, so the VARIANT can be cleared even if
    // that fails. A null Java string is added as a VT_BSTR holding null.
    V_VT(out) = VT_BSTR;
    V_BSTR(out) = nullptr;
    return jstring_to_bstr(env, v, &V_BSTR(out));
  });
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_Hash_add___3B(JNIEnv *env, jobject self, jbyteArray v) {
  // A null array, unlike a null string, is added as VT_EMPTY.
  add_value(env, self, [&](VARIANT *out) { return jbytes_to_variant(env, v, out); });
}

JNIEXPORT void JNICALL Java_com_quillmere_signature_Hash_clear(JNIEnv *env, jobject self) {
  guarded(env, [&] {
    auto hash = get_peer<IHash>(env, self);
    hash.check(hash->Clear());
  });
}

JNIEXPORT jstring JNICALL Java_com_quillmere_signature_Hash_hash(JNIEnv *env, jobject self) {
  return guarded(env, jstring(nullptr), [&] {
    auto hash = get_peer<IHash>(env, self);
    bstr_ptr digest;
    hash.check(hash->get_Hash(digest.put()));
    const std::u16string text = digest_text(digest.get());
    // The length is passed explicitly, as NewString expects no terminator. A null digest arrives
    // in Java as "", not as null.
    return env->NewString(reinterpret_cast<const jchar *>(text.data()), static_cast<jsize>(text.size()));
  });
}

// In an export name _1 stands for an underscore, so the Java method is _none. These natives are
// static and use no peer, so they work before any Hash is constructed.
JNIEXPORT jint JNICALL Java_com_quillmere_signature_Hash__1none(JNIEnv *, jclass) { return 0; }
JNIEXPORT jint JNICALL Java_com_quillmere_signature_Hash__1md5(JNIEnv *, jclass) { return 1; }
JNIEXPORT jint JNICALL Java_com_quillmere_signature_Hash__1sha1(JNIEnv *, jclass) { return 2; }
JNIEXPORT jint JNICALL Java_com_quillmere_signature_Hash__1sha224(JNIEnv *, jclass) { return 3; }
JNIEXPORT jint JNICALL Java_com_quillmere_signature_Hash__1sha256(JNIEnv *, jclass) { return 4; }
JNIEXPORT jint JNICALL Java_com_quillmere_signature_Hash__1sha384(JNIEnv *, jclass) { return 5; }
JNIEXPORT jint JNICALL Java_com_quillmere_signature_Hash__1sha512(JNIEnv *, jclass) { return 6; }

}  // extern "C"
