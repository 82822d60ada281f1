// Binding of Java objects to their COM peers through the `handle` field,
// which holds the peer's Global Interface Table cookie (0: no peer).
#pragma once
#include <jni.h>
#include <windows.h>
#include <objbase.h>

#include <stdexcept>
#include <utility>

#include "quillmere/jni/com_error.h"
#include "quillmere/jni/com_ptr.h"

namespace quillmere::jni {

// COM initialised on the calling thread for the length of one native call:
// multithreaded, or apartment-threaded when the thread already is a
// single-threaded apartment.
class com_call_init {
 public:
  com_call_init() noexcept;
  com_call_init(const com_call_init &) = delete;
  com_call_init &operator=(const com_call_init &) = delete;
  com_call_init(com_call_init &&o) noexcept : result_(std::exchange(o.result_, E_FAIL)) {}
  ~com_call_init() { if (SUCCEEDED(result_)) CoUninitialize(); }
  HRESULT result() const noexcept { return result_; }

 private:
  HRESULT result_;
};

// A peer's interface for one call. The interface is released before COM is
// uninitialised on the thread (members are destroyed in reverse order).
template <class I> class peer_ptr {
 public:
  peer_ptr() = default;
  peer_ptr(peer_ptr &&) noexcept = default;

  I *get() const noexcept { return interface_.get(); }
  explicit operator bool() const noexcept { return static_cast<bool>(interface_); }
  // Never calls through a null interface: a failed look-up is E_POINTER.
  I *operator->() const {
    if (!interface_) raise_com_error(E_POINTER);
    return interface_.get();
  }
  // Raises a COM error for a failure result of a call through this peer.
  void check(HRESULT hr) const {
    if (FAILED(hr)) raise_com_error(hr, interface_.get(), __uuidof(I));
  }
  HRESULT init_result() const noexcept { return init_.result(); }
  void **put_void() noexcept { return interface_.put_void(); }

 private:
  com_call_init init_;
  com_ptr<I> interface_;
};

// Errors of the look-up.
[[noreturn]] void raise_closed_object();
[[noreturn]] void raise_not_initialized();

// The cookie in obj's handle field; 0 when there is none (or no field).
DWORD read_handle(JNIEnv *env, jobject obj);
// Fetches obj's peer from the GIT under `iid` into `slot`; raises for a
// closed object or a missing apartment thread. A null obj leaves it null.
void lookup_peer(JNIEnv *env, jobject obj, REFIID iid, void **slot, bool raising);

template <class I> peer_ptr<I> get_peer(JNIEnv *env, jobject obj) {
  peer_ptr<I> p;  // COM initialised here, so a raise below balances it
  lookup_peer(env, obj, __uuidof(I), p.put_void(), true);
  return p;
}
// The non-raising form: null instead of "Attempt to use closed object".
template <class I> peer_ptr<I> get_peer_or_null(JNIEnv *env, jobject obj) {
  peer_ptr<I> p;
  lookup_peer(env, obj, __uuidof(I), p.put_void(), false);
  return p;
}

// Makes obj's peer on the apartment thread: S_OK, or why it was not made
// (a null obj also raises its Java exception).
HRESULT create_peer(JNIEnv *env, jobject obj, const CLSID *clsid);
void close_peer(JNIEnv *env, jobject obj);
// A new Java SigObj bound to `object`, or null.
jobject new_java_SigObj(JNIEnv *env, IUnknown *object);

// The body of a ctor native: creation, then the class's failure message;
// the cause goes to the debugger output.
void construct_peer(JNIEnv *env, jobject obj, const CLSID &clsid, const WCHAR *failure_message);
// Writes "vkj_jni: <failure_message>: CLSID {...}, HRESULT 0x........ (its
// text), registry root <where the classes are looked up>" to the debugger
// output.
void report_creation_failure(const WCHAR *failure_message, const CLSID &clsid, HRESULT hr);

}  // namespace quillmere::jni
