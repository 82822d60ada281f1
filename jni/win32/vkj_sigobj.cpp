// Natives of com.quillmere.signature.SigObj: the signature's data, text,
// ink, capture facts, integrity checks, rendering and encoded bitmaps, each
// handed to the signature object's second extension, and the render flags.
// None writes a trace record.
#include "quillmere/jni/natives.h"
#include "quillmere/jni/local_ref.h"

using namespace quillmere::jni;
using namespace QmSigCOMLib;

namespace {

using signature_peer = peer_ptr<ISigObj3>;

// Calls `operation` on the signature object. A failure is raised for the
// interface that declares the operation (the class of the member pointer),
// since the object tells per interface whether it has error information.
template <class Declaring, class... Params, class... Args>
void call(const signature_peer &sig, HRESULT (STDMETHODCALLTYPE Declaring::*operation)(Params...), Args &&...args) {
  // Taking the pointer through operator-> first stops an empty peer here, before the member call
  // below could go through null.
  ISigObj3 *object = sig.operator->();  // E_POINTER for a failed look-up
  // Declaring is deduced from the member pointer: &ISigObj::get_Width reports its failure for
  // ISigObj, &ISigObj2::get_CrossedOut for ISigObj2. The cast compiles because ISigObj3 derives
  // from both, so an operation of an unrelated interface is rejected at build time.
  check((object->*operation)(std::forward<Args>(args)...), static_cast<Declaring *>(object), __uuidof(Declaring));
}

// The Java value `convert` makes, or null when it fails with its exception
// pending (a partial result's reference is deleted).
template <class J, class Convert> J converted(JNIEnv *env, Convert &&convert) {
  // Starts as null so that a conversion that fails before storing anything leaves the owner below
  // with nothing to delete.
  J out = nullptr;
  const bool done = convert(&out);
  // Ownership is taken before the outcome is looked at, which covers a conversion that stored a
  // reference and then failed.
  local_ref<J> owner(env, out);
  // Without release() the owner would delete the very local reference being returned to Java.
  return done ? owner.release() : nullptr;
}

// The BSTR stays the caller's: it is lent for the conversion, and the caller's bstr_ptr must
// outlive this call.
jstring java_text(JNIEnv *env, BSTR text) {
  return converted<jstring>(env, [&](jstring *out) { return bstr_to_jstring(env, text, out); });
}

// The reads whose result is one text.
template <class Declaring> jstring read_text(JNIEnv *env, jobject self, HRESULT (STDMETHODCALLTYPE Declaring::*read)(BSTR *)) {
  // Java sees null after a failure, whether the look-up, the read or the conversion was the step
  // that failed.
  return guarded(env, jstring(nullptr), [&] {
    auto sig = get_peer<ISigObj3>(env, self);
    // Receives the string the object allocates. It has to live until java_text has made the Java
    // string from it.
    bstr_ptr text;
    call(sig, read, text.put());
    return java_text(env, text.get());
  });
}

// The writes of one text; the receiver is looked up before the text is read.
void write_text(JNIEnv *env, jobject self, jstring value, HRESULT (STDMETHODCALLTYPE ISigObj::*write)(BSTR)) {
  guarded(env, [&] {
    auto sig = get_peer<ISigObj3>(env, self);
    bstr_ptr text;
    // Leaving here means the write operation is not called, so a text that cannot be converted
    // does not replace the one the object holds.
    if (!jstring_to_bstr(env, value, text.put())) return;
    call(sig, write, text.get());
  });
}

// Any non-zero VARIANT_BOOL is true.
template <class Declaring> jboolean read_flag(JNIEnv *env, jobject self, HRESULT (STDMETHODCALLTYPE Declaring::*read)(VARIANT_BOOL *)) {
  return guarded(env, jboolean(JNI_FALSE), [&] {
    auto sig = get_peer<ISigObj3>(env, self);
    VARIANT_BOOL flag = VARIANT_FALSE;
    call(sig, read, &flag);
    // The comparison matters because jboolean has 8 bits and VARIANT_BOOL 16: a flag of 256 cast
    // directly would become 0, while here it gives JNI_TRUE, as do -1 and 1.
    return jboolean(flag != 0 ? JNI_TRUE : JNI_FALSE);
  });
}

// Shared by width and height. A failure gives 0, so a caller must look at the exception before
// taking 0 as a measured size.
jint read_size(JNIEnv *env, jobject self, HRESULT (STDMETHODCALLTYPE ISigObj::*read)(LONG *)) {
  return guarded(env, jint(0), [&] {
    auto sig = get_peer<ISigObj3>(env, self);
    LONG size = 0;
    call(sig, read, &size);
    return static_cast<jint>(size);
  });
}

// Reads an encoded bitmap: the VARIANT is built before the receiver is
// looked up; a value that cannot be built is never sent.
template <class Build> jint read_encoded_bitmap(JNIEnv *env, jobject self, Build &&build) {
  return guarded(env, jint(0), [&] {
    variant bitmap;
    // A failed build ends the call before the look-up, so a closed signature object is not
    // reported in that case. The explicit jint keeps the lambda's return types identical, which
    // deduction requires.
    if (!build(bitmap.get())) return jint(0);
    auto sig = get_peer<ISigObj3>(env, self);
    LONG status = 0;
    // The VARIANT is passed by value as a plain structure copy. Its contents still belong to the
    // local variant, which has to stay alive until the call is over.
    call(sig, &ISigObj3::ReadEncodedBitmap, *bitmap.get(), &status);
    return static_cast<jint>(status);
  });
}

}  // namespace

