// The job queue runs its jobs in the order they were posted, on one other
// thread; WaitFor returns only once a job has run, and what the job wrote is
// then seen; a full queue refuses a job; the end of the queue waits for every
// job posted; a thread asleep for want of jobs is woken by the next one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/AbJobQueue.h"

TEST(JobQueue, RunsJobsInOrderAndWaitForSeesWhatTheyWrote) {
  TAbJobQueue queue;
  std::vector<int> order;
  std::vector<int> results(100, 0);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> onCaller{false};
  for (int i = 0; i < 100; ++i) {
    // Never more than the queue holds: wait for the oldest first.
    if (i >= TAbJobQueue::kCapacity) queue.WaitFor(static_cast<uint64_t>(i - TAbJobQueue::kCapacity));
    ASSERT_TRUE(queue.Post([&, i] {
      order.push_back(i);
      results[i] = i * i;
      if (std::this_thread::get_id() == caller) onCaller = true;
    }));
    EXPECT_EQ(queue.Posted(), static_cast<uint64_t>(i + 1));
  }
  queue.WaitFor(99);
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(order[i], i);
    EXPECT_EQ(results[i], i * i);
  }
  EXPECT_FALSE(onCaller);
}

TEST(JobQueue, AFullQueueRefusesAJobUntilOneHasRun) {
  TAbJobQueue queue;
  std::atomic<bool> release{false};
  std::atomic<int> ran{0};
  for (int i = 0; i < TAbJobQueue::kCapacity; ++i) {
    ASSERT_TRUE(queue.Post([&] {
      while (!release) std::this_thread::yield();
      ++ran;
    }));
  }
  EXPECT_FALSE(queue.Post([&] { ++ran; }));
  EXPECT_EQ(queue.Posted(), static_cast<uint64_t>(TAbJobQueue::kCapacity));
  release = true;
  queue.WaitFor(0);
  EXPECT_TRUE(queue.Post([&] { ++ran; }));
  queue.WaitFor(TAbJobQueue::kCapacity);
  EXPECT_EQ(ran, TAbJobQueue::kCapacity + 1);
}

TEST(JobQueue, ItsEndWaitsForEveryJobPosted) {
  std::atomic<int> ran{0};
  {
    TAbJobQueue queue;
    for (int i = 0; i < TAbJobQueue::kCapacity; ++i) {
      ASSERT_TRUE(queue.Post([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++ran;
      }));
    }
  }
  EXPECT_EQ(ran, TAbJobQueue::kCapacity);
}

TEST(JobQueue, AThreadAsleepForWantOfJobsWakesForTheNextOne) {
  TAbJobQueue queue;
  for (int round = 0; round < 3; ++round) {
    int value = 0;
    ASSERT_TRUE(queue.Post([&] { value = round + 1; }));
    queue.WaitFor(static_cast<uint64_t>(round));
    EXPECT_EQ(value, round + 1);
    // Far longer than either side spins before it sleeps.
    std::this_thread::sleep_for(TAbJobQueue::kSpinFor * 20);
  }
}
