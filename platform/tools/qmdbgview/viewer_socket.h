// The viewer's datagram socket: where it is, and taking it over.
#pragma once
#include <string>

namespace qmdbgview {

// $XDG_RUNTIME_DIR/qmdbgview.sock, or /tmp/qmdbgview-<uid>.sock without a
// runtime directory: the path every writer of this user sends to.
std::string default_socket_path();

// Binds a datagram socket at path, readable by this user only. A socket file
// left by a viewer that died is replaced; one that a live viewer holds is
// not. Returns the descriptor, or -1 with a message in error.
int bind_viewer_socket(const std::string &path, std::string &error);

}  // namespace qmdbgview
