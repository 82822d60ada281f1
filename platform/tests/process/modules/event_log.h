// A log of events shared by the test modules and the tests that load them.
// It lives in a library of its own, which outlives every module's unload.
// With QMTEST_EVENT_FD set, each event is also written to that descriptor
// at once, one line per event, so that a child process's events survive
// its end.
#pragma once
#include <string>
#include <vector>

#define QMTEST_EVENT_LOG_API __attribute__((visibility("default")))

QMTEST_EVENT_LOG_API void qmtest_log_event(const char *event);
QMTEST_EVENT_LOG_API std::vector<std::string> qmtest_events();
QMTEST_EVENT_LOG_API void qmtest_clear_events();
