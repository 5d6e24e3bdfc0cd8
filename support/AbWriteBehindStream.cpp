/*
 * Passes written bytes to a target stream through a ring of four buffers emptied by a writer
 * thread. Write fills buffers_[filling_] without the lock and HandOver queues it; WriterLoop takes
 * buffers_[writing_], so the two indexes chase each other round the ring and queued_ keeps them
 * apart. Finish drains the ring, and Read, Size, SetSize and moving seeks call it before they
 * touch the target.
 */
#include "support/AbWriteBehindStream.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

TAbWriteBehindStream::TAbWriteBehindStream(TStream& target) { Attach(target); }

void TAbWriteBehindStream::Attach(TStream& target) {
  target_ = &target;
  base_ = target.Position();
  accepted_ = 0;
}

TAbWriteBehindStream::~TAbWriteBehindStream() {
  if (!writer_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queuedOrStopping_.notify_one();
  writer_.join();
}

int32_t TAbWriteBehindStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  if (writer_.joinable()) {
    std::lock_guard<std::mutex> lock(mutex_);
    RaiseFailure();
  }
  auto bytes = static_cast<const uint8_t*>(buffer);
  for (int32_t left = count; left > 0;) {
    Buffer& fill = buffers_[filling_];
    if (!fill.bytes) fill.bytes = std::make_unique_for_overwrite<uint8_t[]>(kBufferSize);
    const int32_t n = std::min(left, kBufferSize - fill.used);
    std::memcpy(fill.bytes.get() + fill.used, bytes, static_cast<size_t>(n));
    fill.used += n;
    bytes += n;
    left -= n;
    accepted_ += n;
    if (fill.used == kBufferSize) HandOver();
  }
  return count;
}

void TAbWriteBehindStream::HandOver() {
  if (!writer_.joinable() && !alone_) {
    try {
      writer_ = std::thread(&TAbWriteBehindStream::WriterLoop, this);
    } catch (const std::system_error&) {
      alone_ = true;  // no thread to be had: every write is made here
    }
  }
  if (alone_) {
    Buffer& full = buffers_[filling_];
    full.used = 0;  // taken, whether the write succeeds or raises
    target_->WriteBuffer(full.bytes.get(), kBufferSize);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  ++queued_;
  // A single queued buffer may leave the writer asleep. That cannot block the wait below, which
  // needs all four queued, and the writer was notified at the second.
  WakeWriter(kWakeWriterAt);
  // The writer takes the buffers in ring order: the next one is free once
  // fewer than all are queued.
  written_.wait(lock, [this] { return queued_ < kBufferCount || failure_; });
  RaiseFailure();
  filling_ = (filling_ + 1) % kBufferCount;
  buffers_[filling_].used = 0;
}

void TAbWriteBehindStream::WakeWriter(int queuedAtLeast) {
  if (writerIdle_ && queued_ >= queuedAtLeast) queuedOrStopping_.notify_one();
}

void TAbWriteBehindStream::RaiseFailure() {
  if (failure_) std::rethrow_exception(failure_);
}

void TAbWriteBehindStream::WriterLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    writerIdle_ = true;
    queuedOrStopping_.wait(lock, [this] { return queued_ > 0 || stopping_; });
    writerIdle_ = false;
    // Checked before the queue, so buffers still waiting at destruction are dropped.
    if (stopping_) return;
    Buffer& next = buffers_[writing_];
    lock.unlock();
    std::exception_ptr failure;
    try {
      target_->WriteBuffer(next.bytes.get(), next.used);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure) {
      // Nothing after a failed write may reach the target.
      failure_ = failure;
      written_.notify_one();
      // The ended thread stays joinable until the destructor, so Write and Finish keep taking the
      // branch that raises failure_.
      return;
    }
    writing_ = (writing_ + 1) % kBufferCount;
    --queued_;
    written_.notify_one();
  }
}

void TAbWriteBehindStream::Finish() {
  Buffer& fill = buffers_[filling_];
  if (!writer_.joinable()) {
    // No writer thread (none needed yet, or none to be had): the rest goes
    // out from here.
    const int32_t used = std::exchange(fill.used, 0);
    // The buffer was marked empty first, so a write that raises is not repeated by a later Finish.
    if (used > 0) target_->WriteBuffer(fill.bytes.get(), used);
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    RaiseFailure();
    lock.unlock();
    if (fill.used > 0) HandOver();
    lock.lock();
    // One queued buffer is below kWakeWriterAt; without this call an idle writer would sleep on
    // and the wait would never end.
    WakeWriter(1);
    written_.wait(lock, [this] { return queued_ == 0 || failure_; });
    RaiseFailure();
  }
  base_ += accepted_;
  accepted_ = 0;
}

int32_t TAbWriteBehindStream::Read(void* buffer, int32_t count) {
  Finish();
  const int32_t got = target_->Read(buffer, count);
  base_ = target_->Position();
  return got;
}

int64_t TAbWriteBehindStream::Seek(int64_t offset, int origin) {
  // Answered without draining: with base_ at 100 and 300000 bytes accepted the result is 300100,
  // though part of them is still in the buffers.
  if (offset == 0 && origin == soFromCurrent) return base_ + accepted_;
  Finish();
  const int64_t position = target_->Seek(offset, origin);
  if (position >= 0) base_ = position;
  return position;
}

int64_t TAbWriteBehindStream::Size() {
  Finish();
  return target_->Size();
}

void TAbWriteBehindStream::SetSize(int64_t newSize) {
  Finish();
  target_->SetSize(newSize);
  base_ = target_->Position();
}
