/*
 * Implements the spied operations as free functions placed in hand-made interface tables; each
 * ignores its object pointer and works on the one record, under that record's lock. A test fills
 * in the answers, binds a spy to a Java object, calls the Java method and then reads what the
 * record holds. Operations that note something do so before they look at the failure to answer, so
 * a refused call is still recorded. Spies are registered and revoked on the apartment thread, and
 * the bound object carries the cookie meanwhile.
 */
#include "jvm/capture_spies.h"

#include <atomic>
#include <cstddef>
#include <utility>

#include "quillmere/jni/sta_thread.h"
#include "support/apartment.h"
#include "support/jvm.h"
#include "support/raw_spy.h"
#include "support/spy_object.h"
#include "support/variant_copy.h"

using namespace QmSigCOMLib;
using quillmere::jni::com_ptr;

namespace qmvk_test {

namespace {

// VARIANT has no destructor, so dropping a capture_call without this would leak its strings and
// object references.
void clear_call(capture_call &c) {
  for (VARIANT *v : {&c.who, &c.why, &c.hash, &c.key, &c.window}) VariantClear(v);
}

}  // namespace

// Takes the lock itself, and std::mutex is not recursive, so a caller that already holds the lock
// would deadlock.
void capture_record::reset() {
  std::lock_guard<std::mutex> guard(lock);
  signature_reads = 0;
  signature.reset();
  assigned.clear();
  about_boxes = 0;
  window_reads = 0;
  // VariantClear frees the content and leaves VT_EMPTY, so until the next set a read of the
  // property answers an empty VARIANT.
  VariantClear(&window);
  window_read_failure = S_OK;
  // The vector's clear() would drop only the structs; what they own has to be freed first.
  for (VARIANT &v : window_sets) VariantClear(&v);
  window_sets.clear();
  window_set_answers.clear();
  for (capture_call &c : captures) clear_call(c);
  captures.clear();
  status = 0;
  written.clear();
  answers.clear();
  texts_written.clear();
  text_answers.clear();
  failure = S_OK;
  failure_description.clear();
}

// The record is reached through a static pointer and not deleted, so its destructor, which
// releases COM references, does not run at process exit.
capture_record &capture_spy_record() {
  static capture_record *record = new capture_record;
  return *record;
}

namespace {

// Sets the error object of `failure`, which it answers. Lock held.
HRESULT fail(capture_record &r, HRESULT failure) { return fail_with_error_object(failure, r.failure_description); }

// The length comes from the BSTR's own count, so zero units inside the text survive. A null BSTR
// gives nullopt, an empty one an empty string.
std::optional<std::u16string> text_of(BSTR b) {
  if (!b) return std::nullopt;
  return std::u16string(reinterpret_cast<const char16_t *>(b), SysStringLen(b));
}

// The spied operations, as a compiled client calls them: the object first.
namespace control {
// The temporary com_ptr takes a reference and detach() passes it to the caller, while the record
// keeps its own. With no signature set the answer is null with S_OK; on failure *out is left
// untouched.
HRESULT STDMETHODCALLTYPE get_signature(void *, ISigObj **out) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  ++r.signature_reads;
  if (FAILED(r.failure)) return fail(r, r.failure);
  *out = com_ptr<ISigObj>(r.signature).detach();
  return S_OK;
}
// Notes only whether a pointer came and keeps no reference, so a later read still answers the
// signature the test put in the record.
HRESULT STDMETHODCALLTYPE assign_signature(void *, ISigObj *signature) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  r.assigned.push_back(signature != nullptr);
  return FAILED(r.failure) ? fail(r, r.failure) : S_OK;
}
HRESULT STDMETHODCALLTYPE about_box(void *) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  ++r.about_boxes;
  return FAILED(r.failure) ? fail(r, r.failure) : S_OK;
}
// The property name is ignored: any set counts as one of "hWnd". Each call uses up one queued
// answer. With {E_FAIL, S_OK} queued, the first set is noted but leaves the window as it was, the
// second stores its value, and a third finds the queue empty and gets S_OK.
HRESULT STDMETHODCALLTYPE set_property(void *, BSTR, VARIANT value, VARIANT_BOOL *) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  r.window_sets.push_back(copy_of(value));
  HRESULT answer = S_OK;
  if (!r.window_set_answers.empty()) {
    answer = r.window_set_answers.front();
    r.window_set_answers.pop_front();
  }
  if (FAILED(answer)) return fail(r, answer);
  // The record's window is a second copy, separate from the one in window_sets, so each can be
  // cleared on its own.
  VariantClear(&r.window);
  r.window = copy_of(value);
  return S_OK;
}
// Fails only through window_read_failure, so a test can break the property read while the other
// operations work, or the reverse.
HRESULT STDMETHODCALLTYPE get_property(void *, BSTR, VARIANT *value) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  ++r.window_reads;
  if (FAILED(r.window_read_failure)) return fail(r, r.window_read_failure);
  *value = copy_of(r.window);
  return S_OK;
}
}  // namespace control

