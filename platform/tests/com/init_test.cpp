// Initialisation of COM per thread: counting, models, and what an
// uninitialised thread is told.
#include <gtest/gtest.h>

#include <thread>

#include "com_test_support.h"

namespace {

using comtest::com_init;

// Two models requested in turn on one thread, and the answer to the second request; the first must
// always give S_OK.
struct init_case {
  const char *name;
  DWORD first;
  DWORD second;
  HRESULT second_result;
};

class SecondInitialisation : public ::testing::TestWithParam<init_case> {};

TEST_P(SecondInitialisation, AnswersByModel) {
  const init_case c = GetParam();
  // Each case gets a fresh thread, because the model and the count belong to the thread and the
  // first call must find neither. Capturing c by reference works because join comes before the
  // test returns.
  std::thread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, c.first), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, c.second), c.second_result);
    // S_FALSE is a success and adds to the count, so it needs its own CoUninitialize.
    // RPC_E_CHANGED_MODE adds nothing, and only the first call is then balanced.
    if (SUCCEEDED(c.second_result)) CoUninitialize();
    CoUninitialize();
  }).join();
}

// Only the apartment model decides the answer: in the last case both calls ask for an STA with
// different extra flags, and the second still gets S_FALSE.
INSTANTIATE_TEST_SUITE_P(
    Models, SecondInitialisation,
    ::testing::Values(init_case{"sta_then_sta", COINIT_APARTMENTTHREADED, COINIT_APARTMENTTHREADED, S_FALSE},
                      init_case{"mta_then_mta", COINIT_MULTITHREADED, COINIT_MULTITHREADED, S_FALSE},
                      init_case{"sta_then_mta", COINIT_APARTMENTTHREADED, COINIT_MULTITHREADED, RPC_E_CHANGED_MODE},
                      init_case{"mta_then_sta", COINIT_MULTITHREADED, COINIT_APARTMENTTHREADED, RPC_E_CHANGED_MODE},
                      init_case{"sta_flags_accepted", COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE,
                                COINIT_APARTMENTTHREADED | COINIT_SPEED_OVER_MEMORY, S_FALSE}),
    [](const auto &info) { return std::string(info.param.name); });

// The thread's count runs 1, 2, 1, then 0, and only at 0 can the model change. The refused MTA
// request in between leaves it at 1, so it has no CoUninitialize of its own.
TEST(Initialisation, EveryInitialisationNeedsItsUninitialise) {
  std::thread([] {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    // Still an STA: one initialisation is left.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    CoUninitialize();
    // Now uninitialised: any model may come.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
  }).join();
}

TEST(Initialisation, UninitialiseWithoutInitialiseDoesNothing) {
  std::thread([] {
    CoUninitialize();
    // S_OK rather than S_FALSE shows that the thread counts as not yet initialised after the stray
    // call.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    CoUninitialize();
  }).join();
}

TEST(Initialisation, ApartmentTypeFollowsTheModel) {
  std::thread([] {
    com_init sta(COINIT_APARTMENTTHREADED);
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    ASSERT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
    // The first STA of a process is its main STA, so the answer depends on whether another one
    // already exists; both are accepted.
    EXPECT_TRUE(type == APTTYPE_STA || type == APTTYPE_MAINSTA);
    EXPECT_EQ(qualifier, APTTYPEQUALIFIER_NONE);
  }).join();
  std::thread([] {
    com_init mta(COINIT_MULTITHREADED);
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    ASSERT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
    EXPECT_EQ(type, APTTYPE_MTA);
  }).join();
}

// Every call that needs an apartment, on a thread that has none (and no
// MTA exists to be implicitly in).
TEST(Initialisation, UninitialisedThreadIsToldSo) {
  std::thread([] {
    IUnknown *out = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void **>(&out)),
              CO_E_NOTINITIALIZED);
    // A failed call must leave the output pointer null.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(CoGetClassObject(CLSID_StdGlobalInterfaceTable, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void **>(&out)),
              CO_E_NOTINITIALIZED);
    IErrorInfo *error = nullptr;
    ICreateErrorInfo *create = nullptr;
    // Error objects need no apartment.
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&error)), S_OK);
    IStream *stream = nullptr;
    // error is a valid object here, so the refusal comes from the lack of an apartment and not
    // from a bad argument.
    EXPECT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IUnknown, error, &stream), CO_E_NOTINITIALIZED);
    EXPECT_EQ(stream, nullptr);
    DWORD cookie = 0;
    EXPECT_EQ(CoRegisterClassObject(CLSID_StdGlobalInterfaceTable, error, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie),
              CO_E_NOTINITIALIZED);
    // error and create are two references to one object, and each needs its own Release.
    error->Release();
    create->Release();
  }).join();
}

}  // namespace
