// Methods 8 and 9: Deflate and Deflate64 through the inflate engine.
#include "archive/AbZipTyp.h"
#include "cipher/AbDfCryAhead.h"
#include "cipher/AbDfCryS.h"
#include "extract/AbUnzPrcAhead.h"
#include "extract/AbUnzPrcRoads.h"
#include "extract/AbUnzPrcWholeReads.h"
#include "inflate/AbDfBase.h"
#include "inflate/AbDfDec.h"
#include "support/AbBitBkt.h"
#include "support/AbExcept.h"
#include "support/AbReadAheadStream.h"

namespace {

// Inflates an encrypted entry whose data is decrypted ahead on a second
// thread. The header is checked here first, as Inflate checks it: a wrong
// password leaves the stream at the header and raises the same error.
uint32_t InflateDecryptedAhead(TStream& Source, TStream* OutStream, TAbDeflateHelper& Helper, int64_t DataSize) {
  TAbDfDecryptStream check(&Source, static_cast<int32_t>(Helper.PasswordCheck()), Helper.PasswordText());
  if (!check.CheckHeader()) throw EAbInflatePasswordError();
  TAbDecryptAheadStream plain(Source, DataSize, check.Engine());
  Helper.SetPasswordText("");  // the bytes come plain; the caller sets the password before each attempt
  const uint32_t result = Inflate(&plain, OutStream, &Helper);
  // Inflate has put the stream after the last byte it used, which ended the
  // read-ahead; this only reports a failure of that.
  plain.Finish();
  return result;
}

// Inflates a plain entry whose data is read ahead on a second thread.
uint32_t InflateReadAhead(TStream& Source, TStream* OutStream, TAbDeflateHelper& Helper, int64_t DataSize) {
  TAbPlainReadAheadStream ahead(Source, DataSize, TAbPlainBytes(), kPlainAheadSlotSize, kPlainAheadSlotCount);
  const uint32_t result = Inflate(&ahead, OutStream, &Helper);
  ahead.Finish();  // as in InflateDecryptedAhead: only reports a failure to put the stream back
  return result;
}

}  // namespace

uint32_t InflateItem(TAbZipArchive& Archive, TAbZipItem& Item, TStream* OutStream, uint32_t CheckValue,
                     int64_t& Produced) {
  TAbDeflateHelper helper;
  uint32_t options = helper.OptionBits();
  // A test only needs the CRC-32: the engine counts instead of writing.
  if (dynamic_cast<TAbBitBucketStream*>(OutStream) != nullptr) options |= CountOnlyBit;
  if (Item.Method() == zmDeflate64) options |= Deflate64Bit;
  helper.SetOptionBits(options);
  helper.SourceSize = Item.GetPackedSize();
  // Output past the declared size is corrupted data (a decompression bomb):
  // the engine stops there instead of filling the disk.
  helper.OutputLimit = Item.GetUnpackedSize();
  bool abortNoted = false;
  helper.SetProgressHandler([&Archive, &abortNoted](int32_t progress) {
    try {
      Archive.InflateProgressStep(static_cast<uint8_t>(progress));
    } catch (const EAbAbortProgress&) {
      abortNoted = true;
      throw;
    }
  });

  // Spanned entries may cross volumes: the engine must not see the short read
  // at a volume's end as the end of the data.
  TAbWholeReadStream source(*Archive.Stream());
  uint32_t result = 0;
  if (!Item.GetEncrypted()) {
    if (ReadAheadFits(Archive, Item, kReadAheadThreshold))
      result = InflateReadAhead(source, OutStream, helper, Item.GetPackedSize());
    else
      result = Inflate(&source, OutStream, &helper);
  } else {
    int count = 0;
    bool abort = false;
    EnsurePassword(Archive, count, abort);
    if (abort) throw EAbUserAbort();
    helper.SetPasswordCheck(CheckValue);
    const bool ahead = DecryptAheadFits(Archive, Item);
    bool done = false;
    do {
      helper.SetPasswordText(Archive.Password());
      try {
        if (ahead)
          result = InflateDecryptedAhead(source, OutStream, helper, EncryptedDataSize(Item));
        else
          result = Inflate(&source, OutStream, &helper);
        done = true;
      } catch (const EAbInflatePasswordError&) {
        // The stream is back at the start of the encryption header.
        RequestPassword(Archive, abort);
        if (abort) throw EAbUserAbort();
        ++count;
      }
    } while (!done && count < Archive.PasswordRetries());
    if (!done) throw EAbZipInvalidPassword();
  }
  if (abortNoted) throw EAbUserAbort();
  Produced = helper.UncompressedCount;
  return result;
}
