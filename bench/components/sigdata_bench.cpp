// Writing and reading the stored bytes of a 1 MiB signature against the
// floor of two copies of as many bytes, measured in the same run: the
// signature-data room (write_signature, read_signature), the SigObj's
// get_SigData and put_SigData called directly, and the same through a proxy
// into the object's own apartment. XXH3-64 over the bytes (the format's check
// value) is timed on its own to show what of the time it takes, and the room
// is set beside two copies and one XXH3-64 too, the least a checked format
// can do. Prints the ratios of the fastest calls.
#include "bench_support.h"

#include <cstdio>
#include <cstring>

#include "layout.h"
#include "sample_signature.h"
#include "signature_data.h"

using namespace quillmere;
using namespace quillmere::bench;
using namespace QmSigCOMLib;

namespace {

const sigdata::signature_record &sample() {
  static const sigdata::signature_record r = mebibyte_signature();
  return r;
}
const std::vector<uint8_t> &stored() {
  static const std::vector<uint8_t> bytes = *sigdata::write_signature(sample()).value;
  return bytes;
}

struct best_times {
  double floor, write, read, check;
  double get_direct, put_direct, get_proxied, put_proxied;
} best{};

void BM_TwoCopies(benchmark::State &state) {
  const std::vector<uint8_t> &from = stored();
  std::vector<uint8_t> first(from.size()), second(from.size());
  time_calls(state, best.floor, [&] {
    std::memcpy(first.data(), from.data(), from.size());
    std::memcpy(second.data(), first.data(), first.size());
    benchmark::ClobberMemory();
    return true;
  });
}

void BM_Write(benchmark::State &state) {
  time_calls(state, best.write, [] { return bool(sigdata::write_signature(sample())); });
}

void BM_Read(benchmark::State &state) {
  time_calls(state, best.read, [] { return bool(sigdata::read_signature(stored())); });
}

void BM_CheckValue(benchmark::State &state) {
  time_calls(state, best.check, [&] {
    benchmark::DoNotOptimize(sigdata::detail::check_value(stored()));
    return true;
  });
}

com_ptr<ISigObj3> direct, proxied;

void time_get(benchmark::State &state, ISigObj3 *sig, double &best_of) {
  time_calls(state, best_of, [&] {
    variant data;
    return SUCCEEDED(sig->get_SigData(data.get())) && V_ARRAY(data.get()) != nullptr;
  });
}

void time_put(benchmark::State &state, ISigObj3 *sig, double &best_of) {
  variant data;
  components::testing::set_bytes(data, stored());
  time_calls(state, best_of, [&] { return SUCCEEDED(sig->put_SigData(*data.get())); });
}

void BM_GetDirect(benchmark::State &state) { time_get(state, direct.get(), best.get_direct); }
void BM_PutDirect(benchmark::State &state) { time_put(state, direct.get(), best.put_direct); }
void BM_GetProxied(benchmark::State &state) { time_get(state, proxied.get(), best.get_proxied); }
void BM_PutProxied(benchmark::State &state) { time_put(state, proxied.get(), best.put_proxied); }

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::printf("the signature: %zu points, %zu bytes stored\n", sample().ink.point_count(), stored().size());
  components::testing::apartment_thread sta;
  direct = direct_sig_obj();
  proxied = proxied_sig_obj(sta);
  if (!direct || !proxied || !load_signature(direct.get(), stored()) || !load_signature(proxied.get(), stored())) {
    direct.reset();
    proxied.reset();  // while its apartment still runs
    return 1;
  }
  // Rounds alternate, so that a change in the machine's load falls on all.
  constexpr int rounds = 5;
  for (int i = 0; i < rounds; ++i) {
    benchmark::RegisterBenchmark("floor: two copies", BM_TwoCopies)->MinTime(0.1);
    benchmark::RegisterBenchmark("room: write_signature", BM_Write)->MinTime(0.2);
    benchmark::RegisterBenchmark("room: read_signature", BM_Read)->MinTime(0.2);
    benchmark::RegisterBenchmark("SigObj.get_SigData, direct", BM_GetDirect)->MinTime(0.2);
    benchmark::RegisterBenchmark("SigObj.put_SigData, direct", BM_PutDirect)->MinTime(0.2);
    benchmark::RegisterBenchmark("SigObj.get_SigData, through a proxy", BM_GetProxied)->MinTime(0.2);
    benchmark::RegisterBenchmark("SigObj.put_SigData, through a proxy", BM_PutProxied)->MinTime(0.2);
    benchmark::RegisterBenchmark("inside: XXH3-64 of the bytes", BM_CheckValue)->MinTime(0.1);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("floor (two copies of %zu bytes): %.1f us\n", stored().size(), best.floor / 1000);
  const char *goal = "  (goal <= 3)";
  print_ratio("room: write_signature", best.write, best.floor, goal);
  print_ratio("room: read_signature", best.read, best.floor, goal);
  print_ratio("SigObj.get_SigData, direct", best.get_direct, best.floor, goal);
  print_ratio("SigObj.put_SigData, direct", best.put_direct, best.floor, goal);
  print_ratio("SigObj.get_SigData, through a proxy", best.get_proxied, best.floor, goal);
  print_ratio("SigObj.put_SigData, through a proxy", best.put_proxied, best.floor, goal);
  print_ratio("XXH3-64 of the bytes (inside each of them)", best.check, best.floor, "");
  // The format's check value is an XXH3-64 of the record: no write or read can go below this.
  const double checked_floor = best.floor + best.check;
  std::printf("against two copies + one XXH3-64 (%.1f us):\n", checked_floor / 1000);
  print_ratio("  room: write_signature", best.write, checked_floor, "");
  print_ratio("  room: read_signature", best.read, checked_floor, "");
  print_ratio("  SigObj.put_SigData, direct", best.put_direct, checked_floor, "");
  direct.reset();
  proxied.reset();
  CoUninitialize();
  return 0;
}
