// Calls between apartments through the standard IDispatch proxy: where they
// run, who waits how, identity, errors, disconnection, the GIT and streams.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "com_test_support.h"

namespace {

using comtest::call;
using comtest::com_init;
using comtest::com_ptr;
using comtest::dispatch_object;
using comtest::in_mta;
using comtest::sta_thread;

com_ptr<IGlobalInterfaceTable> git() {
  com_ptr<IGlobalInterfaceTable> table;
  CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                   table.put_void());
  return table;
}

// An object made on an STA thread and registered in the GIT there.
struct homed_object {
  dispatch_object *object = nullptr;  // valid only while the home lives
  DWORD cookie = 0;
};

// Everything runs on the home thread, so the object belongs to that STA. Once its own reference is
// released, the GIT's registration keeps the object alive; tests use the raw pointer only to
// compare addresses, read counters or set on_destroy.
homed_object make_homed(sta_thread &home, dispatch_object::behaviour b = nullptr) {
  return home.run([&] {
    homed_object h;
    h.object = new dispatch_object(std::move(b));
    git()->RegisterInterfaceInGlobal(static_cast<IDispatch *>(h.object), IID_IDispatch, &h.cookie);
    h.object->Release();  // the GIT keeps it
    return h;
  });
}

void revoke(sta_thread &home, DWORD cookie) {
  home.run([&] { git()->RevokeInterfaceFromGlobal(cookie); });
}

// Call it in the apartment that will use the result: elsewhere than home the pointer is a proxy
// bound to the calling apartment. A failed lookup is recorded as a test failure and leaves the
// pointer null.
com_ptr<IDispatch> from_git(DWORD cookie) {
  com_ptr<IDispatch> d;
  EXPECT_EQ(git()->GetInterfaceFromGlobal(cookie, IID_IDispatch, d.put_void()), S_OK);
  return d;
}

TEST(CrossApartment, CallFromTheMtaRunsOnTheHomeThread) {
  sta_thread home;
  homed_object h = make_homed(home);
  in_mta([&] {
    com_ptr<IDispatch> proxy = from_git(h.cookie);
    ASSERT_TRUE(proxy);
    // A different address shows that the MTA was given a proxy and not the object.
    EXPECT_NE(proxy.get(), static_cast<IDispatch *>(h.object));
    EXPECT_EQ(call(proxy.get()), S_OK);
  });
  // The call is synchronous, so invoked_on has been written by the time in_mta returns.
  EXPECT_EQ(h.object->invoked_on.load(), home.id());
  revoke(home, h.cookie);
}

TEST(CrossApartment, AtHomeTheGitGivesTheObjectItself) {
  sta_thread home;
  homed_object h = make_homed(home);
  home.run([&] {
    com_ptr<IDispatch> d = from_git(h.cookie);
    EXPECT_EQ(d.get(), static_cast<IDispatch *>(h.object));
  });
  revoke(home, h.cookie);
}

TEST(CrossApartment, ResultsComeBackInVariants) {
  sta_thread home;
  // Runs on the home thread and accepts exactly one string argument; "hello" comes back as
  // "echo:hello".
  homed_object h = make_homed(home, [](DISPID, WORD, DISPPARAMS *params, VARIANT *result) {
    if (!result || params->cArgs != 1 || params->rgvarg[0].vt != VT_BSTR) return E_INVALIDARG;
    result->vt = VT_BSTR;
    std::u16string text = u"echo:";
    text += reinterpret_cast<const char16_t *>(params->rgvarg[0].bstrVal);
    // The result must be a BSTR of its own, since the caller frees it with VariantClear.
    result->bstrVal = SysAllocString(reinterpret_cast<const OLECHAR *>(text.c_str()));
    return S_OK;
  });
  in_mta([&] {
    com_ptr<IDispatch> proxy = from_git(h.cookie);
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocString(OLESTR("hello"));
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(call(proxy.get(), &arg, 1, &result), S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(result.bstrVal)), u"echo:hello");
    // The caller still owns its argument and now owns the result.
    EXPECT_EQ(arg.vt, VT_BSTR);
    VariantClear(&result);
    VariantClear(&arg);
  });
  revoke(home, h.cookie);
}

