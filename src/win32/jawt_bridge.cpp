// jawt_data: loading the JVM's jawt by full path, and the native window of
// an AWT component through the JAWT drawing surface, whose lock, info and
// surface each have an owner here so that every path frees them in the
// order AWT wants (info, lock, surface).
#include "quillmere/jni/jawt_data.h"

#include <new>

#include "quillmere/jni/errors.h"
#include "quillmere/jni/local_ref.h"

namespace quillmere::jni {
namespace {

#ifdef _WIN32
constexpr WCHAR jawt_in_java_home[] = OLESTR("\\bin\\jawt.dll");
#else
constexpr WCHAR jawt_in_java_home[] = OLESTR("/lib/jawt.dll");
#endif

// The text of System.getProperty(name), or empty; a Java exception raised
// on the way is cleared (making a jawt_data raises nothing).
std::basic_string<WCHAR> system_property(JNIEnv *env, const char *name) {
  std::basic_string<WCHAR> text;
  local_ref<jclass> system(env, env->FindClass("java/lang/System"));
  jmethodID get_property =
      system ? env->GetStaticMethodID(system.get(), "getProperty", "(Ljava/lang/String;)Ljava/lang/String;") : nullptr;
  local_ref<jstring> key(env, get_property ? env->NewStringUTF(name) : nullptr);
  local_ref<jstring> value(
      env, key ? static_cast<jstring>(env->CallStaticObjectMethod(system.get(), get_property, key.get())) : nullptr);
  if (value && !env->ExceptionCheck()) {
    text.resize(static_cast<size_t>(env->GetStringLength(value.get())));
    env->GetStringRegion(value.get(), 0, static_cast<jsize>(text.size()), reinterpret_cast<jchar *>(text.data()));
  }
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    text.clear();
  }
  return text;
}

// The component's drawing surface, freed with FreeDrawingSurface.
class drawing_surface {
 public:
  drawing_surface(const JAWT &awt, JNIEnv *env, jobject component)
      : awt_(awt), surface_(awt.GetDrawingSurface(env, component)) {}
  ~drawing_surface() {
    if (surface_) awt_.FreeDrawingSurface(surface_);
  }
  drawing_surface(const drawing_surface &) = delete;
  drawing_surface &operator=(const drawing_surface &) = delete;
  JAWT_DrawingSurface *get() const { return surface_; }

 private:
  const JAWT &awt_;
  JAWT_DrawingSurface *surface_;
};

// The surface's lock, taken when made and given back with Unlock when it
// was had. Only the error bit of Lock's answer counts; clip, bounds and
// surface changes do not matter to reading the window.
class surface_lock {
 public:
  explicit surface_lock(JAWT_DrawingSurface *surface)
      : surface_(surface), locked_((surface->Lock(surface) & JAWT_LOCK_ERROR) == 0) {}
  ~surface_lock() {
    if (locked_) surface_->Unlock(surface_);
  }
  surface_lock(const surface_lock &) = delete;
  surface_lock &operator=(const surface_lock &) = delete;
  bool locked() const { return locked_; }

 private:
  JAWT_DrawingSurface *surface_;
  bool locked_;
};

// The surface's info while it is locked, freed with FreeDrawingSurfaceInfo.
class surface_info {
 public:
  explicit surface_info(JAWT_DrawingSurface *surface)
      : surface_(surface), info_(surface->GetDrawingSurfaceInfo(surface)) {}
  ~surface_info() {
    if (info_) surface_->FreeDrawingSurfaceInfo(info_);
  }
  surface_info(const surface_info &) = delete;
  surface_info &operator=(const surface_info &) = delete;
  JAWT_DrawingSurfaceInfo *get() const { return info_; }

 private:
  JAWT_DrawingSurface *surface_;
  JAWT_DrawingSurfaceInfo *info_;
};

// The platform's drawing-surface info opens with the window: `hwnd` of
// JAWT_Win32DrawingSurfaceInfo, `drawable` of JAWT_X11DrawingSurfaceInfo,
// both pointer-sized.
struct platform_surface_info {
  UINT_PTR window;
};

// Reads the window into *hwnd; answers null, or the message of the step
// that failed once everything taken is given back (so that the exception is
// raised with no JAWT call after it).
const WCHAR *read_window(const JAWT &awt, JNIEnv *env, jobject component, UINT64 *hwnd) {
  drawing_surface surface(awt, env, component);
  if (!surface.get()) return OLESTR("JAWT.GetDrawingSurface() failed");
  surface_lock lock(surface.get());
  if (!lock.locked()) return OLESTR("JAWT_DrawingSurface.Lock failed");
  surface_info info(surface.get());
  if (!info.get()) return OLESTR("JAWT_DrawingSurface.GetDrawingSurfaceInfo returned null");
  if (!info.get()->platformInfo) return OLESTR("JAWT_DrawingSurfaceInfo.platformInfo is null");
  *hwnd = static_cast<const platform_surface_info *>(info.get()->platformInfo)->window;
  return nullptr;
}

}  // namespace

std::basic_string<WCHAR> jawt_library_path(JNIEnv *env) noexcept {
  if (!env) return {};
  try {
    std::basic_string<WCHAR> home = system_property(env, "java.home");
    if (home.empty()) return {};
    return home + jawt_in_java_home;
  } catch (const std::bad_alloc &) {
    return {};
  }
}

jawt_data::jawt_data(JNIEnv *env) noexcept {
  const std::basic_string<WCHAR> path = jawt_library_path(env);
  if (path.empty()) return;
  // A full path: no search. The altered search path lets jawt find the AWT
  // libraries beside it on Windows.
  module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  // Through void(*)(): the form that casts between function types say is intended.
  if (module)
    get_awt = reinterpret_cast<get_awt_function>(reinterpret_cast<void (*)()>(GetProcAddress(module, "JAWT_GetAWT")));
}

jawt_data::~jawt_data() {
  if (module) FreeLibrary(module);
}

bool jawt_data::get_hwnd(JNIEnv *env, jobject component, UINT64 *hwnd) noexcept {
  *hwnd = 0;
  JAWT awt{};
  awt.version = JAWT_VERSION_1_4;
  if (!env) return false;
  // Without jawt the message names the missing entry point, so that it
  // tells apart a JVM without jawt from one whose jawt refuses.
  if (!get_awt) {
    throw_java_exception(env, OLESTR("unable to locate JAWT_GetAWT()"));
    return false;
  }
  if (!get_awt(env, &awt)) {
    throw_java_exception(env, OLESTR("JAWT_GetAWT failed, or unable to load JAWT library"));
    return false;
  }
  const WCHAR *failure = read_window(awt, env, component, hwnd);
  if (!failure) return true;
  *hwnd = 0;
  throw_java_exception(env, OLESTR("%ls"), failure);
  return false;
}

}  // namespace quillmere::jni
