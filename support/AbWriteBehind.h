#pragma once
// Writes what is appended to a file on a second thread, so that the system's
// copying of large outputs into the file overlaps the work that produces them.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Stream.h"

// Appended bytes are gathered in chunks; a full chunk goes to the writer
// thread, which writes it to the file at the file's position. At most
// kChunks chunks exist, so a producer that runs ahead of the disk waits.
//
// Nobody else may use the file while a TAbWriteBehind is on it: Finish()
// hands the file back with everything written, or with the first chunk that
// could not be written whole as far as it got. After a failed write, Append
// accepts nothing more.
class TAbWriteBehind {
public:
  static constexpr int32_t kChunkSize = 256 * 1024;
  static constexpr int kChunks = 3;

  explicit TAbWriteBehind(TStream& file);
  // Finishes as Finish() does.
  ~TAbWriteBehind();
  TAbWriteBehind(const TAbWriteBehind&) = delete;
  TAbWriteBehind& operator=(const TAbWriteBehind&) = delete;

  // Takes all `count` bytes and returns true, or takes none and returns
  // false once a write has failed.
  bool Append(const void* buffer, int32_t count);

  // Writes what is still gathered, waits for the writer thread and ends it.
  // Returns how many of the appended bytes reached the file. Later calls
  // return the same count.
  int64_t Finish();

private:
  using Chunk = std::vector<uint8_t>;

  void WriterLoop();
  void HandOver();  // the gathering chunk goes to the writer
  std::unique_ptr<Chunk> TakeFreeChunk();

  TStream& file_;
  std::unique_ptr<Chunk> gathering_;  // the producer's own chunk

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::unique_ptr<Chunk>> full_;  // waiting for the writer, oldest first
  std::vector<std::unique_ptr<Chunk>> free_;
  int chunksMade_ = 0;
  bool finishing_ = false;
  bool failed_ = false;
  int64_t written_ = 0;

  bool finished_ = false;
  std::thread writer_;
};
