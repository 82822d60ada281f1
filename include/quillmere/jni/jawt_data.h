// The AWT window bridge: the native window of a Java AWT component, read
// through the JVM's AWT Native Interface (jawt). The jawt library is loaded
// by its full path in the running JVM's own directory, never found by a
// search, so that a library of that name planted in the working directory
// or on the library path cannot run in the process.
#pragma once
#include <jawt.h>
#include <jni.h>
#include <windows.h>

#include <string>

namespace quillmere::jni {

// Base of the helpers a native keeps for the length of one call.
class COM_obj_data {
 public:
  virtual ~COM_obj_data() = default;
};

// jawt for one use: loaded when made, freed when destroyed (also when an
// error leaves the scope). Neither copied nor shared.
class jawt_data : public COM_obj_data {
 public:
  using get_awt_function = jboolean(JNICALL *)(JNIEnv *, JAWT *);

  // Loads jawt from the directory of the JVM that `env` belongs to and looks
  // up JAWT_GetAWT. Raises nothing: a JVM without jawt, or a null `env`,
  // leaves both fields null.
  explicit jawt_data(JNIEnv *env) noexcept;
  ~jawt_data() override;
  jawt_data(const jawt_data &) = delete;
  jawt_data &operator=(const jawt_data &) = delete;

  // The native window of `component` (a java.awt.Component): on true
  // `*hwnd` holds it (the X11 drawable here, the HWND on Windows; AWT owns
  // it). On false `*hwnd` is 0 and, unless `env` is null, exactly one Java
  // exception is pending. No exception may be pending on entry.
  bool get_hwnd(JNIEnv *env, jobject component, UINT64 *hwnd) noexcept;

  HMODULE module = nullptr;          // jawt; null when it did not load
  get_awt_function get_awt = nullptr;  // JAWT_GetAWT; null without module or export
};

// The full path jawt_data loads: <java.home>/lib/jawt.dll here (the layer
// maps it to libjawt.so in that folder), <java.home>\bin\jawt.dll on
// Windows. Empty when java.home cannot be read; no exception is left.
std::basic_string<WCHAR> jawt_library_path(JNIEnv *env) noexcept;

}  // namespace quillmere::jni
