// Any bytes given to extract: a status and never a crash, and a blob only
// when one was found. What is found is embedded again and must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "embedded_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  using namespace quillmere::render;
  extract_result r = extract({data, size});
  if (r.status != extract_status::found && !r.blob.empty()) std::abort();
  if (r.status == extract_status::found) {
    embed_result again = embed({data, size}, r.blob);
    if (!again) std::abort();
    extract_result back = extract(*again.value);
    if (back.status != extract_status::found || back.blob != r.blob) std::abort();
  }
  return 0;
}
