// Creation through class objects registered by the process: in which
// apartment objects are made, and what failures look like.
#include <gtest/gtest.h>

#include <atomic>

#include "com_test_support.h"

namespace {

using comtest::com_init;
using comtest::com_ptr;
using comtest::dispatch_object;
using comtest::in_mta;
using comtest::sta_thread;

// {6C1D3A52-8E0B-4F7A-9D24-5B3E17C0A911}
const CLSID CLSID_Spy = {0x6c1d3a52, 0x8e0b, 0x4f7a, {0x9d, 0x24, 0x5b, 0x3e, 0x17, 0xc0, 0xa9, 0x11}};
// {6C1D3A52-8E0B-4F7A-9D24-5B3E17C0A912}
const CLSID CLSID_Nowhere = {0x6c1d3a52, 0x8e0b, 0x4f7a, {0x9d, 0x24, 0x5b, 0x3e, 0x17, 0xc0, 0xa9, 0x12}};

// A class object that records the threads it creates objects on.
class spy_factory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = static_cast<IClassFactory *>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (!left) delete this;
    return left;
  }
  // Hands out a new object holding only the caller's reference. The thread is noted before
  // aggregation is refused, so a refused call leaves its mark too.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    created_on = GetCurrentThreadId();
    if (outer) return CLASS_E_NOAGGREGATION;
    auto *object = new dispatch_object;
    // QueryInterface adds the caller's reference and Release gives back the one from creation; if
    // the interface is missing, that Release destroys the object.
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

  std::atomic<DWORD> created_on{0};

 private:
  // Private, so that outside code cannot delete the factory or put it on the stack; it goes
  // through Release.
  virtual ~spy_factory() = default;
  std::atomic<ULONG> refs_{1};
};

// REGCLS_AGILE, which older headers lack.
constexpr DWORD regcls_agile = 0x10;

// Registers a spy_factory for its own lifetime. Construct and destroy it on the same apartment's
// thread, as the tests below do through sta.run.
struct registered_spy {
  spy_factory *factory = new spy_factory;
  // Must stay declared before hr. Members are initialised in declaration order, so a later cookie
  // would be reset to 0 after registration had filled it in.
  DWORD cookie = 0;
  HRESULT hr;
  explicit registered_spy(DWORD flags = REGCLS_MULTIPLEUSE, DWORD context = CLSCTX_INPROC_SERVER)
      : hr(CoRegisterClassObject(CLSID_Spy, factory, context, flags, &cookie)) {}
  ~registered_spy() {
    // A cookie of 0 means that registration gave nothing to revoke; the factory's own reference is
    // given back either way.
    if (cookie) CoRevokeClassObject(cookie);
    factory->Release();
  }
};

TEST(Activation, ARegisteredClassIsCreatedInTheCallingSta) {
  sta_thread sta;
  sta.run([&] {
    registered_spy spy;
    ASSERT_EQ(spy.hr, S_OK);
    com_ptr<IDispatch> object;
    ASSERT_EQ(CoCreateInstance(CLSID_Spy, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.put_void()), S_OK);
    EXPECT_EQ(spy.factory->created_on.load(), sta.id());
  });
}

TEST(Activation, AnInProcessRegistrationServesItsOwnApartmentOnly) {
  sta_thread sta;
  // On the heap because the registration must outlast this lambda and still be destroyed on the
  // STA's thread, which the last line of the test does.
  registered_spy *spy = sta.run([] { return new registered_spy; });
  in_mta([&] {
    com_ptr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(CLSID_Spy, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()),
              REGDB_E_CLASSNOTREG);
  });
  sta.run([&] { delete spy; });
}

