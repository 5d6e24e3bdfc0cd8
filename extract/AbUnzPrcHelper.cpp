#include "extract/AbUnzPrcHelper.h"

#include <algorithm>
#include <climits>

#include "extract/AbUnzPrcCorrupt.h"
#include "cipher/AbZipCry.h"
#include "support/AbExcept.h"
#include "support/AbSWStm.h"
#include "support/AbUtils.h"

namespace {

uint8_t PercentOfOutput(int64_t Part, int64_t Total) { return static_cast<uint8_t>(PercentOf64(Part, Total)); }

}  // namespace

TAbUnzipHelper::TAbUnzipHelper(TStream* InputStream, TStream* OutputStream, TAbZDecoder* Decoder)
    : CompressedSize(InputStream->Size()),
      inStream_(InputStream),
      outStream_(OutputStream),
      decoder_(Decoder),
      outBuffer_(kOutBufferSize, 0),
      history_(kHistorySize, 0) {}

TAbUnzipHelper::~TAbUnzipHelper() = default;

void TAbUnzipHelper::DoProgress(uint8_t Progress, bool& Abort) {
  if (OnProgress && Progress != currentProgress_) {
    currentProgress_ = Progress;
    OnProgress(Progress, Abort);
  }
}

uint32_t TAbUnzipHelper::Run() {
  bitBuffer_ = 0;
  bitCount_ = 0;
  inCount_ = 0;
  inPos_ = 0;
  outSent_ = 0;
  outFill_ = 0;
  outCount_ = 0;
  outLimit_ = UnCompressedSize;
  inputEnded_ = false;
  UpdateProgressThreshold();

  if (CompressionMethod >= 2 && CompressionMethod <= 6) {
    window_ = std::make_unique<TabSlidingWindowStream>(*outStream_);
    outWriter_ = window_.get();
  } else {
    outWriter_ = outStream_;
  }
  inputLeft_ = CompressedSize;

  try {
    if (decoder_) {
      decoder_->DecodeHeader();
      inputLeft_ -= 12;
    }
    switch (CompressionMethod) {
      case 1: Unshrink(); break;
      case 2:
      case 3:
      case 4:
      case 5: Unreduce(); break;
      case 6: Explode(); break;
      default: throw EAbZipUnsupportedMethod(CompressionMethod);
    }
  } catch (...) {
    // The pending output is still written; the first error is the one reported.
    try {
      FlushOutput();
    } catch (...) {}
    window_.reset();  // writes what it holds; its own failure cannot hide the first one
    throw;
  }
  FlushOutput();
  if (window_) {
    // Writes the window's last chunks to the output stream.
    static_cast<TabSlidingWindowStream*>(window_.get())->FlushChunks();
    window_.reset();
  }
  return ~crc_;
}

void TAbUnzipHelper::UpdateProgressThreshold() {
  progressAt_ = INT64_MAX;
  if (!OnProgress || UnCompressedSize <= 0 || currentProgress_ >= 100) return;
  // Smallest output count whose percentage differs from the one last reported.
  int64_t low = outSent_, high = UnCompressedSize;
  if (PercentOfOutput(low, UnCompressedSize) != currentProgress_) {
    progressAt_ = low;
    return;
  }
  while (high - low > 1) {
    const int64_t middle = low + (high - low) / 2;
    if (PercentOfOutput(middle, UnCompressedSize) != currentProgress_)
      high = middle;
    else
      low = middle;
  }
  progressAt_ = high;
}

void TAbUnzipHelper::FlushOutput() {
  if (outFill_ > 0) {
    // A short write (a full disk) fails the entry instead of losing bytes.
    outWriter_->WriteBuffer(outBuffer_.data(), outFill_);
    outSent_ += outFill_;
    crc_ = Crc32Fold(crc_, outBuffer_.data(), static_cast<size_t>(outFill_));
    outFill_ = 0;
  }
  bool abort = false;
  const uint8_t percent = PercentOfOutput(outSent_, UnCompressedSize);
  if (percent != currentProgress_) {
    DoProgress(percent, abort);
    UpdateProgressThreshold();
  }
  if (abort) throw EAbUserAbort();
}

void TAbUnzipHelper::RefuseOutputPastSize() {
  throw EAbZipCorruptData("output longer than the declared uncompressed size");
}

void TAbUnzipHelper::CopyFromOutput(int64_t Source, int64_t Count) {
  for (int64_t i = 0; i < Count; ++i, ++Source) {
    uint8_t value = 0;
    if (Source >= 0) {
      // Reading back earlier output makes the pending output visible first,
      // which only matters when a new percentage is due.
      if (outCount_ >= progressAt_) FlushOutput();
      value = history_[Source & kHistoryMask];
    }
    EmitByte(value);
  }
}

void TAbUnzipHelper::LoadInput() {
  if (inputLeft_ <= 0) {
    inputEnded_ = true;
    inPos_ = inCount_;
    return;
  }
  // A span stream returns what is left in its volume and, at the volume's
  // end, goes on in the next one: no read here needs to know about volumes.
  // The count is at most the buffer's length.
  const int32_t got = inStream_->Read(inBuffer_, static_cast<int32_t>(std::min<int64_t>(inputLeft_, kInBufferSize)));
  if (got <= 0) throw EAbReadError();
  if (decoder_) decoder_->DecodeBuffer(inBuffer_, got);
  inputLeft_ -= got;
  inputEnded_ = false;
  inCount_ = got;
  inPos_ = 0;
}

int TAbUnzipHelper::NextByte() {
  if (inPos_ >= inCount_) {
    LoadInput();
    if (inputEnded_) return -1;
  }
  return inBuffer_[inPos_++];
}

uint32_t TAbUnzipHelper::GetBits(int Count) {
  while (bitCount_ < Count) {
    const int next = NextByte();
    // Past the end of the data the reader yields zero bits; every decoder
    // checks InputEnded before using what it read.
    if (next < 0) break;
    bitBuffer_ |= static_cast<uint64_t>(next) << bitCount_;
    bitCount_ += 8;
  }
  const uint32_t result = static_cast<uint32_t>(bitBuffer_ & ((uint64_t{1} << Count) - 1));
  if (bitCount_ >= Count) {
    bitBuffer_ >>= Count;
    bitCount_ -= Count;
  } else {
    bitBuffer_ = 0;
    bitCount_ = 0;
  }
  return result;
}