TEST(CrossApartment, ProxiesOfOneObjectShareTheirIdentity) {
  sta_thread home;
  homed_object h = make_homed(home);
  in_mta([&] {
    com_ptr<IDispatch> a = from_git(h.cookie);
    com_ptr<IDispatch> b = from_git(h.cookie);
    com_ptr<IUnknown> ua, ub;
    // COM defines identity by the IUnknown pointer alone, so a and b are compared through it and
    // not directly.
    ASSERT_EQ(a->QueryInterface(IID_IUnknown, ua.put_void()), S_OK);
    ASSERT_EQ(b->QueryInterface(IID_IUnknown, ub.put_void()), S_OK);
    EXPECT_EQ(ua.get(), ub.get());
    com_ptr<IDispatch> again;
    // The way back from the identity pointer must work too, and must lead to an interface that can
    // still be called.
    ASSERT_EQ(ua->QueryInterface(IID_IDispatch, again.put_void()), S_OK);
    EXPECT_EQ(call(again.get()), S_OK);
  });
  revoke(home, h.cookie);
}

TEST(CrossApartment, QueryInterfaceAsksTheObjectAtHome) {
  sta_thread home;
  homed_object h = make_homed(home);
  in_mta([&] {
    com_ptr<IDispatch> proxy = from_git(h.cookie);
    com_ptr<ISupportErrorInfo> support;
    ASSERT_EQ(proxy->QueryInterface(IID_ISupportErrorInfo, support.put_void()), S_OK);
    // S_OK and S_FALSE are both success codes, so the pair shows that the object's exact answer
    // crosses the apartment, not merely that the call succeeded.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IUnknown), S_FALSE);
    com_ptr<IStream> none;
    EXPECT_EQ(proxy->QueryInterface(IID_IStream, none.put_void()), E_NOINTERFACE);
    EXPECT_EQ(none.get(), nullptr);
  });
  revoke(home, h.cookie);
}

TEST(CrossApartment, ErrorInformationTravelsBack) {
  // Wine's channel does not carry error objects; Windows' does.
  if (comtest::under_wine()) GTEST_SKIP() << "Wine does not marshal error information";
  sta_thread home;
  // The error object is set on the home thread, and COM keeps error information per thread. The
  // caller can therefore find it only if the channel carries it over with the failed call.
  homed_object h = make_homed(home, [](DISPID, WORD, DISPPARAMS *, VARIANT *) {
    com_ptr<ICreateErrorInfo> create;
    CreateErrorInfo(create.put());
    create->SetDescription(const_cast<LPOLESTR>(OLESTR("failed at home")));
    com_ptr<IErrorInfo> info;
    create->QueryInterface(IID_IErrorInfo, info.put_void());
    SetErrorInfo(0, info.get());
    return E_INVALIDARG;
  });
  in_mta([&] {
    com_ptr<IDispatch> proxy = from_git(h.cookie);
    EXPECT_EQ(call(proxy.get()), E_INVALIDARG);
    com_ptr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    BSTR description = nullptr;
    ASSERT_EQ(info->GetDescription(&description), S_OK);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(description)), u"failed at home");
    SysFreeString(description);
  });
  // Nothing of the call's error stays on the home thread.
  home.run([] {
    // S_FALSE is how GetErrorInfo says that the thread has no error object.
    com_ptr<IErrorInfo> left;
    EXPECT_EQ(GetErrorInfo(0, left.put()), S_FALSE);
  });
  revoke(home, h.cookie);
}

