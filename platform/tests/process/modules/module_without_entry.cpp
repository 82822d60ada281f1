// A module built with the entry shim but without a DllMain.
#include <windows.h>

#include "event_log.h"

namespace {
struct static_witness {
  static_witness() { qmtest_log_event("b:ctor"); }
  ~static_witness() { qmtest_log_event("b:dtor"); }
} witness;
}  // namespace

extern "C" __attribute__((visibility("default"))) int qmtest_b_value() { return 7; }
