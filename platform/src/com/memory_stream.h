// A growable in-memory IStream (CreateStreamOnHGlobal), free-threaded.
// It also remembers the interfaces marshalled into it that were never
// unmarshalled, and releases them when it goes.
#pragma once
#include <windows.h>

#include <cstdint>

namespace qm::com {

IStream *new_memory_stream();  // one reference, or null
// Called when a marshalled interface is written into stream (if it is one
// of ours): the data's reference dies with the stream unless read first.
void note_marshal_token(IStream *stream, std::uint64_t token);

}  // namespace qm::com
