// The shared helpers of the component benchmarks.
#include "bench_support.h"

#include <cstdio>
#include <cstring>

namespace quillmere::bench {

using namespace QmSigCOMLib;
using components::testing::signature_module;

// A failed creation isn't reported here, so callers test the pointer before use, as the render
// benchmark's main does.
com_ptr<ISigObj3> direct_sig_obj() { return signature_module().create<ISigObj3>(CLSID_SigObj); }

com_ptr<ISigObj3> proxied_sig_obj(components::testing::apartment_thread &sta) {
  com_ptr<ISigObj3> proxy;
  const HRESULT hr = sta.create([](REFIID iid, void **out) { return signature_module().create_raw(CLSID_SigObj, iid, out); },
                                IID_ISigObj3, proxy.put_void());
  // The failure is printed but not returned as a code; the caller has only the pointer to test.
  if (FAILED(hr)) std::fprintf(stderr, "no SigObj in an apartment of its own: 0x%08X\n", unsigned(hr));
  return proxy;
}

std::vector<uint8_t> byte_array_of(const VARIANT &v) {
  if (V_VT(&v) != (VT_ARRAY | VT_UI1) || !V_ARRAY(&v)) return {};
  // SAFEARRAY bounds are inclusive, so 0 to 9 means ten bytes. The starting values 0 and -1 give a
  // size of zero if neither bound can be read.
  LONG low = 0, high = -1;
  SafeArrayGetLBound(V_ARRAY(&v), 1, &low);
  SafeArrayGetUBound(V_ARRAY(&v), 1, &high);
  std::vector<uint8_t> out(size_t(high - low + 1));
  void *data = nullptr;
  if (out.empty() || FAILED(SafeArrayAccessData(V_ARRAY(&v), &data))) return {};
  std::memcpy(out.data(), data, out.size());
  SafeArrayUnaccessData(V_ARRAY(&v));
  return out;
}

bool load_signature(ISigObj3 *sig, const std::vector<uint8_t> &bytes) {
  variant data;
  components::testing::set_bytes(data, bytes);
  // A null object becomes E_POINTER, so it takes the same path as a refusal: a printed code and
  // false.
  const HRESULT hr = sig ? sig->put_SigData(*data.get()) : E_POINTER;
  if (FAILED(hr)) std::fprintf(stderr, "SigObj refused the sample's data: 0x%08X\n", unsigned(hr));
  return SUCCEEDED(hr);
}

void print_ratio(const char *what, double figure_ns, double floor_ns, const char *goal) {
  // Zero marks a figure no round has recorded; testing both also keeps the division defined.
  // 2,600,000 ns over 2,000,000 ns prints 1.30 and 2600.0 us.
  if (figure_ns > 0 && floor_ns > 0)
    std::printf("%-48s %6.2f x floor (%.1f us)%s\n", what, figure_ns / floor_ns, figure_ns / 1000, goal);
  else
    std::printf("%-48s not measured\n", what);
}

}  // namespace quillmere::bench
