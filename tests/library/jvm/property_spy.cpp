/*
 * Poses as a COM interface whose read and set slots record what they are given, and ties that spy
 * to a Java object by a Global Interface Table cookie. Construction registers the spy on the
 * apartment thread and then stores the cookie as the object's handle; destruction zeroes the
 * handle before revoking the cookie, again on that thread. Both operations and the suite meet in
 * one process-wide record, which the operations use under its lock.
 */
#include "jvm/property_spy.h"

#include "quillmere/jni/sta_thread.h"
#include "support/apartment.h"
#include "support/raw_spy.h"
#include "support/spy_object.h"
#include "support/variant_copy.h"
#include "support/jvm.h"


namespace qmvk_test {

// A VARIANT has no destructor, so each is cleared before the vector drops it, or its string or
// reference would leak. The lock is taken here and is not recursive: a caller must not hold it.
void property_calls::reset() {
  std::lock_guard<std::mutex> guard(lock);
  for (VARIANT &v : values) VariantClear(&v);
  values.clear();
  names.clear();
  flags.clear();
  reads = 0;
  VariantClear(&answer);
  failure = S_OK;
  failure_description.clear();
}

property_calls &property_spy_calls() {
  static property_calls *calls = new property_calls;
  return *calls;
}

namespace {

// Records the name; answers the failure set by the suite, with its error
// object, or S_OK. Called with the lock held.
HRESULT take_call(property_calls &calls, BSTR name) {
  calls.names.push_back(name ? std::optional<std::u16string>(std::u16string(reinterpret_cast<const char16_t *>(name),
                                                                            SysStringLen(name)))
                             : std::nullopt);
  return SUCCEEDED(calls.failure) ? S_OK : fail_with_error_object(calls.failure, calls.failure_description);
}

HRESULT STDMETHODCALLTYPE read(void *, BSTR name, VARIANT *value) {
  property_calls &calls = property_spy_calls();
  std::lock_guard<std::mutex> guard(calls.lock);
  ++calls.reads;
  if (const HRESULT hr = take_call(calls, name); FAILED(hr)) return hr;
  *value = copy_of(calls.answer);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE set(void *, BSTR name, VARIANT value, VARIANT_BOOL *done) {
  property_calls &calls = property_spy_calls();
  std::lock_guard<std::mutex> guard(calls.lock);
  // A null pointer is recorded as 1, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0).
  calls.flags.push_back(done ? *done : VARIANT_BOOL(1));
  calls.values.push_back(copy_of(value));
  return take_call(calls, name);
}

// The spy poses as the interface and supports error information for it.
raw_spy_layout layout_of(const property_slots &slots) {
  // The higher slot plus one is the slot count: 7 and 8 give 9.
  raw_spy_layout layout{{slots.iid}, slots.iid, (slots.set_slot > slots.read_slot ? slots.set_slot : slots.read_slot) + 1, {}};
  if (slots.read_slot) layout.operations.emplace_back(slots.read_slot, entry(&read));
  layout.operations.emplace_back(slots.set_slot, entry(&set));
  return layout;
}

quillmere::jni::STAThread &apartment() {
  // The proxies of the interfaces come with the component libraries.
  static const HMODULE libraries[] = {LoadLibraryW(reinterpret_cast<LPCWSTR>(QMVK_TEST_SIGNATURE_LIBRARY)),
                                      LoadLibraryW(reinterpret_cast<LPCWSTR>(QMVK_TEST_WIZARD_LIBRARY))};
  (void)libraries;
  return *quillmere::jni::STAThread::instance(java_vm());
}

}  // namespace

bound_property_spy::bound_property_spy(JNIEnv *env, jobject object, const property_slots &slots)
    : env_(env), object_(object) {
  quillmere::jni::STAThread &sta = apartment();
  run_on_apartment(sta, [&](JNIEnv *) {
    // The temporary pointer ends with this statement; the table's own reference keeps the spy
    // alive until the cookie is revoked.
    sta.git()->RegisterInterfaceInGlobal(make_raw_spy(layout_of(slots)).get(), *slots.iid, &cookie_);
  });
  set_handle(env_, object_, cookie_);
}

bound_property_spy::~bound_property_spy() {
  set_handle(env_, object_, 0);
  quillmere::jni::STAThread &sta = apartment();
  run_on_apartment(sta, [&](JNIEnv *) { sta.git()->RevokeInterfaceFromGlobal(cookie_); });
}

}  // namespace qmvk_test
