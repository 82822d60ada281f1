// The render floor for the Java harness (bench/java/SigObjBench.java), in a
// process of its own so that the harness measures it in the same run:
//   qmink_render_floor sample          the stored bytes of the 3,000-point
//                                      signature, on standard output
//   qmink_render_floor floor [rounds]  "floor_ns <n>": the median time of one
//                                      Cairo draw + Cairo PNG of it at 600 x 300
// The rounds are timed as the harness times its own: warm-up rounds first,
// then the median of the timed ones.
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
constexpr int calls_a_round = 20;

int write_sample() {
  const auto stored = sigdata::write_signature(rendered_signature());
  if (!stored) {
    std::fprintf(stderr, "the sample cannot be written: %s\n", stored.error.c_str());
    return 1;
  }
  return std::fwrite(stored.value->data(), 1, stored.value->size(), stdout) == stored.value->size() ? 0 : 1;
}

int time_floor(int rounds) {
  const ink::ink ink = rendered_signature().ink;
  const drawing picture;
  size_t sink = 0;
  std::vector<double> per_call;
  for (int r = 0; r < warmup_rounds + rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls_a_round; ++i) sink += png_with_cairo(draw_with_cairo(ink, picture)).size();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    if (r >= warmup_rounds) per_call.push_back(took.count() / calls_a_round);
  }
  std::sort(per_call.begin(), per_call.end());
  std::printf("floor_ns %.0f\npng_bytes %zu\n", per_call[per_call.size() / 2], sink / size_t(calls_a_round * (warmup_rounds + rounds)));
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 2 && std::strcmp(argv[1], "sample") == 0) return write_sample();
  if (argc >= 2 && std::strcmp(argv[1], "floor") == 0) {
    const int rounds = argc >= 3 ? std::atoi(argv[2]) : 15;
    return time_floor(std::max(rounds, 1));
  }
  std::fprintf(stderr, "usage: %s sample | floor [rounds]\n", argv[0]);
  return 2;
}
