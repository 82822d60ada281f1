// Proxies declared through qm/com_proxy.h: every kind of parameter
// crosses from the MTA into an STA and back with COM's ownership rules,
// interface pointers become proxies and come home unwrapped.
#include <gtest/gtest.h>

#include <string>

#include "com_test_support.h"
#include "test_params.h"

namespace {

using comtest::com_init;
using comtest::com_ptr;
using comtest::in_mta;
using comtest::sta_thread;

// Takes the length from the BSTR and not from a terminator, so zeros inside the text count. A null
// BSTR is an empty string by convention and gives one here.
std::u16string text_of(BSTR b) {
  return b ? std::u16string(reinterpret_cast<const char16_t *>(b), SysStringLen(b)) : std::u16string();
}

// An ITestParams object homed in an STA, and its proxy in the test's MTA.
class ProxyParams : public ::testing::Test {
 protected:
  // The object is made and marshalled on the home thread, since only its own apartment may hand it
  // out. The stream carries the reference to the test's thread, where unmarshalling yields the
  // proxy and releases the stream.
  void SetUp() override {
    ASSERT_EQ(mta_.result(), S_OK);
    home_ = std::make_unique<sta_thread>();
    IStream *stream = home_->run([this] {
      // This first reference stays with the fixture until TearDown. The stream gets one of its
      // own.
      object_ = comtest::new_params_object();
      IStream *s = nullptr;
      CoMarshalInterThreadInterfaceInStream(__uuidof(ITestParams), object_, &s);
      return s;
    });
    ASSERT_EQ(CoGetInterfaceAndReleaseStream(stream, __uuidof(ITestParams), proxy_.put_void()), S_OK);
  }
  // The order matters: the proxy lets go first, then the home thread drops the fixture's
  // reference, then the apartment ends. Only after that must the count of live objects be zero.
  void TearDown() override {
    proxy_.reset();
    home_->run([this] { object_->Release(); });
    home_.reset();
    EXPECT_EQ(comtest::live_objects.load(), 0);
  }
  // What the home object keeps, looked at on the home thread.
  IUnknown *kept_at_home() {
    return home_->run([this] {
      IUnknown *item = nullptr;
      object_->Kept(&item);
      // The pointer is wanted for comparison only, and the object still holds its own reference.
      // It belongs to the home apartment, so the test's thread must not call through it.
      if (item) item->Release();
      return item;
    });
  }

