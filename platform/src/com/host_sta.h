// The layer's own STA thread, home of apartment-threaded objects that
// the MTA asks for. Started on first use; it serves calls until the
// process ends.
#pragma once
#include "com/apartment.h"

namespace qm::com {

apartment_ptr host_sta();

}  // namespace qm::com