// One capture; `number` is the seal's.
HRESULT take_capture(ISigCtl *control, LONG number, const VARIANT &who, const VARIANT &why, const VARIANT &hash,
                     const VARIANT &key, LONG *status) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  capture_call call;
  call.control = control != nullptr;
  call.number = number;
  call.who = copy_of(who);
  call.why = copy_of(why);
  call.hash = copy_of(hash);
  call.key = copy_of(key);
  // A snapshot of the window at this moment; a caller that sets the property back after the
  // capture does not change it.
  call.window = copy_of(r.window);
  // push_back copies the struct bit by bit, so the element now owns the VARIANTs. Clearing the
  // local `call` as well would free them twice.
  r.captures.push_back(call);
  if (FAILED(r.failure)) return fail(r, r.failure);
  *status = r.status;
  return S_OK;
}

// This operation has no seal number, so the record shows 0.
HRESULT STDMETHODCALLTYPE dynamic_capture(void *, ISigCtl *control, VARIANT who, VARIANT why, VARIANT hash, VARIANT key,
                                          LONG *status) {
  return take_capture(control, 0, who, why, hash, key, status);
}

namespace seal {
HRESULT STDMETHODCALLTYPE capture(void *, ISigCtl *control, LONG number, VARIANT who, VARIANT why, VARIANT hash,
                                  VARIANT key, LONG *status) {
  return take_capture(control, number, who, why, hash, key, status);
}
// Position is both the slot and the key into answers. A key the test did not set reads as 0, and
// the cast narrows to the operation's type.
template <int Position, class T> HRESULT STDMETHODCALLTYPE get_value(void *, T *out) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  if (FAILED(r.failure)) return fail(r, r.failure);
  *out = static_cast<T>(r.answers[Position]);
  return S_OK;
}
// The value widens with its sign: a SHORT of -1 is stored as -1, and VARIANT_TRUE as -1 too.
template <int Position, class T> HRESULT STDMETHODCALLTYPE put_value(void *, T value) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  r.written[Position] = value;
  return FAILED(r.failure) ? fail(r, r.failure) : S_OK;
}
// The caller owns the new BSTR. An empty text becomes a non-null BSTR of length 0; nullopt, or a
// position not set, becomes a null one.
template <int Position> HRESULT STDMETHODCALLTYPE get_text(void *, BSTR *out) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  if (FAILED(r.failure)) return fail(r, r.failure);
  const std::optional<std::u16string> &text = r.text_answers[Position];
  *out = text ? SysAllocStringLen(reinterpret_cast<const OLECHAR *>(text->data()), static_cast<UINT>(text->size())) : nullptr;
  return S_OK;
}
template <int Position> HRESULT STDMETHODCALLTYPE put_text(void *, BSTR text) {
  capture_record &r = capture_spy_record();
  std::lock_guard<std::mutex> guard(r.lock);
  r.texts_written[Position] = text_of(text);
  return FAILED(r.failure) ? fail(r, r.failure) : S_OK;
}
}  // namespace seal

// What a kind of spy poses as: its base and extended interface (error
// information for the base only), the slots in its table, and the spied
// operations.
using layout = raw_spy_layout;