  // Declared first and so destroyed last: the test's thread leaves COM only after the proxy and
  // the home thread are gone.
  com_init mta_{COINIT_MULTITHREADED};
  std::unique_ptr<sta_thread> home_;
  ITestParams *object_ = nullptr;  // home thread only
  com_ptr<ITestParams> proxy_;
};

TEST_F(ProxyParams, TheCallRunsOnTheHomeThread) {
  // Different pointers show that the test talks to a proxy and not to the object directly.
  EXPECT_NE(static_cast<void *>(proxy_.get()), static_cast<void *>(object_));
  DWORD where = 0;
  ASSERT_EQ(proxy_->Where(&where), S_OK);
  EXPECT_EQ(where, home_->id());
}

TEST_F(ProxyParams, AReturnedStringBelongsToTheCaller) {
  BSTR in = SysAllocString(OLESTR("text\0with a zero"));
  BSTR out = nullptr;
  ASSERT_EQ(proxy_->Echo(in, &out), S_OK);
  EXPECT_EQ(text_of(out), text_of(in));
  // The result is a string of its own, so the caller frees both.
  EXPECT_NE(out, in);
  SysFreeString(out);
  SysFreeString(in);
}

// The object passed lives in the MTA, so the STA must see a proxy for it. On the way back that
// proxy is unwrapped, and the caller gets the original pointer.
TEST_F(ProxyParams, AnObjectOfTheCallerArrivesAsAProxyAndComesBackItself) {
  std::atomic<int> calls{0};
  IDispatch *mine = comtest::new_counting_dispatch(&calls);
  ASSERT_EQ(proxy_->Keep(mine), S_OK);
  IUnknown *at_home = kept_at_home();
  EXPECT_NE(at_home, static_cast<IUnknown *>(mine));
  com_ptr<IUnknown> back;
  ASSERT_EQ(proxy_->Kept(back.put()), S_OK);
  // COM defines identity by the pointer that QueryInterface returns for IID_IUnknown, so that is
  // what gets compared.
  com_ptr<IUnknown> identity;
  mine->QueryInterface(IID_IUnknown, identity.put_void());
  EXPECT_EQ(back.get(), identity.get());
  // Makes the home object give up its reference to the caller's object.
  ASSERT_EQ(proxy_->Keep(nullptr), S_OK);
  mine->Release();
}

TEST_F(ProxyParams, TheHomeObjectsOwnProxyArrivesHomeAsTheObject) {
  // The object ends up keeping itself. Without the Keep(nullptr) below, its own reference would
  // hold it alive past TearDown and the live count would not reach zero.
  ASSERT_EQ(proxy_->Keep(proxy_.get()), S_OK);
  IUnknown *at_home = kept_at_home();
  EXPECT_EQ(at_home, static_cast<IUnknown *>(object_));
  ASSERT_EQ(proxy_->Keep(nullptr), S_OK);  // no cycle left behind
}

TEST_F(ProxyParams, InOutInterfacesAreExchanged) {
  std::atomic<int> calls{0};
  IDispatch *first = comtest::new_counting_dispatch(&calls);
  IDispatch *second = comtest::new_counting_dispatch(&calls);
  ASSERT_EQ(proxy_->Keep(first), S_OK);
  IUnknown *item = nullptr;
  // This reference goes to the callee through Swap. The test still owns the one that second was
  // created with.
  second->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&item));
  ASSERT_EQ(proxy_->Swap(&item), S_OK);
  // The caller now holds its first object, back as itself.
  com_ptr<IUnknown> first_identity;
  first->QueryInterface(IID_IUnknown, first_identity.put_void());
  EXPECT_EQ(item, first_identity.get());
  // Swap handed over the reference the home object had held, so the caller has to release it.
  item->Release();
  com_ptr<IUnknown> kept;
  ASSERT_EQ(proxy_->Kept(kept.put()), S_OK);
  com_ptr<IUnknown> second_identity;
  second->QueryInterface(IID_IUnknown, second_identity.put_void());
  EXPECT_EQ(kept.get(), second_identity.get());
  kept.reset();
  ASSERT_EQ(proxy_->Keep(nullptr), S_OK);
  first->Release();
  second->Release();
}

TEST_F(ProxyParams, AnInterfaceOfTheAskedTypeComesOut) {
  std::atomic<int> calls{0};
  IDispatch *mine = comtest::new_counting_dispatch(&calls);
  ASSERT_EQ(proxy_->Keep(mine), S_OK);
  com_ptr<IDispatch> found;
  ASSERT_EQ(proxy_->Find(IID_IDispatch, found.put_void()), S_OK);
  EXPECT_EQ(found.get(), mine);  // queried at home through a proxy, unwrapped here
  com_ptr<IStream> none;
  // The counting object knows only IUnknown and IDispatch, so the request fails at home, and the
  // out pointer must come back null.
  EXPECT_EQ(proxy_->Find(IID_IStream, none.put_void()), E_NOINTERFACE);
  EXPECT_EQ(none.get(), nullptr);
  ASSERT_EQ(proxy_->Keep(nullptr), S_OK);
  mine->Release();
}

