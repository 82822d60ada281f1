#include "quillmere/jni/peer.h"

#include <optional>

#include "quillmere/jni/errors.h"
#include "quillmere/jni/local_ref.h"
#include "quillmere/jni/sta_thread.h"

namespace quillmere::jni {
namespace {

jfieldID handle_field(JNIEnv *env, jobject obj) {
  local_ref<jclass> cls(env, env->GetObjectClass(obj));
  if (!cls) return nullptr;
  jfieldID field = env->GetFieldID(cls.get(), "handle", "J");
  if (!field) env->ExceptionClear();  // a class without the field is a closed object
  return field;
}

STAThread *start_apartment(JNIEnv *env) {
  JavaVM *vm = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK) return nullptr;
  return STAThread::instance(vm);
}

}  // namespace

com_call_init::com_call_init() noexcept {
  result_ = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (result_ == RPC_E_CHANGED_MODE) result_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void raise_closed_object() { throw message_exception("Attempt to use closed object"); }
void raise_not_initialized() { throw std::logic_error("Object not initialized"); }

DWORD read_handle(JNIEnv *env, jobject obj) {
  if (!env || !obj) return 0;
  jfieldID field = handle_field(env, obj);
  return field ? static_cast<DWORD>(env->GetLongField(obj, field)) : 0;
}

void lookup_peer(JNIEnv *env, jobject obj, REFIID iid, void **slot, bool raising) {
  if (!obj) return;
  const DWORD cookie = read_handle(env, obj);
  if (cookie == 0) {
    if (raising) raise_closed_object();
    return;
  }
  STAThread *sta = STAThread::current();
  if (!sta) raise_not_initialized();
  if (IGlobalInterfaceTable *git = sta->git()) {
    if (FAILED(git->GetInterfaceFromGlobal(cookie, iid, slot))) *slot = nullptr;
  }
}

bool create_peer(JNIEnv *env, jobject obj, const CLSID *clsid) {
  if (!env) return false;
  if (!obj) {
    throw_java_exception(env, OLESTR("attempt to call method on null object"));
    return false;
  }
  jfieldID field = handle_field(env, obj);
  if (!field) return false;
  STAThread *sta = start_apartment(env);
  if (!sta) return false;
  const auto cookie = static_cast<DWORD>(sta->request(WM_STA_CREATE, reinterpret_cast<LONG_PTR>(clsid)));
  if (cookie == 0) return false;
  env->SetLongField(obj, field, static_cast<jlong>(cookie));
  return true;
}

void close_peer(JNIEnv *env, jobject obj) {
  guarded(env, [&] {
    if (!env) return;
    if (!obj) {
      throw_java_exception(env, OLESTR("attempt to call method on null object"));
      return;
    }
    jfieldID field = handle_field(env, obj);
    if (!field) return;
    const auto cookie = static_cast<DWORD>(env->GetLongField(obj, field));
    if (cookie == 0) return;
    STAThread *sta = STAThread::current();
    if (!sta) raise_not_initialized();
    sta->request(WM_STA_REVOKE, static_cast<LONG_PTR>(cookie));
    env->SetLongField(obj, field, 0);
  });
}

void construct_peer(JNIEnv *env, jobject obj, const CLSID &clsid, const WCHAR *failure_message) {
  if (!env) return;
  guarded(env, [&] {
    // A Java exception already raised on the way (a null object, a missing
    // field) is the one the caller sees.
    if (!create_peer(env, obj, &clsid) && !env->ExceptionCheck()) throw_java_exception(env, OLESTR("%ls"), failure_message);
  });
}

jobject new_java_SigObj(JNIEnv *env, IUnknown *object) {
  static const char class_name[] = "com/quillmere/signature/SigObj";
  local_ref<jclass> cls(env, env->FindClass(class_name));
  if (!cls) {
    env->ExceptionClear();
    throw_java_exception(env, OLESTR("class %S not found"), class_name);
    return nullptr;
  }
  jmethodID ctor = env->GetMethodID(cls.get(), "<init>", "(J)V");
  if (!ctor) {
    env->ExceptionClear();
    throw_java_exception(env, OLESTR("class %S ctr not found"), class_name);
    return nullptr;
  }
  STAThread *sta = start_apartment(env);
  if (!sta) return nullptr;
  com_ptr<IStream> stream;
  if (FAILED(CoMarshalInterThreadInterfaceInStream(IID_IUnknown, object, stream.put()))) return nullptr;
  // Once delivered, the apartment thread frees the stream, whatever happens.
  const std::optional<LONG_PTR> registered = sta->try_request(WM_STA_REGISTER, reinterpret_cast<LONG_PTR>(stream.get()));
  if (!registered) {
    CoReleaseMarshalData(stream.get());
    return nullptr;
  }
  (void)stream.detach();
  const auto cookie = static_cast<DWORD>(*registered);
  if (cookie == 0) return nullptr;
  jobject result = env->NewObject(cls.get(), ctor, static_cast<jlong>(cookie));
  if (!result) sta->request(WM_STA_REVOKE, static_cast<LONG_PTR>(cookie));  // no Java object will ever close it
  return result;
}

}  // namespace quillmere::jni