TEST(Activation, AnAgileRegistrationIsCalledDirectlyFromEveryApartment) {
  if (comtest::under_wine()) GTEST_SKIP() << "Wine 8 does not know REGCLS_AGILE (a Windows 8 flag)";
  sta_thread sta;
  // The flags combine to 1 | 0x10 = 0x11.
  registered_spy *spy = sta.run([] { return new registered_spy(REGCLS_MULTIPLEUSE | regcls_agile); });
  ASSERT_EQ(spy->hr, S_OK);
  DWORD mta_thread = 0;
  in_mta([&] {
    mta_thread = GetCurrentThreadId();
    com_ptr<IDispatch> object;
    ASSERT_EQ(CoCreateInstance(CLSID_Spy, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.put_void()), S_OK);
  });
  // The factory ran on the MTA's thread, so the call did not go through the STA that registered
  // it.
  EXPECT_EQ(spy->factory->created_on.load(), mta_thread);
  sta.run([&] { delete spy; });
}

// One row of the table below: what to ask for, whether to pass an outer object, and the error
// expected.
struct failure_case {
  const char *name;
  const CLSID *clsid;
  bool with_outer;
  const IID *iid;
  HRESULT expected;
};

class ActivationFailure : public ::testing::TestWithParam<failure_case> {};

TEST_P(ActivationFailure, AnswersAsWindows) {
  const failure_case c = GetParam();
  com_init sta(COINIT_APARTMENTTHREADED);
  registered_spy spy;
  auto *outer = new dispatch_object;
  // A non-null start value, so the null check below proves that the failed call cleared the
  // pointer.
  void *out = reinterpret_cast<void *>(1);
  EXPECT_EQ(CoCreateInstance(*c.clsid, c.with_outer ? static_cast<IDispatch *>(outer) : nullptr, CLSCTX_INPROC_SERVER, *c.iid, &out),
            c.expected);
  EXPECT_EQ(out, nullptr);
  outer->Release();
}

// The name becomes the end of the test's name, so each must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivationFailure,
    ::testing::Values(failure_case{"unknown_class", &CLSID_Nowhere, false, &IID_IUnknown, REGDB_E_CLASSNOTREG},
                      failure_case{"aggregation_refused", &CLSID_Spy, true, &IID_IUnknown, CLASS_E_NOAGGREGATION},
                      failure_case{"missing_interface", &CLSID_Spy, false, &IID_IStream, E_NOINTERFACE}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Activation, NullOutPointerIsRefused) {
  com_init sta(COINIT_APARTMENTTHREADED);
  // Nothing is registered here, so E_POINTER also shows that the null pointer is reported ahead of
  // the unknown class.
  EXPECT_EQ(CoCreateInstance(CLSID_Spy, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
}

TEST(Activation, ARevokedClassIsGone) {
  com_init sta(COINIT_APARTMENTTHREADED);
  // Registered by hand rather than through registered_spy, because the test revokes the cookie
  // itself and then tries it a second time.
  auto *factory = new spy_factory;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_Spy, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  com_ptr<IUnknown> object;
  EXPECT_EQ(CoCreateInstance(CLSID_Spy, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.put_void()),
            REGDB_E_CLASSNOTREG);
  // A cookie is good for one revocation; the second is refused.
  EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
  factory->Release();
}

TEST(Activation, TheClassObjectItselfIsGivenInItsApartment) {
  com_init sta(COINIT_APARTMENTTHREADED);
  registered_spy spy;
  com_ptr<IClassFactory> factory;
  ASSERT_EQ(CoGetClassObject(CLSID_Spy, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.put_void()), S_OK);
  // Within the registering apartment the pointer comes back as it is, with no proxy around the
  // factory.
  EXPECT_EQ(factory.get(), static_cast<IClassFactory *>(spy.factory));
}

TEST(Activation, TheGlobalInterfaceTableIsOneObject) {
  com_ptr<IGlobalInterfaceTable> from_sta, from_mta;
  sta_thread sta;
  sta.run([&] {
    CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                     from_sta.put_void());
  });
  in_mta([&] {
    CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                     from_mta.put_void());
  });
  // The results of CoCreateInstance are not looked at above, so this keeps two null pointers from
  // passing as the same object.
  ASSERT_TRUE(from_sta);
  EXPECT_EQ(from_sta.get(), from_mta.get());
}

}  // namespace