TEST_F(ProxyParams, InterfacesInsideVariantsCrossBothWays) {
  std::atomic<int> calls{0};
  IDispatch *mine = comtest::new_counting_dispatch(&calls);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  // The VARIANT borrows the pointer without an AddRef, which is why it is not cleared later.
  value.pdispVal = mine;
  ASSERT_EQ(proxy_->Store(value), S_OK);
  EXPECT_EQ(value.pdispVal, mine);  // the caller's value is untouched
  VARIANT loaded;
  VariantInit(&loaded);
  ASSERT_EQ(proxy_->Load(&loaded), S_OK);
  ASSERT_EQ(loaded.vt, VT_DISPATCH);
  EXPECT_EQ(loaded.pdispVal, mine);
  // Load returned a reference of its own, which VariantClear releases.
  VariantClear(&loaded);
  VARIANT empty;
  VariantInit(&empty);
  // Storing an empty value releases the interface stored before.
  ASSERT_EQ(proxy_->Store(empty), S_OK);
  mine->Release();
}

TEST_F(ProxyParams, AnInOutStringIsFreedAndReplacedByTheCallee) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocString(OLESTR("call"));
  ASSERT_EQ(proxy_->Append(&value), S_OK);
  ASSERT_EQ(value.vt, VT_BSTR);
  // The callee freed the first string and allocated a new one, so the old pointer must not be used
  // after the call.
  EXPECT_EQ(text_of(value.bstrVal), u"call!");
  VariantClear(&value);
}

TEST_F(ProxyParams, AnInOutVariantCanComeBackWithAnInterface) {
  ASSERT_EQ(proxy_->Keep(proxy_.get()), S_OK);
  VARIANT value;
  VariantInit(&value);
  // Append treats a type other than VT_BSTR as something to exchange, so the number 7 is replaced
  // by the kept interface.
  value.vt = VT_I4;
  value.lVal = 7;
  ASSERT_EQ(proxy_->Append(&value), S_OK);
  ASSERT_EQ(value.vt, VT_UNKNOWN);
  com_ptr<IUnknown> identity;
  proxy_->QueryInterface(IID_IUnknown, identity.put_void());
  EXPECT_EQ(value.punkVal, identity.get());  // the object's proxy here, same identity
  VariantClear(&value);
  ASSERT_EQ(proxy_->Keep(nullptr), S_OK);
}

TEST_F(ProxyParams, ArraysOfInterfacesCrossAndStayTheCallers) {
  std::atomic<int> calls{0};
  IDispatch *a = comtest::new_counting_dispatch(&calls);
  IDispatch *b = comtest::new_counting_dispatch(&calls);
  SAFEARRAY *items = SafeArrayCreateVector(VT_DISPATCH, 0, 2);
  LONG index = 0;
  // SafeArrayPutElement adds a reference, so the array and the test each own one. SafeArrayDestroy
  // gives up the array's.
  SafeArrayPutElement(items, &index, a);
  index = 1;
  SafeArrayPutElement(items, &index, b);
  LONG counted = 0;
  ASSERT_EQ(proxy_->Count(items, &counted), S_OK);
  EXPECT_EQ(counted, 2);
  // Both Invoke calls made at home came back to the counters of the objects in the MTA.
  EXPECT_EQ(calls.load(), 2);
  IDispatch *first = nullptr;
  index = 0;
  SafeArrayGetElement(items, &index, &first);
  // The array still holds the original pointers: the proxies made for the callee did not replace
  // them.
  EXPECT_EQ(first, a);
  first->Release();
  SafeArrayDestroy(items);
  a->Release();
  b->Release();
}

TEST_F(ProxyParams, AnArrayOutComesWithPointersOfTheCallersApartment) {
  std::atomic<int> calls{0};
  IDispatch *mine = comtest::new_counting_dispatch(&calls);
  ASSERT_EQ(proxy_->Keep(mine), S_OK);
  SAFEARRAY *items = nullptr;
  ASSERT_EQ(proxy_->List(&items), S_OK);
  ASSERT_NE(items, nullptr);
  IUnknown **data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(items, reinterpret_cast<void **>(&data)), S_OK);
  com_ptr<IUnknown> identity;
  mine->QueryInterface(IID_IUnknown, identity.put_void());
  EXPECT_EQ(data[0], identity.get());
  EXPECT_EQ(data[1], identity.get());
  // A locked array cannot be destroyed, so the access has to end first.
  SafeArrayUnaccessData(items);
  SafeArrayDestroy(items);
  ASSERT_EQ(proxy_->Keep(nullptr), S_OK);
  mine->Release();
}

