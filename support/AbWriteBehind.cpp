/*
 * Moves file output to a second thread through a small pool of reused chunks. Append fills
 * gathering_ without holding the lock, HandOver queues it in full_, and WriterLoop writes it and
 * puts it, emptied, into free_, where TakeFreeChunk finds it again. mutex_ guards both queues and
 * the flags the threads share. Producer and writer wait on the same condition variable, so each
 * change wakes all waiters.
 */
#include "support/AbWriteBehind.h"

#include <algorithm>
#include <cstring>

TAbWriteBehind::TAbWriteBehind(TStream& file) : file_(file) {
  writer_ = std::thread([this] { WriterLoop(); });
}

TAbWriteBehind::~TAbWriteBehind() { Finish(); }

bool TAbWriteBehind::Append(const void* buffer, int32_t count) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_ || finishing_) return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    // HandOver leaves gathering_ null, so a chunk is fetched only when bytes remain; appending
    // exactly 262144 bytes ends with none held.
    if (!gathering_) gathering_ = TakeFreeChunk();
    const auto room = static_cast<int32_t>(kChunkSize - gathering_->size());
    const int32_t part = std::min(room, count);
    gathering_->insert(gathering_->end(), bytes, bytes + part);
    bytes += part;
    count -= part;
    if (static_cast<int32_t>(gathering_->size()) == kChunkSize) HandOver();
  }
  return true;
}

int64_t TAbWriteBehind::Finish() {
  if (!finished_) {
    if (gathering_ && !gathering_->empty()) HandOver();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finishing_ = true;
    }
    changed_.notify_all();
    writer_.join();
    finished_ = true;
  }
  // No lock is needed to read the count: the writer thread has been joined.
  return written_;
}

void TAbWriteBehind::HandOver() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    full_.push_back(std::move(gathering_));
  }
  changed_.notify_all();
}

std::unique_ptr<TAbWriteBehind::Chunk> TAbWriteBehind::TakeFreeChunk() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (free_.empty() && chunksMade_ < kChunks) {
    ++chunksMade_;
    // The chunk is already counted, so the allocation can run without holding up the writer.
    lock.unlock();
    auto chunk = std::make_unique<Chunk>();
    chunk->reserve(kChunkSize);
    return chunk;
  }
  changed_.wait(lock, [this] { return !free_.empty(); });
  std::unique_ptr<Chunk> chunk = std::move(free_.back());
  free_.pop_back();
  return chunk;
}

void TAbWriteBehind::WriterLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !full_.empty() || finishing_; });
    if (full_.empty()) return;  // finishing, and everything is written
    std::unique_ptr<Chunk> chunk = std::move(full_.front());
    full_.pop_front();
    const bool skip = failed_;  // after a failure the rest is dropped: the file stays as far as it got
    lock.unlock();
    const auto size = static_cast<int32_t>(chunk->size());
    int32_t done = 0;
    if (!skip) {
      try {
        done = file_.Write(chunk->data(), size);
      } catch (...) {
        done = 0;  // reported as a write that reached nothing
      }
    }
    chunk->clear();
    lock.lock();
    if (!skip) {
      // A short write still counts the bytes that arrived, then marks the failure.
      if (done > 0) written_ += done;
      if (done != size) failed_ = true;
    }
    free_.push_back(std::move(chunk));
    changed_.notify_all();
  }
}
