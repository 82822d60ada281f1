// Thread-local storage slots.
#include <windows.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <thread>
#include <vector>

namespace {

// Allocates slots and checks what threads read back from them. A slot index is valid in the whole
// process, while the value behind it belongs to one thread, so the tests use joins and events to
// order the accesses. Slots are a shared, limited supply, so a test must give back what it takes,
// above all the one that drains them.
TEST(Tls, ValuesArePerThreadAndStartNull) {
  DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  // Plants an error so the check below can show that a successful TlsGetValue clears it.
  SetLastError(ERROR_INVALID_HANDLE);
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "a null value is told from a failure";
  int mine = 0, theirs = 0;
  ASSERT_TRUE(TlsSetValue(slot, &mine));
  void *seen_before = &mine, *seen_after = nullptr;
  std::thread([&] {
    seen_before = TlsGetValue(slot);
    TlsSetValue(slot, &theirs);
    seen_after = TlsGetValue(slot);
  }).join();
  EXPECT_EQ(seen_before, nullptr);
  EXPECT_EQ(seen_after, &theirs);
  EXPECT_EQ(TlsGetValue(slot), &mine);
  EXPECT_TRUE(TlsFree(slot));
}

TEST(Tls, FreeingASlotClearsItInEveryThread) {
  DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  HANDLE set = CreateEventW(nullptr, TRUE, FALSE, nullptr), freed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  int value = 0;
  DWORD reused = TLS_OUT_OF_INDEXES;
  // Starts non-null, so a null at the end must come from the other thread's read.
  void *seen = &value;
  std::thread other([&] {
    TlsSetValue(slot, &value);
    SetEvent(set);
    WaitForSingleObject(freed, INFINITE);
    seen = TlsGetValue(reused);
  });
  WaitForSingleObject(set, INFINITE);
  ASSERT_TRUE(TlsSetValue(slot, &value));
  ASSERT_TRUE(TlsFree(slot));
  // Written before freed is set, and the other thread reads it only after waiting on freed. Both
  // threads stored a value under the old allocation, so a null in each shows that the free cleared
  // them all.
  reused = TlsAlloc();
  EXPECT_EQ(reused, slot) << "the lowest free slot comes back";
  SetEvent(freed);
  other.join();
  EXPECT_EQ(seen, nullptr);
  EXPECT_EQ(TlsGetValue(reused), nullptr);
  TlsFree(reused);
  CloseHandle(set);
  CloseHandle(freed);
}

TEST(Tls, OffersOver1080SlotsThenRunsOut) {
  std::vector<DWORD> slots;
  for (DWORD s; (s = TlsAlloc()) != TLS_OUT_OF_INDEXES;) slots.push_back(s);
  // Indices run from 0 to 1087, which makes 1088 slots; the bound of 1080 leaves room for 8
  // already in use in the process.
  EXPECT_GE(slots.size(), 1080u);
  DWORD highest = 0;
  for (DWORD s : slots) highest = s > highest ? s : highest;
  EXPECT_EQ(highest, 1087u);
  ASSERT_TRUE(TlsSetValue(1087, &highest));
  EXPECT_EQ(TlsGetValue(1087), &highest);
  for (DWORD s : slots) EXPECT_TRUE(TlsFree(s));
}

TEST(Tls, IndicesOutOfRangeFail) {
  // 1088 is the first index past the last slot, 1087.
  for (DWORD bad : std::initializer_list<DWORD>{1088u, 5000u, TLS_OUT_OF_INDEXES}) {
    SetLastError(0);
    EXPECT_EQ(TlsGetValue(bad), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_FALSE(TlsSetValue(bad, &bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    EXPECT_FALSE(TlsFree(bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

}  // namespace
