// Memory of SAFEARRAY data. glibc serves a block as large as the last one
// it freed from a fresh mapping again, so every array of a mebibyte or more
// (a signature's bytes, say) would pay for its pages anew; the last large
// block freed is kept for the next array that fits it.
#pragma once
#include <cstddef>

namespace qm::oleaut {

// size zeroed bytes, or null; release with release_array_memory or free.
void *zeroed_array_memory(std::size_t size);
// Frees p, whose size is at least `size` bytes (a smaller figure is safe).
void release_array_memory(void *p, std::size_t size);

}  // namespace qm::oleaut
