// The proxies known to the process: the layer's own for the standard
// interfaces and those that component libraries register when loaded.
#pragma once
#include <windows.h>

#include <qm/com_proxy.h>

namespace qm::com {

// The most recently registered proxy for iid, or null.
const qm_proxy_ops *find_proxy(REFIID iid);

}  // namespace qm::com