extern "C" {

// Creates the peer that the natives below look up on each call; the render flags at the end do
// without it.
JNIEXPORT void JNICALL Java_com_quillmere_signature_SigObj_ctor(JNIEnv *env, jobject self) {
  construct_peer(env, self, CLSID_SigObj, OLESTR("create SigObj COM object failed"));
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_SigObj_close(JNIEnv *env, jobject self) { close_peer(env, self); }
// Takes the same path as close, so an object closed by hand can reach close_peer a second time
// when it is finalized.
JNIEXPORT void JNICALL Java_com_quillmere_signature_SigObj_finalize(JNIEnv *env, jobject self) { close_peer(env, self); }

JNIEXPORT jbyteArray JNICALL Java_com_quillmere_signature_SigObj_sigData__(JNIEnv *env, jobject self) {
  return guarded(env, jbyteArray(nullptr), [&] {
    auto sig = get_peer<ISigObj3>(env, self);
    variant data;
    call(sig, &ISigObj::get_SigData, data.get());
    // The byte array is made while the variant still holds the data, and a conversion that fails
    // half-way gives null through converted.
    return converted<jbyteArray>(env, [&](jbyteArray *out) { return variant_to_jbytes(env, data.get(), out); });
  });
}

// The ending ___3B is the two underscores that introduce an overload's arguments, then _3B, JNI's
// spelling of [B. The reading overload takes no arguments and so ends in __ alone.
JNIEXPORT void JNICALL Java_com_quillmere_signature_SigObj_sigData___3B(JNIEnv *env, jobject self, jbyteArray bytes) {
  guarded(env, [&] {
    variant data;
    // The look-up comes before the bytes are converted, so a closed object is reported even when
    // the array could not be converted either.
    auto sig = get_peer<ISigObj3>(env, self);
    if (!jbytes_to_variant(env, bytes, data.get())) return;
    call(sig, &ISigObj::put_SigData, *data.get());
  });
}

// Setter and getter share one Java name, and the mangled argument list alone separates them.
// Changing a parameter type on the Java side means changing this suffix too.
JNIEXPORT void JNICALL Java_com_quillmere_signature_SigObj_sigText__Ljava_lang_String_2(JNIEnv *env, jobject self, jstring text) {
  write_text(env, self, text, &ISigObj::put_SigText);
}
JNIEXPORT jstring JNICALL Java_com_quillmere_signature_SigObj_sigText__(JNIEnv *env, jobject self) {
  return read_text(env, self, &ISigObj::get_SigText);
}

JNIEXPORT jboolean JNICALL Java_com_quillmere_signature_SigObj_isCaptured(JNIEnv *env, jobject self) {
  return read_flag(env, self, &ISigObj::get_IsCaptured);
}
JNIEXPORT jint JNICALL Java_com_quillmere_signature_SigObj_width(JNIEnv *env, jobject self) {
  return read_size(env, self, &ISigObj::get_Width);
}
JNIEXPORT jint JNICALL Java_com_quillmere_signature_SigObj_height(JNIEnv *env, jobject self) {
  return read_size(env, self, &ISigObj::get_Height);
}
JNIEXPORT jstring JNICALL Java_com_quillmere_signature_SigObj_who(JNIEnv *env, jobject self) {
  return read_text(env, self, &ISigObj::get_Who);
}
JNIEXPORT jstring JNICALL Java_com_quillmere_signature_SigObj_why(JNIEnv *env, jobject self) {
  return read_text(env, self, &ISigObj::get_Why);
}

JNIEXPORT jobject JNICALL Java_com_quillmere_signature_SigObj_when(JNIEnv *env, jobject self, jint selector) {
  return guarded(env, jobject(nullptr), [&] {
    auto sig = get_peer<ISigObj3>(env, self);
    DATE when = 0.0;
    // The selector goes to the object as it is, with no range check here; a value the object
    // refuses comes back as a failed HRESULT and is raised by call.
    call(sig, &ISigObj::get_When, static_cast<LONG>(selector), &when);
    // A DATE is a double counting days from 30 December 1899, so it must go through date_to_jdate
    // and cannot be handed to Java as a number of milliseconds.
    return converted<jobject>(env, [&](jobject *out) { return date_to_jdate(env, when, out); });
  });
}

JNIEXPORT jobject JNICALL Java_com_quillmere_signature_SigObj_additionalData(JNIEnv *env, jobject self, jint selector) {
  return guarded(env, jobject(nullptr), [&] {
    auto sig = get_peer<ISigObj3>(env, self);
    variant data;
    call(sig, &ISigObj::get_AdditionalData, static_cast<LONG>(selector), data.get());
    // The Java type of the result depends on what the VARIANT holds, which is why the native
    // returns a plain object.
    return converted<jobject>(env, [&](jobject *out) { return variant_to_jobject(env, data.get(), out); });
  });
}

JNIEXPORT jstring JNICALL Java_com_quillmere_signature_SigObj_ink__(JNIEnv *env, jobject self) {
  return read_text(env, self, &ISigObj::get_Ink);
}
JNIEXPORT void JNICALL Java_com_quillmere_signature_SigObj_ink__Ljava_lang_String_2(JNIEnv *env, jobject self, jstring ink) {
  write_text(env, self, ink, &ISigObj::put_Ink);
}

JNIEXPORT void JNICALL Java_com_quillmere_signature_SigObj_clear(JNIEnv *env, jobject self) {
  guarded(env, [&] {
    auto sig = get_peer<ISigObj3>(env, self);
    call(sig, &ISigObj::Clear);
  });
}

JNIEXPORT jint JNICALL Java_com_quillmere_signature_SigObj_checkIntegrity(JNIEnv *env, jobject self, jobject key) {
  // Here -1 stands for a call that failed, unlike the size reads and readEncodedBitmap, which use
  // 0.
  return guarded(env, jint(-1), [&] {
    auto sig = get_peer<ISigObj3>(env, self);
    // The signature is looked up before the key, so when both are closed the signature's error is
    // the one raised.
    auto key_peer = get_peer<IKey>(env, key);
    variant key_value;  // its own reference, released when it is cleared
    V_VT(key_value.get()) = VT_DISPATCH;
    // V_DISPATCH stores a raw pointer without adding a reference. share() adds one and detach()
    // hands it to the variant; storing key_peer.get() directly would let the variant and key_peer
    // release the same reference.
    V_DISPATCH(key_value.get()) = com_ptr<IKey>::share(key_peer.get()).detach();
    LONG status = -1;
    call(sig, &ISigObj::CheckIntegrity, *key_value.get(), &status);
    return static_cast<jint>(status);
  });
}

JNIEXPORT jint JNICALL Java_com_quillmere_signature_SigObj_checkSignedData(JNIEnv *env, jobject self, jobject hash) {
  return guarded(env, jint(-1), [&] {
    auto sig = get_peer<ISigObj3>(env, self);
    auto hash_peer = get_peer<IHash>(env, hash);
    LONG status = -1;
    // The hash goes as an interface pointer and not inside a VARIANT, so no extra reference is
    // needed: hash_peer holds the object for the length of the call.
    call(sig, &ISigObj::CheckSignedData, hash_peer.get(), &status);
    return static_cast<jint>(status);
  });
}

JNIEXPORT jboolean JNICALL Java_com_quillmere_signature_SigObj_crossedOut(JNIEnv *env, jobject self) {
  return read_flag(env, self, &ISigObj2::get_CrossedOut);
}

JNIEXPORT jstring JNICALL Java_com_quillmere_signature_SigObj_extraData__Ljava_lang_String_2(JNIEnv *env, jobject self, jstring key) {
  return guarded(env, jstring(nullptr), [&] {
    auto sig = get_peer<ISigObj3>(env, self);
    bstr_ptr name;
    // The typed null is needed because the lambda's return type is deduced: a bare nullptr would
    // not match the jstring returned at the end.
    if (!jstring_to_bstr(env, key, name.put())) return jstring(nullptr);
    bstr_ptr value;
    call(sig, &ISigObj2::get_ExtraData, name.get(), value.put());
    return java_text(env, value.get());
  });
}

JNIEXPORT void JNICALL Java_com_quillmere_signature_SigObj_extraData__Ljava_lang_String_2Ljava_lang_String_2(JNIEnv *env, jobject self,
                                                                                                         jstring key, jstring value) {
  guarded(env, [&] {
    auto sig = get_peer<ISigObj3>(env, self);
    bstr_ptr name, text;
    // The key is converted first, and when that fails the value is not tried. Nothing is stored
    // unless both conversions succeed.
    if (!jstring_to_bstr(env, key, name.put()) || !jstring_to_bstr(env, value, text.put())) return;
    call(sig, &ISigObj2::put_ExtraData, name.get(), text.get());
  });
}

// The switch goes as 1 or 0, not as VARIANT_TRUE.
JNIEXPORT void JNICALL Java_com_quillmere_signature_SigObj_render(JNIEnv *env, jobject self, jint a, jint b, jint c, jint d, jfloat e,
                                                              jint f, jboolean g, jshort h, jshort i) {
  guarded(env, [&] {
    auto sig = get_peer<ISigObj3>(env, self);
    // The arguments keep the Java order. Several neighbours share a type, so the compiler would
    // not notice two of them being swapped.
    call(sig, &ISigObj::Render, LONG(a), LONG(b), LONG(c), LONG(d), FLOAT(e), LONG(f), SHORT(g ? 1 : 0), SHORT(h), SHORT(i));
  });
}

JNIEXPORT void JNICALL Java_com_quillmere_signature_SigObj_renderRect(JNIEnv *env, jobject self, jint a, jint b, jint c, jint d, jint e,
                                                                  jint f, jfloat g, jint h, jint i, jshort j, jshort k) {
  guarded(env, [&] {
    auto sig = get_peer<ISigObj3>(env, self);
    // Unlike render, this operation has no boolean switch: its last two arguments are both plain
    // shorts, passed on unchanged.
    call(sig, &ISigObj::RenderRect, LONG(a), LONG(b), LONG(c), LONG(d), LONG(e), LONG(f), FLOAT(g), LONG(h), LONG(i), SHORT(j),
         SHORT(k));
  });
}

// Both texts are converted before the receiver is looked up.
JNIEXPORT jobject JNICALL Java_com_quillmere_signature_SigObj_renderBitmap(JNIEnv *env, jobject self, jstring a, jint b, jint c,
                                                                       jstring d, jfloat e, jint f, jint g, jfloat h, jfloat i,
                                                                       jint j) {
  return guarded(env, jobject(nullptr), [&] {
    bstr_ptr first, second;
    // A text that fails to convert ends the call with null before the signature object is touched,
    // even if that object is closed.
    if (!jstring_to_bstr(env, a, first.put()) || !jstring_to_bstr(env, d, second.put())) return jobject(nullptr);
    auto sig = get_peer<ISigObj3>(env, self);
    variant bitmap;
    call(sig, &ISigObj3::RenderBitmap, first.get(), LONG(b), LONG(c), second.get(), FLOAT(e), LONG(f), LONG(g), FLOAT(h), FLOAT(i),
         LONG(j), bitmap.get());
    // The object answers in a VARIANT, which must outlive this conversion because the Java value
    // is made from its contents.
    return converted<jobject>(env, [&](jobject *out) { return variant_to_jobject(env, bitmap.get(), out); });
  });
}

JNIEXPORT jint JNICALL Java_com_quillmere_signature_SigObj_readEncodedBitmap__Ljava_lang_String_2(JNIEnv *env, jobject self,
                                                                                              jstring text) {
  return read_encoded_bitmap(env, self, [&](VARIANT *out) {
    V_VT(out) = VT_BSTR;
    // The pointer is cleared before the conversion because the variant is already marked VT_BSTR:
    // if the conversion fails, clearing the variant frees this pointer, and freeing a null BSTR
    // does nothing.
    V_BSTR(out) = nullptr;
    // The string is written straight into the variant, which then owns it; no separate bstr_ptr
    // may free it as well.
    return jstring_to_bstr(env, text, &V_BSTR(out));
  });
}
JNIEXPORT jint JNICALL Java_com_quillmere_signature_SigObj_readEncodedBitmap___3B(JNIEnv *env, jobject self, jbyteArray bytes) {
  // The VARIANT's type is left to jbytes_to_variant, whereas the text overload sets it by hand.
  return read_encoded_bitmap(env, self, [&](VARIANT *out) { return jbytes_to_variant(env, bytes, out); });
}

// The render flags touch no peer and need no COM.
#define QM_RENDER_FLAG(name, value) \
  JNIEXPORT jint JNICALL Java_com_quillmere_signature_SigObj__1##name(JNIEnv *, jclass) { return value; }
// The macro puts _1 before the name, JNI's escape for an underscore, so this one implements the
// static Java method _outputBinary. The values come from the named Render constants, so Java
// follows them when this library is rebuilt.
QM_RENDER_FLAG(outputBinary, RenderOutputBinary)
QM_RENDER_FLAG(outputFilename, RenderOutputFilename)
QM_RENDER_FLAG(outputBase64, RenderOutputBase64)
QM_RENDER_FLAG(backgroundTransparent, RenderBackgroundTransparent)
QM_RENDER_FLAG(color1BPP, RenderColor1BPP)
QM_RENDER_FLAG(color24BPP, RenderColor24BPP)
QM_RENDER_FLAG(color32BPP, RenderColor32BPP)
QM_RENDER_FLAG(colorAntiAlias, RenderColorAntiAlias)
QM_RENDER_FLAG(encodeData, RenderEncodeData)
QM_RENDER_FLAG(watermark, RenderWatermark)
QM_RENDER_FLAG(renderClipped, RenderClipped)
QM_RENDER_FLAG(renderRelative, RenderRelative)
#undef QM_RENDER_FLAG

}  // extern "C"
