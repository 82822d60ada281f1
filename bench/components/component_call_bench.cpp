// Early- and late-bound calls on a Hash made through qmsig's class object,
// called on the thread that made it, against the floor of an AddRef/Release
// pair on the same object measured in the same run; and Type read by eight
// threads at once from one object (the object's lock contended). Prints the
// ratios of the best rounds.
#include <windows.h>
#include <ole2.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "quillmere/com/hash.h"
#include "quillmere/com/signature.h"

using namespace QmSigCOMLib;

namespace {

double floor_ns = 0;
double type_ns = 0;
double add_clear_ns = 0;
double invoke_ns = 0;
double shared_type_ns = 0;

void record(benchmark::State &state, std::chrono::steady_clock::duration elapsed, double &best) {
  const double ns = std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(state.iterations());
  if (state.iterations() >= 1000 && (best == 0 || ns < best)) best = ns;
  state.counters["call_ns"] = ns;
}

// One Hash for the whole run, made as an in-process client makes it.
IHash *the_hash() {
  static IHash *hash = [] {
    IHash *made = nullptr;
    HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(u"qmsig.dll"));
    using get_class_object = HRESULT (*)(REFCLSID, REFIID, LPVOID *);
    auto *entry = module ? reinterpret_cast<get_class_object>(
                               reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")))
                         : nullptr;
    IClassFactory *factory = nullptr;
    if (entry && SUCCEEDED(entry(CLSID_Hash, IID_IClassFactory, reinterpret_cast<void **>(&factory)))) {
      factory->CreateInstance(nullptr, IID_IHash, reinterpret_cast<void **>(&made));
      factory->Release();
    }
    if (!made) std::fprintf(stderr, "qmsig's Hash could not be made\n");
    return made;
  }();
  return hash;
}

void BM_AddRefRelease(benchmark::State &state) {
  IHash *hash = the_hash();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    hash->AddRef();
    hash->Release();
  }
  record(state, std::chrono::steady_clock::now() - start, floor_ns);
}

void BM_GetType(benchmark::State &state) {
  IHash *hash = the_hash();
  LONG type = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    hash->get_Type(&type);
    benchmark::DoNotOptimize(type);
  }
  record(state, std::chrono::steady_clock::now() - start, type_ns);
}

void BM_AddClear(benchmark::State &state) {
  IHash *hash = the_hash();
  VARIANT value;
  VariantInit(&value);
  V_VT(&value) = VT_I4;
  V_I4(&value) = 42;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    hash->Add(value);
    hash->Clear();
  }
  record(state, std::chrono::steady_clock::now() - start, add_clear_ns);
}

void BM_InvokeType(benchmark::State &state) {
  IHash *hash = the_hash();
  DISPPARAMS none{};
  VARIANT result;
  VariantInit(&result);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    hash->Invoke(1, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    benchmark::DoNotOptimize(V_I4(&result));
  }
  record(state, std::chrono::steady_clock::now() - start, invoke_ns);
}

// Eight threads reading Type of one object; the time is per call of one thread.
void BM_SharedGetType(benchmark::State &state) {
  IHash *hash = the_hash();
  LONG type = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    hash->get_Type(&type);
    benchmark::DoNotOptimize(type);
  }
  if (state.thread_index() == 0) record(state, std::chrono::steady_clock::now() - start, shared_type_ns);
}

}  // namespace

int main(int argc, char **argv) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (!the_hash()) return 1;
  // Rounds alternate, so that a change in the machine's load falls on all.
  constexpr int rounds = 5;
  for (int i = 0; i < rounds; ++i) {
    benchmark::RegisterBenchmark("AddRefRelease", BM_AddRefRelease)->MinTime(0.2);
    benchmark::RegisterBenchmark("Hash.get_Type", BM_GetType)->MinTime(0.2);
    benchmark::RegisterBenchmark("Hash.Add(VT_I4)+Clear", BM_AddClear)->MinTime(0.2);
    benchmark::RegisterBenchmark("Hash.Invoke(Type)", BM_InvokeType)->MinTime(0.2);
    benchmark::RegisterBenchmark("Hash.get_Type, 8 threads", BM_SharedGetType)->Threads(8)->UseRealTime()->MinTime(0.2);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (floor_ns > 0 && type_ns > 0 && add_clear_ns > 0 && invoke_ns > 0 && shared_type_ns > 0) {
    std::printf("floor (AddRef + Release): %.1f ns\n", floor_ns);
    std::printf("get_Type / floor: %.2f (%.1f ns)\n", type_ns / floor_ns, type_ns);
    std::printf("Add(VT_I4) + Clear / floor: %.2f (%.1f ns)\n", add_clear_ns / floor_ns, add_clear_ns);
    std::printf("Invoke(Type) / floor: %.2f (%.1f ns)\n", invoke_ns / floor_ns, invoke_ns);
    std::printf("get_Type by 8 threads on one object / floor: %.2f (%.1f ns per call)\n", shared_type_ns / floor_ns,
                shared_type_ns);
  }
  the_hash()->Release();
  CoUninitialize();
  return 0;
}
