// Methods 8 and 9: Deflate and Deflate64 through the inflate engine.
#include "archive/AbZipTyp.h"
#include "extract/AbUnzPrcAhead.h"
#include "extract/AbUnzPrcRoads.h"
#include "extract/AbUnzPrcWholeReads.h"
#include "inflate/AbDfBase.h"
#include "inflate/AbDfDec.h"
#include "support/AbExcept.h"

uint32_t InflateItem(TAbZipArchive& Archive, TAbZipItem& Item, const TAbEntryInput& Input, TStream* OutStream,
                     uint32_t CheckValue, bool Testing, int64_t& Produced) {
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
  if (Input.ReportsProgress)
    helper.SetProgressHandler(
        [&Archive](int32_t progress) { Archive.InflateProgressStep(static_cast<uint8_t>(progress)); });

  // Spanned entries may cross volumes: the engine must not see the short read
  // at a volume's end as the end of the data.
  TAbWholeReadStream source(*Input.Data);
  // Inflate reads (and decrypts) the data ahead where that pays.
  if (ReadAheadAllowed(Archive)) helper.ReadAheadLimit = Item.GetPackedSize();
  uint32_t result = 0;
  if (!Item.GetEncrypted()) {
    result = Inflate(&source, OutStream, &helper);
  } else {
    helper.SetPasswordCheck(CheckValue);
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
