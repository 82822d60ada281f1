// The process's one watcher of the registry root: an inotify watch on the
// directory, read by a thread that sleeps in read(2) until a hive file is
// replaced or written, then lets that hive check its armed notifications.
#pragma once

namespace qm::registry {

// Starts the watcher once; false if the file system offers no notification
// (changes made by this process are then still noticed).
bool start_change_watcher();

}  // namespace qm::registry
