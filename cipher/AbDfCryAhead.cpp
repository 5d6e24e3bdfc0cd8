#include "cipher/AbDfCryAhead.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/SysUtils.h"

namespace {

// The worker stops short of the end of the source's data: the read that finds
// the end is the reader's, since over a span stream that read may ask for the
// next volume, which only the calling thread may do.
int64_t AheadLimit(TStream& Source, int64_t Position, int64_t Limit) {
  return std::clamp<int64_t>(Source.Size() - Position, 0, std::max<int64_t>(Limit, 0));
}

}  // namespace

TAbDecryptAheadStream::TAbDecryptAheadStream(TStream& Source, const TAbZipDecryptEngine& Engine, int64_t Limit,
                                             int32_t SlotSize, int SlotCount)
    : source_(Source),
      position_(Source.Position()),
      limit_(AheadLimit(Source, position_, Limit)),
      slotSize_(std::max(SlotSize, 1)),
      engine_(Engine) {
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
    // No thread to be had: the reader's thread decrypts, as a plain
    // decrypting stream would.
  }
}

TAbDecryptAheadStream::~TAbDecryptAheadStream() {
  if (!ahead_) return;
  StopWorker();
  try {
    TakeOver();
  } catch (...) {
    // A destructor cannot report; Finish reports the same failure.
  }
}

void TAbDecryptAheadStream::Work() {
  TAbZipDecryptEngine keys = engine_;
  int64_t done = 0;
  bool inStep = true;
  for (uint64_t n = 0; done < limit_; ++n) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      slotFree_.wait(lock, [&] { return stop_ || n - released_ < slots_.size(); });
      if (stop_) break;
    }
    Slot& slot = slots_[n % slots_.size()];
    const auto wanted = static_cast<int32_t>(std::min<int64_t>(slotSize_, limit_ - done));
    int32_t got = 0;
    try {
      got = source_.Read(slot.Data, wanted);
    } catch (...) {
      // The reader reads this part again itself when it gets here, and meets
      // the error (if it is one that lasts) where a plain stream would.
      inStep = false;
      break;
    }
    got = std::clamp(got, 0, wanted);
    slot.KeysBefore = keys;
    slot.Length = got;
    keys.Decode(slot.Data, got);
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
    endKeys_ = keys;
    sourceInStep_ = inStep;
    workerEnd_ += done;
    finished_ = true;
  }
  slotReady_.notify_one();
}

void TAbDecryptAheadStream::StopWorker() noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  slotFree_.notify_one();
  if (worker_.joinable()) worker_.join();
}

void TAbDecryptAheadStream::TakeOver() {
  ahead_ = false;
  // The keys at the reader's byte: those of the slot it stands in, moved past
  // the bytes of it already read; past every published slot, the worker's.
  if (taken_ < published_) {
    const Slot& slot = slots_[taken_ % slots_.size()];
    engine_ = slot.KeysBefore;
    engine_.Advance(slot.Data, slotPos_);
  } else {
    engine_ = endKeys_;
  }
  if (!sourceInStep_ || workerEnd_ != position_) source_.Seek(position_, soFromBeginning);
}

void TAbDecryptAheadStream::Finish() {
  if (!ahead_) return;
  StopWorker();
  TakeOver();
}

int32_t TAbDecryptAheadStream::Read(void* Buffer, int32_t Count) {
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
      {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = ++taken_;
      }
      slotFree_.notify_one();
    }
  }
  if (!ahead_ && total < Count) {
    // One read of the source for the rest, as a plain decrypting stream
    // makes it.
    const int32_t got = source_.Read(out + total, Count - total);
    if (got > 0) {
      engine_.Decode(out + total, got);
      total += got;
    }
  }
  return total;
}

int32_t TAbDecryptAheadStream::Write(const void*, int32_t) {
  AbAssert(false, "TAbDecryptAheadStream.Write: the stream is read-only");
  return 0;
}

int64_t TAbDecryptAheadStream::Seek(int64_t Offset, int Origin) {
  if (ahead_) {
    if (Offset == 0 && Origin == soFromCurrent) return position_;
    Finish();
  }
  return source_.Seek(Offset, Origin);
}

int64_t TAbDecryptAheadStream::Size() {
  Finish();
  return source_.Size();
}
