/*
 * Runs jobs in order on one worker thread, through a ring of slots governed by two counters. The
 * posting side fills a slot and raises posted_; Loop runs it and raises done_, which frees the
 * slot. Each counter has one writing side, so no mutex is needed as long as calls to Post do not
 * overlap.
 */
#include "support/AbJobQueue.h"

#include <system_error>
#include <utility>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

void PauseBriefly() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Waits while Counter holds Value: spinning first, then asleep.
void AwaitChange(const std::atomic<uint64_t>& Counter, uint64_t Value) {
  auto changed = [&] { return Counter.load(std::memory_order_acquire) != Value; };
  if (changed()) return;
  const auto until = std::chrono::steady_clock::now() + TAbJobQueue::kSpinFor;
  for (int round = 1; !changed(); ++round) {
    PauseBriefly();
    // The clock is read only now and then: it costs more than a pause.
    if (round % 64 == 0 && std::chrono::steady_clock::now() >= until) {
      while (!changed()) Counter.wait(Value, std::memory_order_acquire);
      return;
    }
  }
}

}  // namespace

TAbJobQueue::~TAbJobQueue() {
  if (!thread_.joinable()) return;
  const uint64_t posted = Posted();
  if (posted > 0) WaitFor(posted - 1);
  // The last job tells the thread to end; the queue is empty now.
  jobs_[posted % kCapacity] = [this] { stopping_ = true; };
  posted_.store(posted + 1, std::memory_order_release);
  posted_.notify_one();
  thread_.join();
}

bool TAbJobQueue::Post(std::function<void()> Job) {
  const uint64_t number = posted_.load(std::memory_order_relaxed);
  // With done_ at 1 and number at 9, job 9 would land in slot 1, where job 1 is still pending.
  if (noThread_ || number - done_.load(std::memory_order_acquire) >= kCapacity) return false;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&TAbJobQueue::Loop, this);
    } catch (const std::system_error&) {
      noThread_ = true;
      return false;
    }
  }
  jobs_[number % kCapacity] = std::move(Job);
  // Stored after the slot is filled, so the worker that sees the new count also sees the job.
  posted_.store(number + 1, std::memory_order_release);
  posted_.notify_one();
  return true;
}

void TAbJobQueue::WaitFor(uint64_t Number) {
  // done_ is a count, so job Number has run once it exceeds Number.
  for (uint64_t done = done_.load(std::memory_order_acquire); done <= Number;
       done = done_.load(std::memory_order_acquire))
    AwaitChange(done_, done);
}

void TAbJobQueue::Loop() {
  for (uint64_t next = 0;; ++next) {
    AwaitChange(posted_, next);
    std::function<void()>& job = jobs_[next % kCapacity];
    job();
    // Cleared before done_ rises, since Post may refill the slot from then on.
    job = nullptr;
    if (stopping_) return;
    done_.store(next + 1, std::memory_order_release);
    done_.notify_one();
  }
}
