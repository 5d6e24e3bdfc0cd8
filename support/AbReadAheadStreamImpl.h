// The members of TAbReadAheadStream, for the files that compile it for a
// filter (AbReadAheadStream.cpp for plain bytes, the cipher's for its keys).
#pragma once

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/SysUtils.h"
#include "support/AbReadAheadStream.h"

namespace readahead_detail {

// The worker stops short of the end of the source's data: the read that finds
// the end is the reader's, since over a span stream that read may ask for the
// next volume, which only the calling thread may do.
inline int64_t AheadLimit(TStream& Source, int64_t Position, int64_t Limit) {
  return std::clamp<int64_t>(Source.Size() - Position, 0, std::max<int64_t>(Limit, 0));
}

}  // namespace readahead_detail

template <typename Filter>
TAbReadAheadStream<Filter>::TAbReadAheadStream(TStream& Source, int64_t Limit, const Filter& Bytes, int32_t SlotSize,
                                               int SlotCount)
    : source_(Source),
      position_(Source.Position()),
      limit_(readahead_detail::AheadLimit(Source, position_, Limit)),
      slotSize_(std::max(SlotSize, 1)),
      filter_(Bytes) {
  if (limit_ == 0) return;
  const int count = std::max(SlotCount, 2);
  ring_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(slotSize_) * static_cast<size_t>(count));
  slots_.resize(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    slots_[static_cast<size_t>(i)].Data = ring_.get() + static_cast<size_t>(i) * slotSize_;
  workerEnd_ = position_;
  try {
    worker_ = std::thread([this] { Work(); });
    ahead_ = true;
  } catch (const std::system_error&) {
    // No thread to be had: the reader's thread reads, as without read-ahead.
  }
}

template <typename Filter> TAbReadAheadStream<Filter>::~TAbReadAheadStream() {
  if (!ahead_) return;
  StopWorker();
  try {
    TakeOver();
  } catch (...) {
    // A destructor cannot report; Finish reports the same failure.
  }
}

template <typename Filter> void TAbReadAheadStream<Filter>::Work() {
  Filter filter = filter_;
  int64_t done = 0;
  bool inStep = true;
  for (uint64_t n = 0; done < limit_; ++n) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (n - released_ == slots_.size()) {
        // The ring is full: wait until half of it is free, so that the reader
        // wakes this thread once per half ring rather than once per slot.
        workerWaits_ = true;
        slotFree_.wait(lock, [&] { return stop_ || n - released_ <= slots_.size() / 2; });
        workerWaits_ = false;
      }
      if (stop_) break;
    }
    Slot& slot = slots_[n % slots_.size()];
    const auto wanted = static_cast<int32_t>(std::min<int64_t>(slotSize_, limit_ - done));
    int32_t got = 0;
    try {
      got = source_.Read(slot.Data, wanted);
    } catch (...) {
      // The reader reads this part again itself when it gets here, and meets
      // the error (if it is one that lasts) where it would without read-ahead.
      inStep = false;
      break;
    }
    got = std::clamp(got, 0, wanted);
    slot.Before = filter;
    slot.Length = got;
    filter.Decode(slot.Data, got);
    done += got;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++published_;
    }
    slotReady_.notify_one();
    // A short read is the end of the data, or a stream that stops at the end
    // of a piece: either way, the reader goes on from here by itself.
    if (got < wanted) break;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    endFilter_ = filter;
    sourceInStep_ = inStep;
    workerEnd_ += done;
    finished_ = true;
  }
  slotReady_.notify_one();
}

template <typename Filter> void TAbReadAheadStream<Filter>::StopWorker() noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  slotFree_.notify_one();
  if (worker_.joinable()) worker_.join();
}

template <typename Filter> void TAbReadAheadStream<Filter>::TakeOver() {
  ahead_ = false;
  // The filter at the reader's byte: that of the slot it stands in, moved
  // past the bytes of it already read; past every published slot, the
  // worker's.
  if (taken_ < published_) {
    const Slot& slot = slots_[taken_ % slots_.size()];
    filter_ = slot.Before;
    filter_.Advance(slot.Data, slotPos_);
  } else {
    filter_ = endFilter_;
  }
  if (!sourceInStep_ || workerEnd_ != position_) source_.Seek(position_, soFromBeginning);
}

template <typename Filter> void TAbReadAheadStream<Filter>::Finish() {
  if (!ahead_) return;
  StopWorker();
  TakeOver();
}

template <typename Filter> int32_t TAbReadAheadStream<Filter>::Read(void* Buffer, int32_t Count) {
  auto* out = static_cast<uint8_t*>(Buffer);
  int32_t total = 0;
  while (ahead_ && total < Count) {
    if (taken_ == seen_) {
      std::unique_lock<std::mutex> lock(mutex_);
      slotReady_.wait(lock, [&] { return published_ > taken_ || finished_; });
      seen_ = published_;
      if (seen_ == taken_) {
        // The worker has ended and everything it read is used: from here on
        // the reader reads for itself.
        lock.unlock();
        Finish();
        break;
      }
    }
    const Slot& slot = slots_[taken_ % slots_.size()];
    const int32_t n = std::min(Count - total, slot.Length - slotPos_);
    std::memcpy(out + total, slot.Data + slotPos_, static_cast<size_t>(n));
    total += n;
    slotPos_ += n;
    position_ += n;
    if (slotPos_ == slot.Length) {
      slotPos_ = 0;
      bool wake;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = ++taken_;
        wake = workerWaits_ && published_ - released_ <= slots_.size() / 2;
      }
      if (wake) slotFree_.notify_one();
    }
  }
  if (!ahead_ && total < Count) {
    // One read of the source for the rest, as a reader without read-ahead
    // makes it.
    const int32_t got = source_.Read(out + total, Count - total);
    if (got > 0) {
      filter_.Decode(out + total, got);
      total += got;
    }
  }
  return total;
}

template <typename Filter> int32_t TAbReadAheadStream<Filter>::Write(const void*, int32_t) {
  AbAssert(false, "TAbReadAheadStream.Write: the stream is read-only");
  return 0;
}

template <typename Filter> int64_t TAbReadAheadStream<Filter>::Seek(int64_t Offset, int Origin) {
  if (ahead_) {
    if (Offset == 0 && Origin == soFromCurrent) return position_;
    Finish();
  }
  return source_.Seek(Offset, Origin);
}

template <typename Filter> int64_t TAbReadAheadStream<Filter>::Size() {
  Finish();
  return source_.Size();
}
