// A long run of calls between apartments with interface arguments and
// string results: nothing may be left behind (checked by the object
// count here, and by LeakSanitizer in the sanitizer build).
#include <gtest/gtest.h>

#include <cstdlib>

#include "com_test_support.h"
#include "test_params.h"

namespace {

using comtest::com_init;
using comtest::com_ptr;
using comtest::sta_thread;

long soak_calls() {
  const char *text = std::getenv("QM_COM_SOAK_CALLS");
  const long n = text ? std::atol(text) : 0;
  return n > 0 ? n : 1000000;
}

TEST(Soak, CallsWithInterfacesAndStringsLeaveNothingBehind) {
  com_init mta(COINIT_MULTITHREADED);
  com_ptr<ITestParams> proxy;
  ITestParams *object = nullptr;
  {
    sta_thread home;
    IStream *stream = home.run([&] {
      object = comtest::new_params_object();
      IStream *s = nullptr;
      CoMarshalInterThreadInterfaceInStream(__uuidof(ITestParams), object, &s);
      return s;
    });
    ASSERT_EQ(CoGetInterfaceAndReleaseStream(stream, __uuidof(ITestParams), proxy.put_void()), S_OK);
    std::atomic<int> invoked{0};
    IDispatch *mine = comtest::new_counting_dispatch(&invoked);
    BSTR text = SysAllocString(OLESTR("soak"));
    const long calls = soak_calls();
    long failures = 0;
    for (long i = 0; i < calls; i += 2) {
      if (FAILED(proxy->Keep(mine))) ++failures;
      BSTR copy = nullptr;
      if (FAILED(proxy->Echo(text, &copy)) || SysStringLen(copy) != 4) ++failures;
      SysFreeString(copy);
    }
    EXPECT_EQ(failures, 0);
    ASSERT_EQ(proxy->Keep(nullptr), S_OK);
    SysFreeString(text);
    mine->Release();
    proxy.reset();
    home.run([&] { object->Release(); });
  }
  EXPECT_EQ(comtest::live_objects.load(), 0);
}

}  // namespace
