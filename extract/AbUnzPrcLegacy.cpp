// Methods 1 to 7 and 10 and above: the legacy decoders, which also refuse
// the methods they do not know.
#include <memory>

#include "archive/AbZipTyp.h"
#include "extract/AbUnzPrcHelper.h"
#include "extract/AbUnzPrcRoads.h"
#include "cipher/AbZipCry.h"

namespace {

uint8_t TreeCountOf(TAbZipTreeCount Count) {
  switch (Count) {
    case tcTwo: return 2;
    case tcThree: return 3;
    default: return 0;
  }
}

}  // namespace

uint32_t UnzipLegacyItem(TAbZipArchive& Archive, TAbZipItem& Item, TStream* OutStream, uint32_t CheckValue,
                         int64_t& Produced) {
  TStream* input = Archive.Stream();
  std::unique_ptr<TAbZDecoder> decoder;
  if (Item.GetEncrypted()) {
    // No password is insisted on here: an empty one is tried as it is.
    decoder = std::make_unique<TAbZDecoder>(Archive.Password(), input, static_cast<int32_t>(CheckValue), true);
    if (Archive.OnNeedPassword) {
      decoder->OnNeedPassword = [&Archive](TAbZDecoder*, std::string& newPassword) {
        Archive.OnNeedPassword(&Archive, newPassword);
      };
    }
    decoder->Password = Archive.Password();
    decoder->Retries = Archive.PasswordRetries();
  }

  TAbUnzipHelper helper(input, OutStream, decoder.get());
  helper.Dictionary = static_cast<uint8_t>(Item.ImplodeDictionary());
  helper.CompressedSize = Item.GetPackedSize();
  helper.UnCompressedSize = Item.GetUnpackedSize();
  helper.CompressionMethod = static_cast<uint8_t>(Item.Method());
  helper.SFTreeCount = TreeCountOf(Item.ImplodeTreeCount());
  helper.OnProgress = Archive.OnStepProgress;
  const uint32_t crc = helper.Run();
  Produced = helper.BytesProduced();
  return crc;
}
