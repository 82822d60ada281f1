// Carrying work into an apartment: directly when the calling thread may
// run the apartment's code, else as a message to the home STA's window
// while the caller waits (blocked in the kernel, or in a modal loop that
// serves its own apartment when it is an STA itself).
#pragma once
#include <windows.h>

#include "com/apartment.h"

namespace qm::com {

// The registered message id of calls arriving at apartment windows.
UINT call_message();

using call_function = void (*)(void *context);

// Runs fn(context) in home and returns S_OK once it has run, or
// RPC_E_DISCONNECTED when home has ended (fn did not run). Error
// information left by fn on the home thread becomes the caller's.
HRESULT run_in(apartment &home, call_function fn, void *context);

template <class F> HRESULT run_in(apartment &home, F &f) {
  return run_in(home, [](void *c) { (*static_cast<F *>(c))(); }, &f);
}

}  // namespace qm::com
