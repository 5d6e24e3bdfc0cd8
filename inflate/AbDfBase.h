// Options of an inflate call (TAbDeflateHelper), the small log writer an
// inflate opens when a log file is named (TAbLogger), and the inflate errors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Stream.h"
#include "support/AbExcept.h"  // EAbInflateError, EAbInternalInflateError, EAbPartSizedInflate, ...

// Option bits of TAbDeflateHelper::OptionBits.
constexpr uint32_t StoredBit = 0x01;           // compressor: stored blocks allowed
constexpr uint32_t FixedBit = 0x02;            // compressor: fixed-code blocks allowed
constexpr uint32_t DynamicBit = 0x04;          // compressor: dynamic blocks allowed
constexpr uint32_t LazyMatchBit = 0x08;        // compressor: lazy matching
constexpr uint32_t Deflate64Bit = 0x10;        // the stream is Deflate64
constexpr uint32_t Adler32Bit = 0x20;          // checksum is Adler-32 instead of CRC-32
constexpr uint32_t CountOnlyBit = 0x40000000;  // count the output instead of writing it

// Receives progress percentages.
using TAbProgressStep = std::function<void(int32_t aPercentDone)>;

class TAbDeflateHelper {
public:
  TAbDeflateHelper() = default;

  // Copies every setting of `Source`, but not the two result counts.
  void Assign(const TAbDeflateHelper& Source);

  int32_t SufficientMatchLength() const { return sufficientMatchLength_; }
  void SetSufficientMatchLength(int32_t Value);
  int32_t HashChainLimit() const { return hashChainLimit_; }
  void SetHashChainLimit(int32_t Value);
  int32_t LazyMatchLimit() const { return lazyMatchLimit_; }
  void SetLazyMatchLimit(int32_t Value);
  uint32_t OptionBits() const { return optionBits_; }
  void SetOptionBits(uint32_t Value);
  uint32_t PasswordCheck() const { return passwordCheck_; }
  void SetPasswordCheck(uint32_t Value) { passwordCheck_ = Value; }
  const TAbProgressStep& ProgressHandler() const { return progressHandler_; }
  void SetProgressHandler(TAbProgressStep Value) { progressHandler_ = std::move(Value); }
  const std::string& PasswordText() const { return passwordText_; }
  void SetPasswordText(const std::string& Value) { passwordText_ = Value; }
  char LevelLetter() const { return levelLetter_; }

  // Plain fields.
  std::string LogFileName;
  int32_t PartialLimit = 0;       // 0: the whole stream; otherwise stop after about this many bytes
  int64_t CompressedCount = 0;    // result: source bytes used by the last call
  int64_t UncompressedCount = 0;  // result: bytes produced by the last call
  int64_t SourceSize = 0;         // base of the progress percentage; -1: the source's size
  int32_t HistorySize = 32768;    // compressor only
  // The most output the stream may produce; one byte more is corrupted data
  // (a decompression bomb). Negative: no limit.
  int64_t OutputLimit = -1;
  // The source's bytes (an encryption header included) that belong to the
  // stream and may be read ahead on a second thread while they are decoded;
  // Inflate does so when there are enough of them for that to pay (see
  // AbDfSource.h), and the source then belongs to that thread until Inflate
  // returns. 0: all on the caller's thread.
  int64_t ReadAheadLimit = 0;

private:
  // Tuning values below 4 (other than -1) are raised to 4.
  void SetTuning(int32_t& field, int32_t value);

  int32_t sufficientMatchLength_ = 8;
  int32_t hashChainLimit_ = 32;
  uint32_t passwordCheck_ = 0xFFFFFFFF;
  int32_t lazyMatchLimit_ = 16;
  TAbProgressStep progressHandler_;
  uint32_t optionBits_ = 0x0F;
  std::string passwordText_;
  char levelLetter_ = 'n';
};

// A write-only stream over a log file that collects bytes in a 4 KiB block
// and passes them on when it is full.
class TAbLogger : public TStream {
public:
  // Creates (or empties) the file; raises EFCreateError when it cannot.
  explicit TAbLogger(const std::string& aLogName);
  ~TAbLogger() override;  // flushes what is pending

  int32_t Read(void* Buffer, int32_t Count) override;         // refused
  int32_t Write(const void* Buffer, int32_t Count) override;  // bytes taken
  int64_t Seek(int64_t Offset, int Origin) override;          // only "where am I"

  // Writes the pending bytes; true when all of them went to the file.
  bool FlushPending();
  // The text (when not empty) followed by CR LF.
  void WriteLogLine(const std::string& S);

  static constexpr int32_t BufferSize = 4096;

private:
  std::unique_ptr<uint8_t[]> pendingBytes_;
  int32_t pendingEnd_ = 0;
  std::unique_ptr<TFileStream> logStream_;
};
