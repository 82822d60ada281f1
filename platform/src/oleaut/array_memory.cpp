#include "oleaut/array_memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qm::oleaut {
namespace {

constexpr std::size_t large_block = 256 * 1024;
constexpr std::size_t largest_kept = 64 * 1024 * 1024;

struct kept_block {
  std::mutex lock;
  void *memory = nullptr;
  std::size_t size = 0;
};

// Immortal: arrays may still be destroyed while the process ends.
kept_block &kept() {
  static kept_block *k = new kept_block;
  return *k;
}

}  // namespace

void *zeroed_array_memory(std::size_t size) {
  if (size >= large_block) {
    kept_block &k = kept();
    void *reused = nullptr;
    {
      std::lock_guard<std::mutex> guard(k.lock);
      // Only a block that the request fills at least half of is taken.
      if (k.memory && k.size >= size && k.size / 2 <= size) {
        reused = k.memory;
        k.memory = nullptr;
      }
    }
    if (reused) return std::memset(reused, 0, size);
  }
  return std::calloc(1, size);
}

void release_array_memory(void *p, std::size_t size) {
  if (p && size >= large_block && size <= largest_kept) {
    // The newest block is kept: the next array is most likely its size.
    kept_block &k = kept();
    std::lock_guard<std::mutex> guard(k.lock);
    std::free(k.memory);
    k.memory = p;
    k.size = size;
    return;
  }
  std::free(p);
}

}  // namespace qm::oleaut