// The home object keeps the VT_DISPATCH argument it is given.
struct keeper {
  // Holds one counted reference, or null. Whoever takes the pointer out with exchange must release
  // it.
  std::atomic<IDispatch *> kept{nullptr};
  dispatch_object::behaviour behaviour() {
    // Captures this, so the keeper must outlive the last call to the object that uses the
    // behaviour.
    return [this](DISPID, WORD, DISPPARAMS *params, VARIANT *) {
      if (params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
      IDispatch *d = params->rgvarg[0].pdispVal;
      // The argument belongs to the caller and is good only for the length of the call, so keeping
      // it needs a reference. The exchange then releases whatever an earlier call had left.
      d->AddRef();
      if (IDispatch *old = kept.exchange(d)) old->Release();
      return S_OK;
    };
  }
};

TEST(CrossApartment, AProxyHandedBackHomeIsTheObjectItself) {
  sta_thread home;
  keeper k;
  homed_object h = make_homed(home, k.behaviour());
  in_mta([&] {
    com_ptr<IDispatch> proxy = from_git(h.cookie);
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_DISPATCH;
    // Borrowed from the com_ptr without an AddRef, so arg must not be cleared with VariantClear:
    // that would release the proxy once too often.
    arg.pdispVal = proxy.get();
    ASSERT_EQ(call(proxy.get(), &arg, 1), S_OK);
  });
  home.run([&] {
    // The MTA passed its proxy, but at home it was unwrapped to the object's own address. The kept
    // reference is released here on the home thread, where it was taken.
    EXPECT_EQ(k.kept.load(), static_cast<IDispatch *>(h.object));
    k.kept.exchange(nullptr)->Release();
  });
  revoke(home, h.cookie);
}

TEST(CrossApartment, AnObjectHandedToAnotherApartmentArrivesAsAProxy) {
  sta_thread home;
  keeper k;
  homed_object h = make_homed(home, k.behaviour());
  dispatch_object *local = nullptr;
  in_mta([&] {
    com_ptr<IDispatch> proxy = from_git(h.cookie);
    local = new dispatch_object;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_DISPATCH;
    arg.pdispVal = local;
    ASSERT_EQ(call(proxy.get(), &arg, 1), S_OK);
    // The MTA thread blocks in run while home calls into the MTA. That does not deadlock, because
    // calls into an MTA are not tied to one thread and another can serve them.
    home.run([&] {
      IDispatch *kept = k.kept.exchange(nullptr);
      ASSERT_NE(kept, nullptr);
      EXPECT_NE(kept, static_cast<IDispatch *>(local));
      EXPECT_EQ(call(kept), S_OK);  // back into the MTA
      kept->Release();
    });
    // The single call counted is the one made through the kept pointer; passing the object as an
    // argument did not invoke it.
    EXPECT_EQ(local->calls.load(), 1);
    local->Release();
  });
  revoke(home, h.cookie);
}

// A in one STA calls B in another, which calls back A with the object A
// passed: A serves the call-back while it waits.
TEST(CrossApartment, ACallerInAnStaServesCallsBackWhileItWaits) {
  sta_thread a, b;
  homed_object hb = make_homed(b, [](DISPID, WORD, DISPPARAMS *params, VARIANT *) {
    if (params->cArgs != 1 || params->rgvarg[0].vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    // Runs on b's thread while a is still waiting for the outer call, so it can finish only if a
    // serves incoming calls during that wait.
    return call(params->rgvarg[0].pdispVal);  // back into A
  });
  DWORD callback_ran_on = 0;
  a.run([&] {
    com_ptr<IDispatch> to_b = from_git(hb.cookie);
    auto *mine = new dispatch_object;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_DISPATCH;
    arg.pdispVal = mine;
    EXPECT_EQ(call(to_b.get(), &arg, 1), S_OK);
    callback_ran_on = mine->invoked_on.load();
    mine->Release();
  });
  // Thread a was blocked in its own call throughout, so finding its id here proves that the wait
  // dispatched the call-back.
  EXPECT_EQ(callback_ran_on, a.id());
  revoke(b, hb.cookie);
}

// A call queued behind one that calls out is served while that one waits,
// though both arrived while the home thread was busy.
TEST(CrossApartment, ACallQueuedBehindOneThatCallsOutIsServedMeanwhile) {
  sta_thread home, elsewhere;
  // Manual-reset, so it stays signalled even if the second call runs before anyone waits on it.
  HANDLE second_ran = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The far end of the chain: first, on home, calls this object, which waits for second, which can
  // run only on home. If home did not serve second while waiting, the 10 second limit would turn
  // the deadlock into E_FAIL.
  homed_object waits_for_second = make_homed(elsewhere, [&](DISPID, WORD, DISPPARAMS *, VARIANT *) {
    return WaitForSingleObject(second_ran, 10000) == WAIT_OBJECT_0 ? S_OK : E_FAIL;
  });
  homed_object first = make_homed(home, [&](DISPID, WORD, DISPPARAMS *, VARIANT *) {
    com_ptr<IDispatch> out = from_git(waits_for_second.cookie);
    return call(out.get());  // the home thread waits here
  });
  homed_object second = make_homed(home, [&](DISPID, WORD, DISPPARAMS *, VARIANT *) {
    SetEvent(second_ran);
    return S_OK;
  });
  HANDLE release_home = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Posted rather than run, so the test goes on while the home thread is held; the calls made
  // below have to queue until release_home is set.
  home.post([&] { WaitForSingleObject(release_home, 10000); });  // both calls queue meanwhile
  HRESULT first_result = E_UNEXPECTED, second_result = E_UNEXPECTED;
  // The com_ptr that from_git returns is a temporary living to the end of the return expression,
  // so the proxy outlasts the call and is released while its thread is still in the MTA.
  std::thread first_caller([&] { first_result = in_mta([&] { return call(from_git(first.cookie).get()); }); });
  // Gives the first call time to queue ahead of the second. In the other order second would set
  // the event early, and the nested wait would not be exercised.
  Sleep(100);
  std::thread second_caller([&] { second_result = in_mta([&] { return call(from_git(second.cookie).get()); }); });
  Sleep(100);
  SetEvent(release_home);
  // Both callers are joined before the results are read and the events closed, since the lambdas
  // use them by reference.
  first_caller.join();
  second_caller.join();
  EXPECT_EQ(first_result, S_OK);
  EXPECT_EQ(second_result, S_OK);
  revoke(home, first.cookie);
  revoke(home, second.cookie);
  revoke(elsewhere, waits_for_second.cookie);
  CloseHandle(release_home);
  CloseHandle(second_ran);
}

// While an STA waits for its call, messages sent to its windows from other
// threads are delivered.
struct message_window {
  // In the WM_APP range, which is left to applications, so no system message is mistaken for it.
  static constexpr UINT ping = WM_APP + 5;
  static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Answers with the id of the thread that runs the procedure, which lets a sender on another
    // thread learn where its message was handled.
    if (message == ping) return static_cast<LRESULT>(GetCurrentThreadId());
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
  message_window() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = proc;
    wc.lpszClassName = TEXT("ComTestPingWindow");
    // The result is ignored: on a second construction the name is already registered with the same
    // procedure, and CreateWindowExW can use that class.
    RegisterClassExW(&wc);
    hwnd = CreateWindowExW(0, TEXT("ComTestPingWindow"), TEXT(""), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                           nullptr);
  }
  // Must run on the thread that made the window, because DestroyWindow refuses windows of other
  // threads.
  ~message_window() { DestroyWindow(hwnd); }
  HWND hwnd;
};

TEST(CrossApartment, ACallerInAnStaServesItsWindowsWhileItWaits) {
  sta_thread a, b;
  std::atomic<HWND> target{nullptr};
  std::atomic<LRESULT> answered_on{0};
  homed_object hb = make_homed(b, [&](DISPID, WORD, DISPPARAMS *, VARIANT *) {
    // Blocks b until a's thread has run the window procedure, while a is itself waiting for this
    // very call. The test would hang if a's wait did not deliver sent messages.
    answered_on = SendMessageW(target.load(), message_window::ping, 0, 0);
    return S_OK;
  });
  a.run([&] {
    message_window window;
    target = window.hwnd;
    com_ptr<IDispatch> to_b = from_git(hb.cookie);
    EXPECT_EQ(call(to_b.get()), S_OK);
  });
  // The thread id travelled as an 8-byte LRESULT and is cut back to a DWORD for the comparison.
  EXPECT_EQ(static_cast<DWORD>(answered_on.load()), a.id());
  revoke(b, hb.cookie);
}

TEST(CrossApartment, AProxyBelongsToItsApartment) {
  sta_thread a, home;
  homed_object h = make_homed(home);
  // The pointer leaves a's thread without being marshalled, which is exactly the misuse that the
  // call below must see refused.
  com_ptr<IDispatch> proxy = a.run([&] { return from_git(h.cookie); });
  std::thread([&] {
    // This thread enters an STA of its own, so it is properly initialised and the refusal comes
    // from using another apartment's proxy.
    com_init sta(COINIT_APARTMENTTHREADED);
    EXPECT_EQ(call(proxy.get()), RPC_E_WRONG_THREAD);
  }).join();
  // Released on a's thread, as the proxy belongs there; left to the end of the test, com_ptr would
  // release it on the test's thread.
  a.run([&] { proxy.reset(); });
  revoke(home, h.cookie);
}

TEST(CrossApartment, TheLastReleaseOfAProxyReleasesTheObjectAtHome) {
  sta_thread home;
  HANDLE gone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> released_on{0};
  homed_object h = make_homed(home);
  home.run([&] {
    // Captures locals of the test by reference, so the object must be gone before the test
    // returns; the wait further down sees to that. The thread id is stored before the event is
    // set, so it can be read once the wait succeeds.
    h.object->on_destroy = [&](DWORD thread) {
      released_on = thread;
      SetEvent(gone);
    };
  });
  in_mta([&] {
    com_ptr<IDispatch> proxy = from_git(h.cookie);
    // A cookie may be revoked from an apartment other than the one that registered it.
    EXPECT_EQ(git()->RevokeInterfaceFromGlobal(h.cookie), S_OK);  // from the MTA
    EXPECT_EQ(WaitForSingleObject(gone, 0), WAIT_TIMEOUT);      // the proxy still holds it
    EXPECT_EQ(call(proxy.get()), S_OK);
  });
  // The proxy was released when the lambda above ended, but the object must be let go on its home
  // thread, so the test waits instead of polling.
  ASSERT_EQ(WaitForSingleObject(gone, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(released_on.load(), home.id());
  CloseHandle(gone);
}

TEST(CrossApartment, TheEndOfAnApartmentDisconnectsItsProxies) {
  // Held by pointer so that the apartment can be ended in the middle of the test; its id is saved
  // first, for use after the thread is gone.
  auto home = std::make_unique<sta_thread>();
  const DWORD home_id = home->id();
  std::atomic<DWORD> released_on{0};
  homed_object h = make_homed(*home);
  home->run([&] { h.object->on_destroy = [&](DWORD thread) { released_on = thread; }; });
  in_mta([&] {
    com_ptr<IDispatch> proxy = from_git(h.cookie);
    home.reset();  // its last CoUninitialize
    // Read without waiting: the object must already have been released, on its own thread, by the
    // time reset returns.
    EXPECT_EQ(released_on.load(), home_id);
    const HRESULT hr = call(proxy.get());
    EXPECT_TRUE(FAILED(hr));
    // Wine answers RPC_S_UNKNOWN_IF here and its GIT still gives a proxy
    // to the gone object; Windows answers as below.
    if (!comtest::under_wine()) {
      EXPECT_EQ(hr, RPC_E_DISCONNECTED) << std::hex << hr;
      com_ptr<IDispatch> again;
      EXPECT_TRUE(FAILED(git()->GetInterfaceFromGlobal(h.cookie, IID_IDispatch, again.put_void())));
      EXPECT_EQ(again.get(), nullptr);
    }
    git()->RevokeInterfaceFromGlobal(h.cookie);
  });
}

// The last thread to leave the MTA ends it: a proxy it still held lets go
// of the object at home. (An MTA with nothing in it may be kept for the
// next thread; one that holds something may not.)
TEST(CrossApartment, TheLastThreadOutOfTheMtaEndsItsProxies) {
  sta_thread home;
  HANDLE gone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  homed_object h = make_homed(home);
  home.run([&] { h.object->on_destroy = [&](DWORD) { SetEvent(gone); }; });
  // A raw pointer, because a com_ptr inside the lambda would release the proxy before the MTA ends
  // and leave nothing to test.
  IDispatch *kept = nullptr;  // not released by the MTA's thread
  in_mta([&] {
    ASSERT_EQ(git()->GetInterfaceFromGlobal(h.cookie, IID_IDispatch, reinterpret_cast<void **>(&kept)), S_OK);
    EXPECT_EQ(call(kept), S_OK);
  });  // its CoUninitialize ends the MTA
  // Drops the GIT's hold on the object. After this only the connection of the kept proxy could
  // keep it alive, so the event shows that the end of the MTA cut it.
  revoke(home, h.cookie);
  EXPECT_EQ(WaitForSingleObject(gone, 10000), WAIT_OBJECT_0);
  // Null if the lookup failed: the ASSERT inside the lambda leaves only the lambda, not the test.
  if (kept) kept->Release();  // a disconnected proxy still goes
  CloseHandle(gone);
}

TEST(Git, AnswersBadCookiesAndMissingInterfaces) {
  sta_thread home;
  homed_object h = make_homed(home);
  in_mta([&] {
    com_ptr<IGlobalInterfaceTable> table = git();
    com_ptr<IUnknown> out;
    // An offset of 1000 from the only cookie this test has registered stands for one that was not
    // given out.
    EXPECT_EQ(table->GetInterfaceFromGlobal(h.cookie + 1000, IID_IUnknown, out.put_void()), E_INVALIDARG);
    EXPECT_EQ(table->RevokeInterfaceFromGlobal(h.cookie + 1000), E_INVALIDARG);
    EXPECT_EQ(table->GetInterfaceFromGlobal(h.cookie, IID_IStream, out.put_void()), E_NOINTERFACE);
    EXPECT_EQ(table->GetInterfaceFromGlobal(h.cookie, IID_IUnknown, nullptr), E_INVALIDARG);
    DWORD cookie = 0;
    EXPECT_EQ(table->RegisterInterfaceInGlobal(nullptr, IID_IUnknown, &cookie), E_INVALIDARG);
  });
  revoke(home, h.cookie);
  in_mta([&] {
    com_ptr<IUnknown> out;
    // A revoked cookie is answered just like an unknown one, for lookup and for a second
    // revocation.
    EXPECT_EQ(git()->GetInterfaceFromGlobal(h.cookie, IID_IUnknown, out.put_void()), E_INVALIDARG);
    EXPECT_EQ(git()->RevokeInterfaceFromGlobal(h.cookie), E_INVALIDARG);
  });
}

TEST(Git, NeverGivesARevokedCookieToAnotherObject) {
  sta_thread home;
  homed_object first = make_homed(home);
  revoke(home, first.cookie);
  // Registered right after the revocation, when a table that reused its slots would be likeliest
  // to repeat the number. A stale cookie must not come to name a new object.
  homed_object second = make_homed(home);
  EXPECT_NE(second.cookie, first.cookie);
  revoke(home, second.cookie);
}

TEST(Git, ServesManyThreadsAtOnce) {
  sta_thread home;
  homed_object h = make_homed(home);
  constexpr int threads = 8, rounds = 100;
  std::vector<std::thread> workers;
  std::atomic<int> failures{0};
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      // Declared first in the worker so that it is destroyed last, after table has been released.
      com_init mta(COINIT_MULTITHREADED);
      com_ptr<IGlobalInterfaceTable> table = git();
      for (int i = 0; i < rounds; ++i) {
        // Each worker also registers and revokes an object of its own.
        auto *mine = new dispatch_object;
        DWORD own = 0;
        if (FAILED(table->RegisterInterfaceInGlobal(static_cast<IDispatch *>(mine), IID_IDispatch, &own))) ++failures;
        // The registration holds its own reference, so the object lives on until its cookie is
        // revoked at the end of the round.
        mine->Release();
        com_ptr<IDispatch> d;
        // The || stops at a failed lookup, so a null pointer is not called.
        if (FAILED(table->GetInterfaceFromGlobal(h.cookie, IID_IDispatch, d.put_void())) || FAILED(call(d.get())))
          ++failures;
        if (FAILED(table->RevokeInterfaceFromGlobal(own))) ++failures;
      }
    });
  }
  for (auto &w : workers) w.join();
  EXPECT_EQ(failures.load(), 0);
  // 8 workers times 100 rounds is 800 calls; fewer or more would mean that a call was lost or
  // repeated under load.
  EXPECT_EQ(h.object->calls.load(), threads * rounds);
  revoke(home, h.cookie);
}

