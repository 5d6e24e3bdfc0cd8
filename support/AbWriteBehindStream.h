#pragma once
// A stream that hands what is written to it on to another stream from a
// thread of its own, so that a decoder need not wait for the system to take
// its output.
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Stream.h"

// Writes are copied into a ring of buffers; each full buffer goes to the
// target in one write, in order, from a writer thread that starts with the
// first full buffer (output that fits in one buffer never starts it and is
// written by Finish in the caller's thread; where no thread can be started,
// every buffer is written in the caller's thread). The target must not be
// used by anybody else until Finish has returned. It is not owned.
//
// One stream serves many targets in turn (Attach, then Finish), so that a run
// of entries makes its thread and its buffers once.
//
// A failed write of the target is raised again in the caller's thread, as it
// was raised, by the next Write or by Finish; what follows it is not written,
// and the stream stays failed. Reads, seeks other than asking the position,
// and sizes first wait for every write to be done, then go to the target.
class TAbWriteBehindStream : public TStream {
public:
  // Larger buffers decode no faster (measured on 100 MB entries) and hold
  // more memory.
  static constexpr int32_t kBufferSize = 128 * 1024;
  static constexpr int kBufferCount = 4;
  // An idle writer is woken when this many buffers are queued (or when the
  // caller must wait for it), so that it is woken once per few buffers.
  static constexpr int kWakeWriterAt = 2;

  explicit TAbWriteBehindStream(TStream& target);
  // Drops what was not written yet (the caller that wants it calls Finish)
  // and ends the writer thread.
  TAbWriteBehindStream() = default;
  ~TAbWriteBehindStream() override;
  TAbWriteBehindStream(const TAbWriteBehindStream&) = delete;
  TAbWriteBehindStream& operator=(const TAbWriteBehindStream&) = delete;

  int32_t Write(const void* buffer, int32_t count) override;
  int32_t Read(void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Size() override;
  void SetSize(int64_t newSize) override;

  // Writes everything accepted so far and waits for it; raises the target's
  // write failure, if there was one.
  void Finish();
  // From now on the writes go to `target`, from its position; the previous
  // target, if any, must have been finished.
  void Attach(TStream& target);

private:
  struct Buffer {
    std::unique_ptr<uint8_t[]> bytes;
    int32_t used = 0;
  };

  void HandOver();                     // queues the buffer being filled, moves to the next free one
  void RaiseFailure();                 // rethrows the writer's failure, if any (lock held)
  void WakeWriter(int queuedAtLeast);  // when idle with that many queued (lock held)
  void WriterLoop();

  TStream* target_ = nullptr;
  int64_t base_ = 0;      // the target's position when nothing is pending
  int64_t accepted_ = 0;  // bytes accepted since then

  Buffer buffers_[kBufferCount];
  int filling_ = 0;  // the buffer that Write fills
  std::thread writer_;
  bool alone_ = false;  // no thread could be started

  std::mutex mutex_;
  std::condition_variable queuedOrStopping_;
  std::condition_variable written_;
  int queued_ = 0;           // buffers handed over and not written yet, the oldest at writing_
  int writing_ = 0;          // the buffer the writer takes next
  bool writerIdle_ = false;  // the writer waits for queued buffers
  bool stopping_ = false;
  std::exception_ptr failure_;
};
