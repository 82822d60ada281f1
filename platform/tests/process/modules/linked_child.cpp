// A child process linked against the module with a DllMain, so the module
// is loaded before main and ends with the process.
#include "event_log.h"

extern "C" int qmtest_a_value();

int main() {
  qmtest_log_event(qmtest_a_value() == 42 ? "main:ran" : "main:wrong module");
  return 0;
}
