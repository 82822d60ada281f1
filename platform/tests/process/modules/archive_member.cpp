// A member of a static library with a static object of its own.
#include "event_log.h"

namespace {
struct static_witness {
  static_witness() { qmtest_log_event("archive:member ctor"); }
  ~static_witness() { qmtest_log_event("archive:member dtor"); }
} witness;
}  // namespace

int qmtest_archive_member = 5;
