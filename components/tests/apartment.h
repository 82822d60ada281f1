// A single-threaded apartment on a thread of its own, serving its message
// loop, in which a test makes objects and from which it takes proxies.
#pragma once
#include <windows.h>
#include <ole2.h>

#include <functional>
#include <future>
#include <thread>

namespace quillmere::components::testing {

class apartment_thread {
 public:
  apartment_thread();
  apartment_thread(const apartment_thread &) = delete;
  apartment_thread &operator=(const apartment_thread &) = delete;
  ~apartment_thread();

  // Runs task on the apartment's thread and waits for it.
  HRESULT run(std::function<HRESULT()> task);

  // Makes an object there and answers a proxy for iid in the caller's apartment.
  HRESULT create(std::function<HRESULT(REFIID iid, void **out)> make, REFIID iid, void **proxy);

 private:
  void serve(std::promise<DWORD> &started);
  std::thread thread_;
  DWORD id_ = 0;
};

}  // namespace quillmere::components::testing
