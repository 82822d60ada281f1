// What the Java harness (bench/java/SigObjBench.java) needs from C++, in a
// process of its own so that the harness measures the floor in the same run:
//   qmink_java_bench_helper sample-3000          the stored bytes of the
//                                                3,000-point signature
//   qmink_java_bench_helper sample-1mib          those of the 1 MiB one
//   qmink_java_bench_helper render-floor [rounds] "floor_ns <n>": the time of
//       one Cairo draw + Cairo PNG of the 3,000-point signature at 600 x 300,
//       the floor of renderBitmap
// Bytes go to standard output. The rounds are timed as the harness times its
// own: warm-up rounds first, then the best of the timed ones.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cairo_floor.h"
#include "sample_signature.h"

using namespace quillmere;
using namespace quillmere::bench;

namespace {

constexpr int warmup_rounds = 5;
constexpr int calls_a_round = 10;

int write_sample(const sigdata::signature_record &record) {
  const auto stored = sigdata::write_signature(record);
  if (!stored) {
    std::fprintf(stderr, "the sample cannot be written: %s\n", stored.error.c_str());
    return 1;
  }
  return std::fwrite(stored.value->data(), 1, stored.value->size(), stdout) == stored.value->size() ? 0 : 1;
}

int time_render_floor(int rounds) {
  const ink::ink ink = rendered_signature().ink;
  const drawing picture;
  size_t png_bytes = 0;
  std::vector<double> per_call;
  for (int r = 0; r < warmup_rounds + rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls_a_round; ++i) png_bytes = png_with_cairo(draw_with_cairo(ink, picture)).size();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    if (r >= warmup_rounds) per_call.push_back(took.count() / calls_a_round);
  }
  std::printf("floor_ns %.0f\npng_bytes %zu\n", *std::min_element(per_call.begin(), per_call.end()), png_bytes);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  const char *what = argc >= 2 ? argv[1] : "";
  if (std::strcmp(what, "sample-3000") == 0) return write_sample(rendered_signature());
  if (std::strcmp(what, "sample-1mib") == 0) return write_sample(mebibyte_signature());
  if (std::strcmp(what, "render-floor") == 0) return time_render_floor(std::max(argc >= 3 ? std::atoi(argv[2]) : 15, 1));
  std::fprintf(stderr, "usage: %s sample-3000 | sample-1mib | render-floor [rounds]\n", argv[0]);
  return 2;
}
