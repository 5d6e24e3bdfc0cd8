// A read-only stream whose reading runs ahead of its reader on a worker
// thread, so that the system's reads (and the decryption of an encrypted
// entry) overlap the decoding of a large entry.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Stream.h"

// The filter of plain bytes: they are delivered as read.
struct TAbPlainBytes {
  void Decode(void*, int32_t) {}
  void Advance(const void*, int32_t) {}
};

// What every read-ahead stream offers besides reading, whatever its filter.
class TAbAheadStream : public TStream {
public:
  // Ends the read-ahead; an error of the source's seek passes through.
  virtual void Finish() = 0;
};

// `Filter` is what is done to the bytes in order, with the state it keeps
// along them: a copyable value with Decode(bytes, count), which turns read
// bytes into delivered bytes in place, and Advance(delivered, count), which
// moves the state past bytes already delivered (the ZIP cipher's keys, or
// TAbPlainBytes).
//
// Delivers the same bytes as reading the source and filtering each read
// would, read for read: each Read fills the whole count unless the data ends,
// and whatever the reader asks for past the read-ahead range, or after the
// worker met the end of the data or a read error, is read from the source on
// the reader's thread (so an error of the source is raised at the same point
// and as the same exception).
//
// The worker reads at most `Limit` bytes from the source's position on, and
// never up to the end of the source's data (the read that finds the end is
// the reader's), into a ring of `SlotCount` slots of `SlotSize` bytes, and
// filters each slot there. Between construction and the end of the read-ahead
// the source belongs to the worker: nobody else may use it. The read-ahead
// ends (the worker is stopped and joined, the source put at the reader's
// position, the filter at the reader's byte) on any Seek other than a
// position query, on Size, on Finish and on destruction. Position queries
// answer the reader's position. The source is not owned.
template <typename Filter> class TAbReadAheadStream : public TAbAheadStream {
public:
  static constexpr int32_t DefaultSlotSize = 65536;
  static constexpr int DefaultSlotCount = 4;

  // `Bytes` is the filter's state at the source's position. When no thread
  // can be started, every read is made on the reader's thread.
  TAbReadAheadStream(TStream& Source, int64_t Limit, const Filter& Bytes = Filter(), int32_t SlotSize = DefaultSlotSize,
                     int SlotCount = DefaultSlotCount);
  ~TAbReadAheadStream() override;  // ends the read-ahead; a failing seek is not reported
  TAbReadAheadStream(const TAbReadAheadStream&) = delete;
  TAbReadAheadStream& operator=(const TAbReadAheadStream&) = delete;

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;  // read-only: always refused
  int64_t Seek(int64_t Offset, int Origin) override;
  int64_t Size() override;

  void Finish() override;
  // True while the worker thread exists (a thread was started and not yet
  // joined).
  bool Running() const { return worker_.joinable(); }

private:
  struct Slot {
    uint8_t* Data = nullptr;
    int32_t Length = 0;
    Filter Before;  // the filter at the slot's first byte
  };

  void Work();
  // Stops and joins the worker; never raises.
  void StopWorker() noexcept;
  // After StopWorker: the filter and the source's position at the reader's
  // byte. The seek may raise.
  void TakeOver();

  TStream& source_;
  int64_t position_ = 0;  // the reader's position in the source
  const int64_t limit_;
  const int32_t slotSize_;
  std::unique_ptr<uint8_t[]> ring_;
  std::vector<Slot> slots_;

  // Reader side.
  bool ahead_ = false;   // reads are served from the ring
  Filter filter_;        // the filter of reads made on the reader's thread
  uint64_t taken_ = 0;   // slots the reader has used up and given back
  uint64_t seen_ = 0;    // slots the reader knows to be published
  int32_t slotPos_ = 0;  // bytes of slot `taken_` already read

  // Shared, under mutex_.
  std::mutex mutex_;
  std::condition_variable slotReady_;
  std::condition_variable slotFree_;
  uint64_t published_ = 0;    // slots filled by the worker
  uint64_t released_ = 0;     // slots given back by the reader
  bool workerWaits_ = false;  // the worker waits for the ring to empty to half
  bool stop_ = false;
  bool finished_ = false;
  // Set by the worker when it ends (read by the reader once it has joined):
  // its filter after the last published byte, and whether the source still
  // stands right after that byte (a read that raised may have left it
  // anywhere).
  Filter endFilter_;
  bool sourceInStep_ = true;
  int64_t workerEnd_ = 0;

  std::thread worker_;
};

// Plain bytes read ahead (the members are compiled once, in
// AbReadAheadStream.cpp).
using TAbPlainReadAheadStream = TAbReadAheadStream<TAbPlainBytes>;
extern template class TAbReadAheadStream<TAbPlainBytes>;
