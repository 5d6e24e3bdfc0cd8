#pragma once
// Jobs run in order on a thread of its own, a few of them queued at a time:
// Post hands a job over, WaitFor returns once a given job has run. The thread
// is made by the first Post and serves every job after it; where no thread
// can be had, Post says so and the caller does the work itself.
//
// The jobs here are short (tens of microseconds: one small entry), as short
// as the wake-up of a sleeping thread, so a side that waits for the other
// first spins for a while (kSpinFor) before it sleeps.
//
// A job must not throw: what it finds (a failure included) it leaves where
// its caller looks once WaitFor has returned for it. What the caller wrote
// before Post is seen by the job; what the job wrote is seen after WaitFor.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

class TAbJobQueue {
public:
  static constexpr int kCapacity = 8;
  static constexpr std::chrono::microseconds kSpinFor{100};

  TAbJobQueue() = default;
  // Waits for every job posted, then ends the thread.
  ~TAbJobQueue();
  TAbJobQueue(const TAbJobQueue&) = delete;
  TAbJobQueue& operator=(const TAbJobQueue&) = delete;

  // Queues Job; its number is Posted() - 1 afterwards. False when the queue
  // is full or no thread could be started (Job was not queued).
  bool Post(std::function<void()> Job);
  // Returns once the job numbered Number has run.
  void WaitFor(uint64_t Number);
  uint64_t Posted() const { return posted_.load(std::memory_order_relaxed); }

private:
  void Loop();

  std::thread thread_;
  bool noThread_ = false;
  std::array<std::function<void()>, kCapacity> jobs_;  // job n in jobs_[n % kCapacity]
  std::atomic<uint64_t> posted_{0};                    // jobs handed over (written by the caller)
  std::atomic<uint64_t> done_{0};                      // jobs that have run (written by the thread)
  bool stopping_ = false;                              // set by the last job, on the thread
};
