// What the render and signature-data benchmarks share: the best time a
// call of the rounds of one benchmark, and SigObj objects of the signature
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

// Sets the round's time a call as a counter, and keeps the best round's in
// `best` (rounds of fewer than `min_calls` calls are too short to count).
void record(benchmark::State &state, std::chrono::steady_clock::duration elapsed, double &best,
            int64_t min_calls = 10);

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
