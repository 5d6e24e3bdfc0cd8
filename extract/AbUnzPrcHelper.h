// TAbUnzipHelper: decodes one entry stored with a legacy ZIP method
// (1 shrunk, 2..5 reduced, 6 imploded) and returns the CRC-32 of its output.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Stream.h"

class TAbZDecoder;

// Step progress of the entry (percent, may ask to stop).
using TAbUnzipProgressEvent = std::function<void(uint8_t Progress, bool& Abort)>;

class TAbUnzipHelper {
public:
  // InputStream stands at the entry's data; the data of a spanned set is read
  // through the archive's span stream, which goes on into the next volumes.
  TAbUnzipHelper(TStream* InputStream, TStream* OutputStream, TAbZDecoder* Decoder);
  virtual ~TAbUnzipHelper();
  TAbUnzipHelper(const TAbUnzipHelper&) = delete;
  TAbUnzipHelper& operator=(const TAbUnzipHelper&) = delete;

  // Decodes the whole entry; returns the finished CRC-32 of the output.
  uint32_t Run();
  // Bytes decoded by Run.
  int64_t BytesProduced() const { return outCount_; }

  virtual void DoProgress(uint8_t Progress, bool& Abort);

  // Entry values, filled in by the caller before Run.
  int64_t CompressedSize;        // data bytes, encryption header included
  int64_t UnCompressedSize = 0;  // expected output bytes
  uint8_t CompressionMethod = 8;
  uint8_t Dictionary = 0;   // implode dictionary: 0 none, 1 4 KiB, 2 8 KiB
  uint8_t SFTreeCount = 0;  // Shannon-Fano trees of an imploded entry
  TAbUnzipProgressEvent OnProgress;

protected:
  // Bit reader and byte sink shared by the three decoders.
  uint32_t GetBits(int Count);
  void EmitByte(uint8_t Value) {
    // A byte past the declared size is refused before it exists: decoding
    // never writes more than the entry says it holds.
    if (outCount_ >= outLimit_) RefuseOutputPastSize();
    outBuffer_[outFill_++] = Value;
    history_[outCount_ & kHistoryMask] = Value;
    ++outCount_;
    if (outFill_ == kOutBufferSize || outCount_ == UnCompressedSize) FlushOutput();
  }
  // Emits Count bytes that repeat the output from Source on (Source may lie
  // before the start of the output: those bytes are zeros).
  void CopyFromOutput(int64_t Source, int64_t Count);
  void FlushOutput();
  void LoadInput();
  bool InputEnded() const { return inputEnded_; }
  int64_t OutputCount() const { return outCount_; }

  void Unshrink();
  void Unreduce();
  void Explode();

private:
  static constexpr int kOutBufferSize = 32768;
  static constexpr int kInBufferSize = 4096;
  // Back-references reach at most 8 KiB; the ring is a power of two.
  static constexpr int64_t kHistorySize = 65536;
  static constexpr int64_t kHistoryMask = kHistorySize - 1;

  int NextByte();
  [[noreturn]] void RefuseOutputPastSize();
  void UpdateProgressThreshold();

  TStream* inStream_;
  TStream* outStream_;
  TStream* outWriter_ = nullptr;
  std::unique_ptr<TStream> window_;  // sliding window over outStream_ (methods 2..6)
  TAbZDecoder* decoder_;

  uint32_t crc_ = 0xFFFFFFFF;
  uint8_t currentProgress_ = 0;
  // Output count at which the reported percentage next changes; copies only
  // make their pending output visible from there on.
  int64_t progressAt_ = INT64_MAX;

  std::vector<uint8_t> outBuffer_;
  std::vector<uint8_t> history_;
  int32_t outFill_ = 0;
  int64_t outSent_ = 0;
  int64_t outCount_ = 0;
  int64_t outLimit_ = 0;  // the declared size

  uint8_t inBuffer_[kInBufferSize];
  int32_t inCount_ = 0;
  int32_t inPos_ = 0;  // 0-based index of the next byte
  int64_t inputLeft_ = 0;
  bool inputEnded_ = false;

  uint64_t bitBuffer_ = 0;
  int bitCount_ = 0;
};