// Each table description is built on first use and shared afterwards. The third value is a count,
// so slot(59) + 3 makes the last index two past slot 59, the highest spied one.
const layout &layout_of(spied kind) {
  static const layout control_layout{{&IID_ISigCtl, &IID_ISigCtl2}, &IID_ISigCtl, slot(59) + 3,
                                     {{slot(24), entry(&control::get_signature)},
                                      {slot(25), entry(&control::assign_signature)},
                                      {slot(57), entry(&control::about_box)},
                                      {slot(58), entry(&control::set_property)},
                                      {slot(59), entry(&control::get_property)}}};
  static const layout capture_layout{{&IID_IDynamicCapture, &IID_IDynamicCapture2}, &IID_IDynamicCapture, slot(3) + 3,
                                     {{slot(1), entry(&dynamic_capture)}}};
  // The functions are called through the table with no type check, so each T must match the width
  // the interface declares at that position. Positions 15, 16 and 19 are reads without a matching
  // put.
  static const layout seal_layout{{&IID_IeSeal, &IID_IeSeal2}, &IID_IeSeal, slot(22) + 3,
                                  {{slot(1), entry(&seal::get_text<1>)},
                                   {slot(2), entry(&seal::put_text<2>)},
                                   {slot(3), entry(&seal::get_value<3, LONG>)},
                                   {slot(4), entry(&seal::put_value<4, LONG>)},
                                   {slot(5), entry(&seal::get_value<5, LONG>)},
                                   {slot(6), entry(&seal::put_value<6, LONG>)},
                                   {slot(7), entry(&seal::get_value<7, SHORT>)},
                                   {slot(8), entry(&seal::put_value<8, SHORT>)},
                                   {slot(9), entry(&seal::get_value<9, SHORT>)},
                                   {slot(10), entry(&seal::put_value<10, SHORT>)},
                                   {slot(11), entry(&seal::get_value<11, SHORT>)},
                                   {slot(12), entry(&seal::put_value<12, SHORT>)},
                                   {slot(13), entry(&seal::get_value<13, VARIANT_BOOL>)},
                                   {slot(14), entry(&seal::put_value<14, VARIANT_BOOL>)},
                                   {slot(15), entry(&seal::get_value<15, LONG>)},
                                   {slot(16), entry(&seal::get_value<16, LONG>)},
                                   {slot(17), entry(&seal::get_text<17>)},
                                   {slot(18), entry(&seal::put_text<18>)},
                                   {slot(19), entry(&seal::get_text<19>)},
                                   {slot(20), entry(&seal::capture)}}};
  switch (kind) {
    case spied::control: return control_layout;
    case spied::capture: return capture_layout;
    case spied::seal: break;
  }
  return seal_layout;
}

quillmere::jni::STAThread &apartment() {
  // The proxies of the interfaces come with the signature library.
  static const HMODULE library = LoadLibraryW(reinterpret_cast<LPCWSTR>(QMVK_TEST_SIGNATURE_LIBRARY));
  (void)library;
  return *quillmere::jni::STAThread::instance(java_vm());
}

}  // namespace

bound_capture_spy::bound_capture_spy(JNIEnv *env, jobject object, spied kind) : env_(env), object_(object) {
  quillmere::jni::STAThread &sta = apartment();
  const layout &l = layout_of(kind);
  run_on_apartment(sta, [&](JNIEnv *) {
    // The Global Interface Table takes its own reference, which keeps the spy alive after this
    // temporary pointer goes. The last entry of `answers` is the extended interface.
    sta.git()->RegisterInterfaceInGlobal(make_raw_spy(l).get(), *l.answers.back(), &cookie_);
  });
  // Relies on run_on_apartment having finished, because the lambda fills in cookie_.
  set_handle(env_, object_, cookie_);
}

// The handle goes to 0 before the cookie is revoked, so the Java object does not hold a dead
// cookie. The object reference must still be valid here.
bound_capture_spy::~bound_capture_spy() {
  set_handle(env_, object_, 0);
  quillmere::jni::STAThread &sta = apartment();
  run_on_apartment(sta, [&](JNIEnv *) { sta.git()->RevokeInterfaceFromGlobal(cookie_); });
}

// A failed creation shows only as a null pointer, so callers have to check the result.
com_ptr<ISigObj> new_signature_object() {
  quillmere::jni::STAThread &sta = apartment();
  com_ptr<ISigObj> object;
  run_on_apartment(sta, [&](JNIEnv *) {
    CoCreateInstance(CLSID_SigObj, nullptr, CLSCTX_INPROC_SERVER, IID_ISigObj, object.put_void());
  });
  return object;
}

}  // namespace qmvk_test
