/*
 * Keeps the settings of an inflate call and buffers the text of its log. Changing a tuning value
 * or the option bits through a setter turns the level letter to '?', so the letter stands only
 * while those settings are untouched. The logger gathers bytes in one block that Write fills and
 * FlushPending empties into the file; what is still pending goes out on destruction.
 */
#include "inflate/AbDfBase.h"

#include <algorithm>
#include <cstring>

#include "platform/SysUtils.h"

// Inflate runs on a copy made here, so a setting left out of this list would silently fall back to
// its default there.
void TAbDeflateHelper::Assign(const TAbDeflateHelper& Source) {
  sufficientMatchLength_ = Source.sufficientMatchLength_;
  hashChainLimit_ = Source.hashChainLimit_;
  passwordCheck_ = Source.passwordCheck_;
  LogFileName = Source.LogFileName;
  lazyMatchLimit_ = Source.lazyMatchLimit_;
  progressHandler_ = Source.progressHandler_;
  optionBits_ = Source.optionBits_;
  PartialLimit = Source.PartialLimit;
  passwordText_ = Source.passwordText_;
  SourceSize = Source.SourceSize;
  HistorySize = Source.HistorySize;
  OutputLimit = Source.OutputLimit;
  ReadAheadLimit = Source.ReadAheadLimit;
  levelLetter_ = Source.levelLetter_;
}

void TAbDeflateHelper::SetTuning(int32_t& field, int32_t value) {
  if (value == field) return;
  // -1 passes unchanged; 0, 3 or -5 is stored as 4.
  if (value < 4 && value != -1) value = 4;
  field = value;
  levelLetter_ = '?';
}

void TAbDeflateHelper::SetSufficientMatchLength(int32_t Value) { SetTuning(sufficientMatchLength_, Value); }
void TAbDeflateHelper::SetHashChainLimit(int32_t Value) { SetTuning(hashChainLimit_, Value); }
void TAbDeflateHelper::SetLazyMatchLimit(int32_t Value) { SetTuning(lazyMatchLimit_, Value); }

void TAbDeflateHelper::SetOptionBits(uint32_t Value) {
  if (Value == optionBits_) return;
  optionBits_ = Value;
  levelLetter_ = '?';
}

TAbLogger::TAbLogger(const std::string& aLogName) {
  AbAssert(!aLogName.empty(), "TAbLogger.Create: a filename must be provided for the logger");
  logStream_ = std::make_unique<TFileStream>(aLogName, fmCreate);
  pendingBytes_ = std::make_unique<uint8_t[]>(BufferSize);
}

TAbLogger::~TAbLogger() {
  // An exception leaving a destructor would end the program. The flush must happen here, while the
  // file stream member still exists.
  try {
    FlushPending();
  } catch (...) {
    // Write errors of the log are not reported.
  }
}

int32_t TAbLogger::Read(void*, int32_t) {
  AbAssert(false, "TAbLogger.Read: loggers are write-only, no reading allowed");
  return 0;
}

int32_t TAbLogger::Write(const void* Buffer, int32_t Count) {
  if (Count <= 0) return 0;
  if (pendingEnd_ == BufferSize && !FlushPending()) return 0;
  const auto* bytes = static_cast<const uint8_t*>(Buffer);
  int32_t copied = 0;
  // With 4000 bytes pending, a write of 5000 takes 96, flushes, takes 4096, flushes, and leaves
  // 808 pending. A block filled exactly by the last bytes stays pending until a later call. After
  // a failed flush the count returned may be short.
  for (;;) {
    const int32_t n = std::min(Count - copied, BufferSize - pendingEnd_);
    std::memcpy(pendingBytes_.get() + pendingEnd_, bytes + copied, static_cast<size_t>(n));
    pendingEnd_ += n;
    copied += n;
    if (copied == Count || !FlushPending()) return copied;
  }
}

int64_t TAbLogger::Seek(int64_t Offset, int Origin) {
  const bool allowed = Offset == 0 && (Origin == soFromCurrent || Origin == soFromEnd);
  AbAssert(allowed, "TAbLogger.Seek: loggers are write-only, no seeking allowed");
  // The logical end: bytes already in the file plus those still pending.
  return logStream_->Position() + pendingEnd_;
}

bool TAbLogger::FlushPending() {
  if (pendingEnd_ == 0) return true;
  const int32_t written = logStream_->Write(pendingBytes_.get(), pendingEnd_);
  if (written == pendingEnd_) {
    pendingEnd_ = 0;
    return true;
  }
  // After a short write the unwritten tail moves to the front, so a later flush neither repeats
  // nor loses bytes: 1000 of 4096 written leaves 3096 pending.
  if (written > 0) {
    std::memmove(pendingBytes_.get(), pendingBytes_.get() + written, static_cast<size_t>(pendingEnd_ - written));
    pendingEnd_ -= written;
  }
  return false;
}

void TAbLogger::WriteLogLine(const std::string& S) {
  if (!S.empty()) Write(S.data(), static_cast<int32_t>(S.size()));
  static const char kLineEnding[] = "\r\n";  // the logger's only line ending
  Write(kLineEnding, 2);
}
