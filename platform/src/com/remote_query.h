// QueryInterface of an object asked on its home thread.
#pragma once
#include <windows.h>

namespace qm::com {

class stub;

// Makes the stub know iid, asking the object at home (a call into the
// home apartment unless the calling thread may run its code).
HRESULT query_at_home(stub *home_object, REFIID iid);

}  // namespace qm::com
