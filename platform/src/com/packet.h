// Interface pointers in transit between apartments. A packet stands for
// one interface of one object: a referenced stub of its home apartment and
// the IID, or the pointer itself for a free-threaded object. Packets are
// immutable and free-threaded; unpacking one gives a pointer valid in the
// receiving apartment (the object itself at home, a proxy elsewhere) and
// leaves the packet as it was.
#pragma once
#include <windows.h>

#include "com/apartment.h"

namespace qm::com {

// p is a pointer valid in source, the calling thread's apartment (null
// for an uninitialised thread, which can only pass proxies and
// free-threaded objects). *packet is null when p is.
HRESULT pack_interface(IUnknown *p, REFIID iid, apartment *source, IUnknown **packet);

// p travels as itself, whatever it is (a registration that declares it
// free-threaded).
HRESULT pack_free_threaded(IUnknown *p, REFIID iid, IUnknown **packet);

// On dest's thread (or an MTA thread for the MTA). packet must come from
// pack_interface.
HRESULT unpack_interface(IUnknown *packet, REFIID iid, apartment *dest, void **out);

// Whether p answers IAgileObject (asked on p's own thread).
bool is_agile(IUnknown *p);

}  // namespace qm::com
