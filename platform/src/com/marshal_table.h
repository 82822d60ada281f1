// Interfaces marshalled into streams, by token. The bytes in a stream name
// a token, never a pointer: a stale or forged record finds nothing.
#pragma once
#include <windows.h>

#include <cstdint>

namespace qm::com {

// Takes over packet; answers its token.
std::uint64_t add_marshalled(IUnknown *packet, DWORD mshlflags);
// A referenced packet for token, or null. Normal marshalling gives its
// data once; table marshalling until released.
IUnknown *take_marshalled(std::uint64_t token);
// Drops the token's data (CoReleaseMarshalData); false if unknown.
bool release_marshalled(std::uint64_t token);
// Drops it only if it was marshalled for one use (a stream that goes).
void release_marshalled_once(std::uint64_t token);

}  // namespace qm::com
