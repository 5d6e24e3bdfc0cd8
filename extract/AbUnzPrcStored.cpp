// Method 0: the entry's bytes copied as they are (decrypted when encrypted).
#include <algorithm>
#include <memory>
#include <vector>

#include "archive/AbZipTyp.h"
#include "cipher/AbDfCryAhead.h"
#include "cipher/AbDfCryS.h"
#include "extract/AbUnzPrcAhead.h"
#include "extract/AbUnzPrcRoads.h"
#include "support/AbExcept.h"
#include "support/AbUtils.h"

namespace {

// Progress is reported per 1 KiB piece, as a copy through a 1 KiB buffer
// would; the data itself moves in large blocks.
constexpr int64_t kProgressPiece = 1024;

// Opens the decrypting source through the password dialogue. A failed
// header check leaves the archive stream at the header for the next attempt,
// which reads it through a new decrypting stream.
std::unique_ptr<TAbDfDecryptStream> OpenDecryptedSource(TAbZipArchive& Archive, TStream* Data, uint32_t CheckValue) {
  std::unique_ptr<TAbDfDecryptStream> source;
  TryArchivePasswords(Archive, TAbPasswordRoad::Stored, [&](const std::string& Password) {
    source = std::make_unique<TAbDfDecryptStream>(Data, static_cast<int32_t>(CheckValue), Password);
    return source->CheckHeader();
  });
  return source;
}

}  // namespace

uint32_t CopyStoredItem(TAbZipArchive& Archive, TAbZipItem& Item, const TAbEntryInput& Input, TStream* OutStream,
                        uint32_t CheckValue, bool Testing, int64_t& Produced) {
  const int64_t size = Item.GetUnpackedSize();
  uint32_t crc = 0xFFFFFFFF;
  int64_t copied = 0;
  int percent = 0, lastPercent = 0;
  bool abort = false;
  const bool reports = Input.ReportsProgress && Archive.OnStepProgress;

  try {
    std::unique_ptr<TAbDfDecryptStream> decrypted;
    // Declared after the stream whose keys it continues; its end (here or
    // on any way out of this block) joins its thread and puts the archive
    // stream after the last byte copied.
    std::unique_ptr<TAbDecryptAheadStream> ahead;
    TStream* source = Input.Data;
    if (Item.GetEncrypted()) {
      decrypted = OpenDecryptedSource(Archive, Input.Data, CheckValue);
      source = decrypted.get();
      if (DecryptAheadFits(Archive, Item)) {
        ahead = std::make_unique<TAbDecryptAheadStream>(*Input.Data, EncryptedDataSize(Item), decrypted->Engine());
        source = ahead.get();
      }
    }
    std::vector<uint8_t> buffer(static_cast<size_t>(std::clamp<int64_t>(size, 1, Input.StoredBlock)));
    while (!abort && copied < size) {
      const auto wanted = static_cast<int32_t>(std::min<int64_t>(Input.StoredBlock, size - copied));
      const int32_t got = source->Read(buffer.data(), wanted);
      if (got <= 0) break;
      // Walk the block in progress pieces; the piece during whose report an
      // abort was asked for is still written, the rest of the block is not.
      int64_t used = 0;
      while (used < got && !abort) {
        const int64_t piece = std::min<int64_t>(kProgressPiece, got - used);
        used += piece;
        copied += piece;
        if (reports) {
          percent = RoundedPercentOf64(copied, size);
          if (percent != lastPercent) Archive.OnStepProgress(static_cast<uint8_t>(percent), abort);
          lastPercent = percent;
        }
      }
      crc = Crc32Fold(crc, buffer.data(), static_cast<size_t>(used));
      // A bit bucket refuses writes larger than its ring: it gets the pieces.
      const int64_t writeSize = Testing ? kProgressPiece : used;
      for (int64_t written = 0; written < used; written += writeSize)
        OutStream->WriteBuffer(buffer.data() + written, static_cast<int32_t>(std::min(writeSize, used - written)));
    }
    if (ahead) ahead->Finish();  // reports a failure to put the stream back
  } catch (const EAbUserAbort&) {
    abort = true;  // a refused password request ends the copy like an abort
  }

  if (percent < 100 && reports) {
    // The archive's handler starts each report with "no abort"; an abort
    // already decided must survive the closing report.
    bool abortAtEnd = abort;
    Archive.OnStepProgress(100, abortAtEnd);
    abort = abort || abortAtEnd;
  }
  if (abort) throw EAbUserAbort();
  Produced = copied;
  return ~crc;
}
