// Running code on the library's apartment thread from a suite: an object
// factory request whose create() runs a given function there.
#pragma once
#include <jni.h>
#include <windows.h>

#include <atomic>
#include <utility>

#include "quillmere/jni/com_ptr.h"
#include "quillmere/jni/sta_thread.h"
#include "support/com_object.h"

namespace qmvk_test {

// An object whose end is observable.
class tracked_object final : public com_object<IUnknown> {
 public:
  explicit tracked_object(std::atomic<bool> *destroyed = nullptr) : destroyed_(destroyed) {}
  ~tracked_object() override {
    if (destroyed_) destroyed_->store(true);
  }

 private:
  std::atomic<bool> *destroyed_;
};

// A factory that runs `body(env)` on the apartment thread; body returns the
// object to hand back (holding no reference, as factories do), or null.
template <class Body> class factory_of final : public quillmere::jni::STAThread::ObjectFactory {
 public:
  explicit factory_of(Body body) : body_(std::move(body)) {}
  IUnknown *create(JNIEnv *env) override { return body_(env); }

 private:
  Body body_;
};

// Runs body(env) on the apartment thread through a WM_STA_FACTORY request
// and releases what the factory built.
template <class Body> void run_on_apartment(quillmere::jni::STAThread &sta, Body body) {
  factory_of factory([&](JNIEnv *env) -> IUnknown * {
    body(env);
    return new tracked_object;
  });
  auto *stream = reinterpret_cast<IStream *>(
      sta.request(quillmere::jni::WM_STA_FACTORY, reinterpret_cast<LONG_PTR>(&factory)));
  if (stream) {
    quillmere::jni::com_ptr<IUnknown> object;
    CoGetInterfaceAndReleaseStream(stream, IID_IUnknown, object.put_void());
  }
}

}  // namespace qmvk_test
