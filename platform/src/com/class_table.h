// Class objects registered by the process itself (CoRegisterClassObject);
// they take precedence over the registry.
#pragma once
#include <windows.h>

#include "com/apartment.h"

namespace qm::com {

// A referenced packet of the class object of clsid visible to a request
// for context clsctx made in apartment current, or null. An in-process
// registration serves its own apartment only, unless it is REGCLS_AGILE;
// a local-server registration serves every apartment.
IUnknown *find_registered_class(REFCLSID clsid, DWORD clsctx, apartment *current);

// The apartment ended: its registrations go with it.
void revoke_class_objects_of(apartment *a);
// Whether some class object registered from apartment a is still registered.
bool has_class_objects_of(const apartment *a);

}  // namespace qm::com
