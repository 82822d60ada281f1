// What the render and signature-data benchmarks share: the fastest call of
// the rounds of one benchmark, and SigObj objects of the signature
// component made as a client makes them, either called directly on this
// thread or through a proxy into a single-threaded apartment of their own.
#pragma once
#include <windows.h>
#include <ole2.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "apartment.h"
#include "component_support.h"
#include "quillmere/com/sigobj.h"

namespace quillmere::bench {

using components::testing::com_ptr;
using components::testing::variant;

// Times each call of `work` (a function answering whether it worked) and
// keeps the fastest call of all rounds in `best`, in nanoseconds. On a
// shared machine other processes only ever add time, so the fastest call is
// the one least disturbed; each call takes a millisecond or more here, or
// tens of microseconds for the copies, far above the clock's cost.
template <class Work>
void time_calls(benchmark::State &state, double &best, Work work) {
  double fastest = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!work()) {
      state.SkipWithError("the call failed (not in this build?)");
      return;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (fastest == 0 || ns < fastest) fastest = ns;
  }
  if (best == 0 || fastest < best) best = fastest;
  state.counters["fastest_us"] = fastest / 1000;
}

// A SigObj made in this thread's apartment, called without a proxy.
com_ptr<QmSigCOMLib::ISigObj3> direct_sig_obj();

// A SigObj made in `sta`, and the proxy to it for this thread.
com_ptr<QmSigCOMLib::ISigObj3> proxied_sig_obj(components::testing::apartment_thread &sta);

// The bytes of a VT_ARRAY | VT_UI1 (empty for anything else).
std::vector<uint8_t> byte_array_of(const VARIANT &v);

// The object's signature set from stored bytes; false (with the reason on
// standard error) when it refuses them.
bool load_signature(QmSigCOMLib::ISigObj3 *sig, const std::vector<uint8_t> &bytes);

// "x.xx (n ns)" of a figure against its floor, or "not measured".
void print_ratio(const char *what, double figure_ns, double floor_ns, const char *goal);

}  // namespace quillmere::bench
