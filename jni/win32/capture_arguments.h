// The four VARIANTs a capture operation takes after its control (DynamicCapture
// and eSeal): the two texts as VT_BSTR copies of the converted Java strings,
// the hash and the key as VT_DISPATCH with references of their own. A null
// Java argument stays visible as such: a null BSTR or a null pointer, never
// VT_EMPTY.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <jni.h>

#include <optional>

#include "quillmere/com/signature.h"
#include "quillmere/jni/com_error.h"
#include "quillmere/jni/com_ptr.h"
#include "quillmere/jni/peer.h"
#include "quillmere/jni/utc_jni.h"

namespace quillmere::jni {

class capture_arguments {
 public:
  // Raises a COM error for E_OUTOFMEMORY when a text cannot be copied.
  capture_arguments(BSTR who, BSTR why, IDispatch *hash, IDispatch *key) {
    put_text(who_, who);
    put_text(why_, why);
    put_object(hash_, hash);
    put_object(key_, key);
  }

  // By value, as the operations take them; the structures stay owned here.
  VARIANT who() const { return *who_.get(); }
  VARIANT why() const { return *why_.get(); }
  VARIANT hash() const { return *hash_.get(); }
  VARIANT key() const { return *key_.get(); }

 private:
  static void put_text(variant &v, BSTR text) {
    V_VT(v.get()) = VT_BSTR;
    V_BSTR(v.get()) = nullptr;
    if (!text) return;
    V_BSTR(v.get()) = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), SysStringByteLen(text));
    if (!V_BSTR(v.get())) raise_com_error(E_OUTOFMEMORY);
  }
  static void put_object(variant &v, IDispatch *object) {
    V_VT(v.get()) = VT_DISPATCH;
    V_DISPATCH(v.get()) = com_ptr<IDispatch>::share(object).detach();
  }

  // Cleared in reverse: key, hash, second text, first text.
  variant who_;
  variant why_;
  variant hash_;
  variant key_;
};

// What both captures take after their own peer, fetched in this order: the
// control's peer, the key's, the hash's, then the two texts converted.
struct capture_inputs {
  peer_ptr<QmSigCOMLib::ISigCtl2> control;
  peer_ptr<QmSigCOMLib::IKey> key;
  peer_ptr<QmSigCOMLib::IHash> hash;
  std::optional<capture_arguments> arguments;  // empty: a text did not convert (its exception is pending)

  capture_inputs(JNIEnv *env, jobject control_object, jstring who, jstring why, jobject hash_object, jobject key_object)
      : control(get_peer<QmSigCOMLib::ISigCtl2>(env, control_object)),
        key(get_peer<QmSigCOMLib::IKey>(env, key_object)),
        hash(get_peer<QmSigCOMLib::IHash>(env, hash_object)) {
    bstr_ptr first, second;
    if (jstring_to_bstr(env, who, first.put()) && jstring_to_bstr(env, why, second.put()))
      arguments.emplace(first.get(), second.get(), hash.get(), key.get());
  }
};

}  // namespace quillmere::jni
