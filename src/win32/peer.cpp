// Peers: creation on the apartment thread, the GIT look-up of each call,
// and, when a peer cannot be made, the cause written to the debugger output
// (the Java exception keeps the class's own message).
#include "quillmere/jni/peer.h"

#include <optional>
#include <string>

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

STAThread *start_apartment(JNIEnv *env, HRESULT *why_not = nullptr) {
  JavaVM *vm = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK) {
    if (why_not) *why_not = E_UNEXPECTED;
    return nullptr;
  }
  return STAThread::instance(vm, why_not);
}

const char16_t *text_of(const WCHAR *s) { return reinterpret_cast<const char16_t *>(s); }

// Where the classes are looked up: on the platform layer, the folders of the
// user's and the machine's registry, which its registry module tells;
// Windows' own has no such exports.
std::u16string registry_folder(const char *export_name) {
  using get_root_fn = DWORD(WINAPI *)(LPWSTR, DWORD);
  HMODULE registry = GetModuleHandleW(OLESTR("advapi32.dll"));
  // Through void(*)(): the form that casts between function types say is intended.
  const FARPROC proc = registry ? GetProcAddress(registry, export_name) : nullptr;
  const auto get_root = reinterpret_cast<get_root_fn>(reinterpret_cast<void (*)()>(proc));
  if (!get_root) return {};
  // The folder is fixed for the process: a second call with the size asked for fits.
  std::u16string root(MAX_PATH, u'\0');
  DWORD n = get_root(reinterpret_cast<LPWSTR>(root.data()), static_cast<DWORD>(root.size()));
  if (n >= root.size()) {
    root.resize(n);
    n = get_root(reinterpret_cast<LPWSTR>(root.data()), static_cast<DWORD>(root.size()));
  }
  if (n == 0 || n >= root.size()) return {};
  root.resize(n);
  return root;
}

// "registry root <user's>", and the machine's folder when it is another one.
std::u16string registry_roots() {
  const std::u16string user = registry_folder("QmGetRegistryRootW");
  if (user.empty()) return u"registry root HKEY_CLASSES_ROOT";
  const std::u16string machine = registry_folder("QmGetMachineRegistryRootW");
  std::u16string text = u"registry root " + user;
  if (!machine.empty() && machine != user) text += u", machine registry root " + machine;
  return text;
}

std::u16string guid_text(REFGUID guid) {
  OLECHAR text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text_of(text);
}

std::u16string hresult_text(HRESULT hr) {
  WCHAR code[16] = {};
  _snwprintf(code, 15, OLESTR("0x%08lX"), static_cast<unsigned long>(hr));
  return text_of(code) + (u" (" + com_error(hr).message() + u")");
}

}  // namespace

void report_creation_failure(const WCHAR *failure_message, const CLSID &clsid, HRESULT hr) {
  const std::u16string line = u"vkj_jni: " + std::u16string(text_of(failure_message)) + u": CLSID " + guid_text(clsid) +
                              u", HRESULT " + hresult_text(hr) + u", " + registry_roots() + u"\n";
  OutputDebugStringW(reinterpret_cast<LPCWSTR>(line.c_str()));
}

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

HRESULT create_peer(JNIEnv *env, jobject obj, const CLSID *clsid) {
  if (!env) return E_POINTER;
  if (!obj) {
    throw_java_exception(env, OLESTR("attempt to call method on null object"));
    return E_POINTER;
  }
  jfieldID field = handle_field(env, obj);
  if (!field) return E_INVALIDARG;  // not a peer class
  HRESULT why_not = E_UNEXPECTED;
  STAThread *sta = start_apartment(env, &why_not);
  if (!sta) return why_not;
  // A request that never reached the apartment thread (it is stopping) is
  // refused as queued ones are.
  WPARAM status = static_cast<WPARAM>(static_cast<LONG_PTR>(E_ABORT));
  const std::optional<LONG_PTR> cookie = sta->try_request(WM_STA_CREATE, reinterpret_cast<LONG_PTR>(clsid), &status);
  const auto hr = static_cast<HRESULT>(static_cast<LONG_PTR>(status));
  if (!cookie || *cookie == 0) return FAILED(hr) ? hr : E_UNEXPECTED;
  env->SetLongField(obj, field, static_cast<jlong>(*cookie));
  return S_OK;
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
    // A Java exception already raised on the way (a null object) is the one
    // the caller sees.
    const HRESULT hr = create_peer(env, obj, &clsid);
    if (FAILED(hr) && !env->ExceptionCheck()) {
      report_creation_failure(failure_message, clsid, hr);
      throw_java_exception(env, OLESTR("%ls"), failure_message);
    }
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
