// CreateThread and the thread identity functions.
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <climits>

#include "base/api_entry.h"
#include "base/api_guard.h"
#include "kernel/thread.h"

namespace qm::kernel {

// Creates threads and answers questions about them. CreateThread makes the thread object and its
// handle first, then passes a start_info to thread_start, which takes on the prepared identity,
// waits at the gate if created suspended, and runs the routine. The exit code goes into the
// thread's record, and the record's destructor publishes it and signals the object when the thread
// ends.
void adopt_thread_identity(DWORD id, std::shared_ptr<thread_object> object);

namespace {
std::atomic<DWORD> next_created_id{0x40000000};  // kept apart from the ids of foreign threads

// Opens once ResumeThread has taken a suspended thread's count to zero.
class resume_gate final : public waitable {
 public:
  explicit resume_gate(DWORD count) : count_(count) {}
  bool signaled_for(const waiter &) const override { return count_ == 0; }
  DWORD resume() {
    engine_lock lock;
    DWORD previous = count_;
    // Only the step from 1 to 0 releases the waiting thread. The first resume of a suspended
    // thread returns 1, and later ones return 0 and change nothing.
    if (count_ > 0 && --count_ == 0) release_waiters(lock);
    return previous;
  }

 private:
  DWORD count_;  // engine lock
};

struct start_info {
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
  DWORD id;
  std::shared_ptr<thread_object> object;
};

void *thread_start(void *p) {
  std::unique_ptr<start_info> info(static_cast<start_info *>(p));
  // Must come first: the gate wait needs the thread's record, and making that record without an
  // adopted id would assign one from the foreign range.
  adopt_thread_identity(info->id, info->object);
  if (waitable *gate = info->object->start_gate.get()) wait_for({&gate, 1}, false, INFINITE);
  qm::api_entry();  // modules learn of the thread before its routine runs, as on Windows
  LPTHREAD_START_ROUTINE routine = info->routine;
  LPVOID parameter = info->parameter;
  // Freed before the routine, which may run for long or leave through ExitThread. The thread's
  // record holds its own reference to the object.
  info.reset();
  current_thread().exit_code = routine(parameter);
  return nullptr;
}
}  // namespace

}  // namespace qm::kernel

using namespace qm::kernel;

QM_API HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                                  LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  qm::api_entry();
  return qm::win32_guard<HANDLE>(nullptr, [&]() -> HANDLE {
    if (!lpStartAddress || (dwCreationFlags & ~(CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION))) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    auto info = std::make_unique<start_info>();
    info->routine = lpStartAddress;
    info->parameter = lpParameter;
    info->id = next_created_id.fetch_add(4, std::memory_order_relaxed);
    info->object = std::make_shared<thread_object>(info->id);
    if (dwCreationFlags & CREATE_SUSPENDED) info->object->start_gate = std::make_shared<resume_gate>(1);
    // Inserted before the thread exists, so a full handle table fails the call with nothing
    // started.
    HANDLE handle = insert_handle(info->object);
    if (!handle) return nullptr;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (dwStackSize) {
      long page = sysconf(_SC_PAGESIZE);
      SIZE_T size = dwStackSize < 64 * 1024 ? 64 * 1024 : dwStackSize;
      // Rounds up to whole pages: with 4096-byte pages, 70000 becomes 18 pages, or 73728 bytes. A
      // requested size of 0 skips this and keeps the pthread default.
      size = (size + page - 1) / page * page;
      pthread_attr_setstacksize(&attr, size);
    }
    // Copied now because the new thread may free info before pthread_create returns here.
    DWORD id = info->id;
    pthread_t t;
    int rc = pthread_create(&t, &attr, thread_start, info.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) {
      close_handle(handle);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    info.release();  // the new thread owns it now
    if (lpThreadId) *lpThreadId = id;
    return handle;
  });
}

QM_API DWORD WINAPI ResumeThread(HANDLE hThread) {
  qm::api_entry();
  auto t = std::dynamic_pointer_cast<thread_object>(resolve_handle(hThread));
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  // The cast relies on start_gate holding a resume_gate, as CreateThread stores. A thread that was
  // not created suspended has no gate and gives 0.
  auto *gate = static_cast<resume_gate *>(t->start_gate.get());
  return gate ? gate->resume() : 0;
}

QM_API void WINAPI ExitThread(DWORD dwExitCode) {
  qm::api_entry();
  // Stored before pthread_exit, whose key destructors read it from the record. A foreign thread
  // without a record gets one here, so its end is handled too.
  current_thread().exit_code = dwExitCode;
  pthread_exit(nullptr);
}

QM_API BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  qm::api_entry();
  auto t = std::dynamic_pointer_cast<thread_object>(resolve_handle(hThread));
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpExitCode) {
    SetLastError(ERROR_NOACCESS);
    return FALSE;
  }
  *lpExitCode = t->exit_code();
  return TRUE;
}

QM_API HANDLE WINAPI GetCurrentThread(void) {
  qm::api_entry();
  return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));
}

QM_API DWORD WINAPI GetCurrentThreadId(void) {
  qm::api_entry();
  return current_thread_id();
}

QM_API DWORD WINAPI GetThreadId(HANDLE Thread) {
  qm::api_entry();
  auto t = std::dynamic_pointer_cast<thread_object>(resolve_handle(Thread));
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return t->id();
}

QM_API BOOL WINAPI SwitchToThread(void) {
  qm::api_entry();
  sched_yield();
  return TRUE;
}

QM_API HANDLE WINAPI GetCurrentProcess(void) {
  qm::api_entry();
  return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
}

QM_API DWORD WINAPI GetCurrentProcessId(void) {
  qm::api_entry();
  return static_cast<DWORD>(getpid());
}
