/*
 * Keeps one process-wide list of event strings behind a mutex that is taken to append, copy or
 * clear, and mirrors each event to a descriptor when the environment names one.
 */
#include "event_log.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>

namespace {

struct log {
  std::mutex lock;
  std::vector<std::string> events;
};

// Never destroyed: modules log from their static destructors at exit.
log &the_log() {
  static log *l = new log;
  return *l;
}

}  // namespace

void qmtest_log_event(const char *event) {
  log &l = the_log();
  // Held through the write as well, so lines reach the descriptor in list order.
  std::lock_guard guard(l.lock);
  l.events.emplace_back(event);
  if (const char *fd = getenv("QMTEST_EVENT_FD")) {
    std::string line = std::string(event) + "\n";
    ssize_t n = write(atoi(fd), line.data(), line.size());
    (void)n;
  }
}

std::vector<std::string> qmtest_events() {
  log &l = the_log();
  std::lock_guard guard(l.lock);
  return l.events;
}

void qmtest_clear_events() {
  log &l = the_log();
  std::lock_guard guard(l.lock);
  l.events.clear();
}
