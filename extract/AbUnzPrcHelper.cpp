#include "extract/AbUnzPrcHelper.h"

#include <algorithm>
#include <climits>

#include "archive/AbSpanSt.h"
#include "archive/AbZipTyp.h"
#include "extract/AbUnzPrcCorrupt.h"
#include "cipher/AbZipCry.h"
#include "platform/MessageBox.h"
#include "support/AbExcept.h"
#include "support/AbSWStm.h"
#include "support/AbUtils.h"

namespace {

// PercentOf over the helper's 64-bit counters (the engine's counts are 32-bit).
uint8_t PercentOf64(int64_t Part, int32_t Total) {
  const int64_t clamped = std::min<int64_t>(Part, INT32_MAX);
  return static_cast<uint8_t>(PercentOf(static_cast<int32_t>(clamped), Total));
}

}  // namespace

TAbUnzipHelper::TAbUnzipHelper(TStream*& InputStream, TStream* OutputStream,
                               TAbZDecoder* Decoder)
    : CompressedSize(static_cast<int32_t>(InputStream->Size())),
      InStream_(InputStream),
      OutStream_(OutputStream),
      Decoder_(Decoder),
      OutBuffer_(kOutBufferSize, 0),
      History_(kHistorySize, 0) {}

TAbUnzipHelper::~TAbUnzipHelper() = default;

void TAbUnzipHelper::DoProgress(uint8_t Progress, bool& Abort) {
  if (OnProgress && Progress != CurrentProgress_) {
    CurrentProgress_ = Progress;
    OnProgress(Progress, Abort);
  }
}

void TAbUnzipHelper::DoRequestNthDisk(uint8_t DiskNumber, bool& Abort) {
  if (OnRequestNthDisk) {
    OnRequestNthDisk(this, DiskNumber, Abort);
    return;
  }
  const TMessageBoxAnswer answer =
      AskMessageBox(Format(MessageForCode(AbDiskNumRequest).c_str(), DiskNumber),
                    MessageForCode(AbDiskRequest), TMessageBoxButtons::OkCancel);
  Abort = answer == TMessageBoxAnswer::Cancel;
}

uint32_t TAbUnzipHelper::Run() {
  BitBuffer_ = 0;
  BitCount_ = 0;
  InCount_ = 0;
  InPos_ = 0;
  OutSent_ = 0;
  OutFill_ = 0;
  OutCount_ = 0;
  OutLimit_ = static_cast<uint32_t>(UnCompressedSize);
  InputEnded_ = false;
  UpdateProgressThreshold();

  if (CompressionMethod >= 2 && CompressionMethod <= 6) {
    Window_ = std::make_unique<TabSlidingWindowStream>(*OutStream_);
    OutWriter_ = Window_.get();
  } else {
    OutWriter_ = OutStream_;
  }
  InputLeft_ = CompressedSize;

  try {
    if (Decoder_) {
      Decoder_->DecodeHeader();
      InputLeft_ -= 12;
    }
    switch (CompressionMethod) {
      case 1: Unshrink(); break;
      case 2: case 3: case 4: case 5: Unreduce(); break;
      case 6: Explode(); break;
      default: throw EAbZipInvalidMethod();
    }
  } catch (...) {
    // The pending output is still written; the first error is the one reported.
    try {
      FlushOutput();
    } catch (...) {
    }
    Window_.reset();  // writes what it holds; its own failure cannot hide the first one
    throw;
  }
  FlushOutput();
  if (Window_) {
    // Writes the window's last chunks to the output stream.
    static_cast<TabSlidingWindowStream*>(Window_.get())->FlushChunks();
    Window_.reset();
  }
  return ~Crc_;
}

void TAbUnzipHelper::UpdateProgressThreshold() {
  ProgressAt_ = INT64_MAX;
  if (!OnProgress || UnCompressedSize <= 0 || CurrentProgress_ >= 100) return;
  // Smallest output count whose percentage differs from the one last reported.
  int64_t low = OutSent_, high = UnCompressedSize;
  if (PercentOf64(low, UnCompressedSize) != CurrentProgress_) {
    ProgressAt_ = low;
    return;
  }
  while (high - low > 1) {
    const int64_t middle = low + (high - low) / 2;
    if (PercentOf64(middle, UnCompressedSize) != CurrentProgress_)
      high = middle;
    else
      low = middle;
  }
  ProgressAt_ = high;
}

void TAbUnzipHelper::FlushOutput() {
  if (OutFill_ > 0) {
    // A short write (a full disk) fails the entry instead of losing bytes.
    OutWriter_->WriteBuffer(OutBuffer_.data(), OutFill_);
    OutSent_ += OutFill_;
    Crc_ = Crc32Fold(Crc_, OutBuffer_.data(), static_cast<size_t>(OutFill_));
    OutFill_ = 0;
  }
  bool abort = false;
  const uint8_t percent = PercentOf64(OutSent_, UnCompressedSize);
  if (percent != CurrentProgress_) {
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
      if (OutCount_ >= ProgressAt_) FlushOutput();
      value = History_[Source & kHistoryMask];
    }
    EmitByte(value);
  }
}

void TAbUnzipHelper::SwitchToNextVolume() {
  ++CurrentDisk;
  if (dynamic_cast<TAbSpanStream*>(InStream_) == nullptr) throw EAbZipBadSpanStream();
  bool abort = false;
  ZipArchive->OpenVolume(CurrentDisk, abort);  // a refusal raises EAbUserAbort
  InStream_ = ZipArchive->Stream();
}

void TAbUnzipHelper::LoadInput() {
  if (InputLeft_ <= 0) {
    InputEnded_ = true;
    InPos_ = InCount_;
    return;
  }
  if (IsSpanned && InStream_->Position() == InStream_->Size()) SwitchToNextVolume();
  const int64_t toEnd = InStream_->Size() - InStream_->Position();
  const int64_t wanted = std::max<int64_t>(
      0, std::min<int64_t>({InputLeft_, static_cast<int64_t>(kInBufferSize), toEnd}));
  const int32_t got = wanted > 0 ? InStream_->Read(InBuffer_, static_cast<int32_t>(wanted)) : 0;
  if (got <= 0) throw EAbReadError();
  if (Decoder_) Decoder_->DecodeBuffer(InBuffer_, got);
  InputLeft_ -= got;
  InputEnded_ = false;
  InCount_ = got;
  InPos_ = 0;
}

int TAbUnzipHelper::NextByte() {
  if (InPos_ >= InCount_) {
    LoadInput();
    if (InputEnded_) return -1;
  }
  return InBuffer_[InPos_++];
}

uint32_t TAbUnzipHelper::GetBits(int Count) {
  while (BitCount_ < Count) {
    const int next = NextByte();
    // Past the end of the data the reader yields zero bits; every decoder
    // checks InputEnded before using what it read.
    if (next < 0) break;
    BitBuffer_ |= static_cast<uint64_t>(next) << BitCount_;
    BitCount_ += 8;
  }
  const uint32_t result = static_cast<uint32_t>(BitBuffer_ & ((uint64_t{1} << Count) - 1));
  if (BitCount_ >= Count) {
    BitBuffer_ >>= Count;
    BitCount_ -= Count;
  } else {
    BitBuffer_ = 0;
    BitCount_ = 0;
  }
  return result;
}
