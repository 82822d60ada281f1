// The Interlocked family: what each answers (the new value for Increment
// and Decrement, the previous one for Exchange, CompareExchange and
// ExchangeAdd), and threads counting together reaching the exact total.
#include <windows.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(Interlocked, ThirtyTwoBitFormsAnswerTheirValues) {
  LONG volatile v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedExchangeAdd(&v, -4), 9);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 5);  // no match: unchanged
  EXPECT_EQ(v, 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 5), 5);
  EXPECT_EQ(v, 1);
  LONG volatile top = 0x7FFFFFFF;
  EXPECT_EQ(InterlockedIncrement(&top), LONG(0x80000000));  // wraps
}

TEST(Interlocked, SixtyFourBitFormsAnswerTheirValues) {
  const LONG64 big = 0x100000000LL;
  LONG64 volatile v = big;
  EXPECT_EQ(InterlockedIncrement64(&v), big + 1);
  EXPECT_EQ(InterlockedDecrement64(&v), big);
  EXPECT_EQ(InterlockedExchange64(&v, 3 * big), big);
  EXPECT_EQ(InterlockedExchangeAdd64(&v, big), 3 * big);
  EXPECT_EQ(v, 4 * big);
  EXPECT_EQ(InterlockedCompareExchange64(&v, 1, big), 4 * big);
  EXPECT_EQ(v, 4 * big);
  EXPECT_EQ(InterlockedCompareExchange64(&v, 1, 4 * big), 4 * big);
  EXPECT_EQ(v, 1);
}

TEST(Interlocked, PointerFormsAnswerThePreviousPointer) {
  int a = 0, b = 0;
  PVOID volatile p = &a;
  EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
  EXPECT_EQ(p, &b);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, nullptr, &a), &b);  // no match
  EXPECT_EQ(p, &b);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, nullptr, &b), &b);
  EXPECT_EQ(p, nullptr);
}

// A reference count as COM objects keep one: every thread adds and releases,
// and each count ends exactly at its total.
TEST(Interlocked, ThreadsCountingTogetherReachTheExactTotal) {
  constexpr int threads = 8;
  constexpr int rounds = 20000;
  LONG volatile count = 0, added = 0;
  LONG64 volatile total = 0;
  PVOID volatile owner = nullptr;
  LONG volatile owners = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < rounds; ++i) {
        InterlockedIncrement(&count);
        InterlockedExchangeAdd(&added, 2);
        InterlockedIncrement64(&total);
        // A compare-exchange loop, starting from an atomic read (CompareExchange of 0 with 0).
        LONG seen = InterlockedCompareExchange(&added, 0, 0);
        for (LONG before; (before = InterlockedCompareExchange(&added, seen + 1, seen)) != seen;) seen = before;
        if (InterlockedCompareExchangePointer(&owner, &workers, nullptr) == nullptr) {
          InterlockedIncrement(&owners);
          InterlockedExchangePointer(&owner, nullptr);
        }
        InterlockedDecrement(&count);
      }
    });
  }
  for (auto &w : workers) w.join();
  EXPECT_EQ(count, 0);
  EXPECT_EQ(added, 3 * threads * rounds);
  EXPECT_EQ(total, LONG64(threads) * rounds);
  EXPECT_GT(owners, 0);
  EXPECT_EQ(owner, nullptr);
}

}  // namespace