TEST(Streams, CarryAnInterfaceToAnotherApartment) {
  sta_thread home;
  dispatch_object *object = nullptr;
  // The stream is handed over as a raw pointer. CoGetInterfaceAndReleaseStream uses up its
  // reference, so the test does not release it.
  IStream *stream = home.run([&] {
    object = new dispatch_object;
    IStream *s = nullptr;
    EXPECT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, static_cast<IDispatch *>(object), &s), S_OK);
    object->Release();  // the stream keeps it
    return s;
  });
  ASSERT_NE(stream, nullptr);
  in_mta([&] {
    com_ptr<IDispatch> proxy;
    ASSERT_EQ(CoGetInterfaceAndReleaseStream(stream, IID_IDispatch, proxy.put_void()), S_OK);
    EXPECT_EQ(call(proxy.get()), S_OK);
  });
}

TEST(Streams, UnmarshalledAtHomeGiveTheObjectItself) {
  sta_thread home;
  home.run([] {
    auto *object = new dispatch_object;
    IStream *s = nullptr;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, static_cast<IDispatch *>(object), &s), S_OK);
    com_ptr<IUnknown> back;
    ASSERT_EQ(CoGetInterfaceAndReleaseStream(s, IID_IUnknown, back.put_void()), S_OK);
    // The cast goes through IDispatch to choose the IUnknown base to compare with; QueryInterface
    // must have answered with that same one.
    EXPECT_EQ(back.get(), static_cast<IUnknown *>(static_cast<IDispatch *>(object)));
    object->Release();
  });
}

