// Methods 8 and 9: Deflate and Deflate64 through the inflate engine.
#include "archive/AbZipTyp.h"
#include "extract/AbUnzPrcAhead.h"
#include "extract/AbUnzPrcRoads.h"
#include "extract/AbUnzPrcWholeReads.h"
#include "inflate/AbDfBase.h"
#include "inflate/AbDfDec.h"
#include "support/AbExcept.h"
#include "support/AbReadAheadStream.h"

namespace {

// Inflates a plain entry whose data is read ahead on a second thread.
uint32_t InflateReadAhead(TStream& Source, TStream* OutStream, TAbDeflateHelper& Helper, int64_t DataSize) {
  TAbPlainReadAheadStream ahead(Source, DataSize, TAbPlainBytes(), kPlainAheadSlotSize, kPlainAheadSlotCount);
  const uint32_t result = Inflate(&ahead, OutStream, &Helper);
  // Inflate has put the stream after the last byte it used, which ended the
  // read-ahead; this only reports a failure of that.
  ahead.Finish();
  return result;
}

}  // namespace

uint32_t InflateItem(TAbZipArchive& Archive, TAbZipItem& Item, TStream* OutStream, uint32_t CheckValue, bool Testing,
                     int64_t& Produced) {
  TAbDeflateHelper helper;
  uint32_t options = helper.OptionBits();
  // A test only needs the CRC-32: the engine counts instead of writing.
  if (Testing) options |= CountOnlyBit;
  if (Item.Method() == zmDeflate64) options |= Deflate64Bit;
  helper.SetOptionBits(options);
  helper.SourceSize = Item.GetPackedSize();
  // Output past the declared size is corrupted data (a decompression bomb):
  // the engine stops there instead of filling the disk.
  helper.OutputLimit = Item.GetUnpackedSize();
  // An abort asked for there leaves Inflate as EAbUserAbort.
  helper.SetProgressHandler(
      [&Archive](int32_t progress) { Archive.InflateProgressStep(static_cast<uint8_t>(progress)); });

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
    helper.SetPasswordCheck(CheckValue);
    // Inflate builds the decrypting stream and reads it ahead where that pays.
    if (DecryptAheadFits(Archive, Item)) helper.DecryptAheadSize = EncryptedDataSize(Item);
    TryArchivePasswords(Archive, TAbPasswordRoad::Decoded, [&](const std::string& Password) {
      helper.SetPasswordText(Password);
      try {
        result = Inflate(&source, OutStream, &helper);
        return true;
      } catch (const EAbInflatePasswordError&) {
        return false;  // the stream is back at the start of the encryption header
      }
    });
  }
  Produced = helper.UncompressedCount;
  return result;
}
