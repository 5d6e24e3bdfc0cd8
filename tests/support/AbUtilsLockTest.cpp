/*
 * Runs two threads through a lock that each round takes twice, checking that it nests and still
 * keeps the other thread out.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "support/AbUtils.h"

TEST(TAbPadLock, NestsAndExcludesOtherThreads) {
  TAbPadLock lock;
  std::atomic<bool> inside{false};
  std::atomic<int> overlaps{0};
  std::atomic<int> rounds{0};
  auto worker = [&] {
    for (int k = 0; k < 2000; ++k) {
      lock.Lock();
      lock.Lock();  // nested on the same thread
      // exchange returns the old value, so true means both threads are inside; the yield makes
      // such an overlap likelier to show.
      if (inside.exchange(true)) ++overlaps;
      std::this_thread::yield();
      inside = false;
      lock.Unlock();
      lock.Unlock();
      ++rounds;
    }
  };
  std::thread first(worker), second(worker);
  first.join();
  second.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(rounds.load(), 4000);
  // Unlocking more often than locking does nothing.
  lock.Unlock();
  lock.Lock();
  lock.Unlock();
}