TEST(Streams, AreReleasedEvenWhenUnmarshallingFails) {
  com_init mta(COINIT_MULTITHREADED);
  IStream *empty = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &empty), S_OK);
  // The stream now has two references. The call must release one even though nothing can be read
  // from an empty stream, so the test's own Release reaches 0; without this AddRef it would touch
  // a freed stream.
  empty->AddRef();
  com_ptr<IUnknown> out;
  EXPECT_TRUE(FAILED(CoGetInterfaceAndReleaseStream(empty, IID_IUnknown, out.put_void())));
  EXPECT_EQ(out.get(), nullptr);
  EXPECT_EQ(empty->Release(), 0u);  // only the test's own reference was left
}

TEST(Streams, AnInterfaceTheObjectLacksIsRefusedWhenMarshalling) {
  com_init mta(COINIT_MULTITHREADED);
  auto *object = new dispatch_object;
  IStream *s = nullptr;
  // The missing interface is reported while marshalling, before any other apartment is involved,
  // and no stream is left behind to release.
  EXPECT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IStream, static_cast<IDispatch *>(object), &s), E_NOINTERFACE);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, nullptr, &s), E_INVALIDARG);
  EXPECT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, static_cast<IDispatch *>(object), nullptr), E_INVALIDARG);
  object->Release();
}

}  // namespace