TEST_F(ProxyParams, ErrorInformationOfTheCallComesBack) {
  // The cast only satisfies the non-const parameter. The method just reads the text.
  EXPECT_EQ(proxy_->Fail(const_cast<LPOLESTR>(OLESTR("no luck"))), E_FAIL);
  com_ptr<IErrorInfo> info;
  // GetErrorInfo takes the error object out of the thread's slot, so the second check below sees
  // only what the later call left.
  ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
  BSTR description = nullptr;
  info->GetDescription(&description);
  EXPECT_EQ(text_of(description), u"no luck");
  SysFreeString(description);
  // A later call that sets none leaves none.
  ASSERT_EQ(proxy_->Nothing(), S_OK);
  com_ptr<IErrorInfo> none;
  EXPECT_EQ(GetErrorInfo(0, none.put()), S_FALSE);
}

TEST_F(ProxyParams, AnOuterObjectCannotCrossApartments) {
  // The object's own Aggregate returns S_OK for whatever it gets, so this error can only come from
  // the proxy layer.
  EXPECT_EQ(proxy_->Aggregate(proxy_.get()), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(proxy_->Aggregate(nullptr), S_OK);
}

TEST_F(ProxyParams, AnInterfaceWithoutAProxyIsNotOffered) {
  com_ptr<ITestUnproxied> none;
  EXPECT_EQ(proxy_->QueryInterface(__uuidof(ITestUnproxied), none.put_void()), E_NOINTERFACE);
  EXPECT_EQ(none.get(), nullptr);
  // Asked directly at home, the object does offer the interface, so the refusal above is not the
  // object's.
  home_->run([this] {
    com_ptr<ITestUnproxied> direct;
    EXPECT_EQ(object_->QueryInterface(__uuidof(ITestUnproxied), direct.put_void()), S_OK);
  });
}

TEST_F(ProxyParams, AProxyIsRefusedOnAThreadOfAnotherApartment) {
  // Joined at once, so the fixture's proxy is not used by two threads at a time.
  std::thread([this] {
    com_init sta(COINIT_APARTMENTTHREADED);
    EXPECT_EQ(proxy_->Nothing(), RPC_E_WRONG_THREAD);
  }).join();
  // An uninitialised thread is in the MTA implicitly.
  std::thread([this] { EXPECT_EQ(proxy_->Nothing(), S_OK); }).join();
}

TEST(ProxyDisconnection, CallsAfterTheHomeEndedFailWithoutReachingIt) {
  com_init mta(COINIT_MULTITHREADED);
  auto home = std::make_unique<sta_thread>();
  IStream *stream = home->run([] {
    ITestParams *object = comtest::new_params_object();
    IStream *s = nullptr;
    CoMarshalInterThreadInterfaceInStream(__uuidof(ITestParams), object, &s);
    // Leaves the reference held by the marshalled stream to keep the object alive until the proxy
    // takes over.
    object->Release();
    return s;
  });
  com_ptr<ITestParams> proxy;
  ASSERT_EQ(CoGetInterfaceAndReleaseStream(stream, __uuidof(ITestParams), proxy.put_void()), S_OK);
  // Ends the home apartment while the proxy still exists. The object must be destroyed with it, as
  // the count shows.
  home.reset();
  EXPECT_EQ(comtest::live_objects.load(), 0);
  BSTR out = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(proxy->Echo(nullptr, &out), RPC_E_DISCONNECTED);
  com_ptr<IUnknown> item;
  EXPECT_EQ(proxy->Kept(item.put()), RPC_E_DISCONNECTED);
  EXPECT_EQ(item.get(), nullptr);
}

}  // namespace
