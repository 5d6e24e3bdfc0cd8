// The critical section and the archive's busy lock on Windows threads: entries
// nest on the owning thread, other threads wait, and only the owner releases.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/CriticalSection.h"
#include "support/AbUtils.h"

namespace {

using namespace std::chrono_literals;

// A thread that takes the lock and marks when it got in; `inside` stays false
// while the lock is held elsewhere.
template <typename Take, typename Release>
std::thread Contender(std::atomic<bool>& inside, Take take, Release release) {
  return std::thread([&inside, take, release] {
    take();
    inside = true;
    release();
  });
}

TEST(WindowsCriticalSection, NestsOnTheOwnerAndHoldsOthersOffUntilTheLastLeave) {
  TCriticalSection section;
  section.Enter();
  section.Enter();  // the owner enters again without waiting
  section.Enter();
  std::atomic<bool> inside{false};
  std::thread other = Contender(
      inside, [&] { section.Enter(); }, [&] { section.Leave(); });
  section.Leave();
  section.Leave();
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(inside.load()) << "another thread entered while one entry was still open";
  section.Leave();
  other.join();
  EXPECT_TRUE(inside.load());
  // Free again: this thread enters at once.
  section.Enter();
  section.Leave();
}

TEST(WindowsCriticalSection, ManyThreadsNeverOverlap) {
  TCriticalSection section;
  std::atomic<bool> busy{false};
  std::atomic<int> overlaps{0};
  long long counter = 0;  // guarded only by the section
  auto work = [&] {
    for (int k = 0; k < 5000; ++k) {
      section.Enter();
      if (busy.exchange(true)) ++overlaps;
      ++counter;
      busy = false;
      section.Leave();
    }
  };
  std::thread a(work), b(work), c(work);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(counter, 15000);
}

TEST(WindowsPadLock, AnUnlockFromAnotherThreadReleasesNothing) {
  std::thread([] {}).join();  // the lock only locks in a multi-threaded process
  TAbPadLock lock;
  lock.Lock();
  lock.Lock();
  // A thread that never locked tries to release twice: nothing changes (and a
  // CRITICAL_SECTION left by a thread that does not own it would be corrupted).
  std::thread([&] {
    lock.Unlock();
    lock.Unlock();
  }).join();

  std::atomic<bool> inside{false};
  std::thread other = Contender(
      inside, [&] { lock.Lock(); }, [&] { lock.Unlock(); });
  lock.Unlock();
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(inside.load()) << "the lock was released by a thread that did not hold it";
  lock.Unlock();
  other.join();
  EXPECT_TRUE(inside.load());
  // Extra unlocks by the former owner do nothing either; the lock still works.
  lock.Unlock();
  lock.Lock();
  lock.Unlock();
}

}  // namespace
