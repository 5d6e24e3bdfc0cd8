// Method 99: AES-encrypted entries. The password is checked against the
// entry's verifier (with the same questions and retries as the traditional
// cipher), the data is decrypted as it is decoded by its inner method, and the
// authentication code is checked before the entry counts as decoded.
#include <memory>

#include "archive/AbZipTyp.h"
#include "cipher/AbAesCry.h"
#include "extract/AbUnzPrcAhead.h"
#include "extract/AbUnzPrcCorrupt.h"
#include "extract/AbUnzPrcRoads.h"
#include "extract/AbUnzPrcWholeReads.h"
#include "inflate/AbDfBase.h"
#include "inflate/AbDfDec.h"
#include "support/AbExcept.h"
#include "support/AbReadAheadStream.h"
#include "support/AbUtils.h"

namespace {

// The bit bucket of a test takes writes of its ring's size at most.
constexpr int32_t kWritePiece = 1024;
constexpr int32_t kCopyBlock = 256 * 1024;
constexpr int32_t kAesAheadSlotSize = 64 * 1024;
constexpr int kAesAheadSlotCount = 4;

uint32_t CopyStored(TAbZipArchive& Archive, TStream& Source, TStream* OutStream, bool Testing, int64_t Declared,
                    int64_t& Produced) {
  std::vector<uint8_t> buffer(kCopyBlock);
  uint32_t crc = 0xFFFFFFFF;
  int64_t copied = 0;
  bool abort = false;
  for (;;) {
    const int32_t got = Source.Read(buffer.data(), kCopyBlock);
    if (got <= 0) break;
    if (copied + got > Declared) throw EAbZipCorruptData("output longer than the declared uncompressed size");
    crc = Crc32Fold(crc, buffer.data(), static_cast<size_t>(got));
    const int32_t piece = Testing ? kWritePiece : got;
    for (int32_t written = 0; written < got; written += piece)
      OutStream->WriteBuffer(buffer.data() + written, std::min(piece, got - written));
    copied += got;
    if (Archive.OnStepProgress) {
      Archive.OnStepProgress(static_cast<uint8_t>(PercentOf64(copied, Declared)), abort);
      if (abort) throw EAbUserAbort();
    }
  }
  Produced = copied;
  return ~crc;
}

// Source holds SourceSize bytes (asked of a read-ahead stream, the size would
// end its read-ahead).
uint32_t InflateDecrypted(TAbZipArchive& Archive, TStream& Source, int64_t SourceSize, TStream* OutStream, bool Testing,
                          bool Deflate64, int64_t Declared, int64_t& Produced) {
  TAbDeflateHelper helper;
  uint32_t options = helper.OptionBits();
  if (Testing) options |= CountOnlyBit;
  if (Deflate64) options |= Deflate64Bit;
  helper.SetOptionBits(options);
  helper.SourceSize = SourceSize;
  helper.OutputLimit = Declared;
  // An abort asked for there leaves Inflate as EAbUserAbort.
  helper.SetProgressHandler(
      [&Archive](int32_t progress) { Archive.InflateProgressStep(static_cast<uint8_t>(progress)); });
  const uint32_t crc = Inflate(&Source, OutStream, &helper);
  Produced = helper.UncompressedCount;
  return crc;
}

}  // namespace

bool AesItemInfo(TAbZipItem& Item, TAbAesEntryInfo& Info) {
  return ParseAesExtra(Item.Header().ExtraSubField(Ab_AesExtraId), Info);
}

uint32_t DecryptAesItem(TAbZipArchive& Archive, TAbZipItem& Item, TStream* OutStream, bool Testing, int64_t& Produced) {
  TAbAesEntryInfo info;
  // Without its 0x9901 field the entry is no AES entry this engine knows.
  if (!AesItemInfo(Item, info)) throw EAbZipUnsupportedMethod(Ab_AesMethod);
  if (info.InnerMethod != zmStored && info.InnerMethod != zmDeflated && info.InnerMethod != zmDeflate64)
    throw EAbZipUnsupportedMethod(info.InnerMethod);
  const int headerSize = info.SaltSize() + TAbAesDecryptor::kVerifierSize;
  const int64_t dataSize = Item.GetPackedSize() - headerSize - TAbAesDecryptor::kCodeSize;
  if (dataSize < 0) throw EAbZipCorruptData("the AES entry is shorter than its salt, verifier and code");

  // Spanned entries may cross volumes: every read is a whole one.
  TAbWholeReadStream source(*Archive.Stream());
  const int64_t start = source.Position();
  TAbAesDecryptor decryptor;
  // The same dialogue as the traditional cipher's decoding roads.
  TryArchivePasswords(Archive, TAbPasswordRoad::Decoded, [&](const std::string& Password) {
    uint8_t header[16 + TAbAesDecryptor::kVerifierSize];
    source.Seek(start, soFromBeginning);
    if (source.Read(header, headerSize) != headerSize)
      throw EAbZipCorruptData("the AES entry ends inside its salt and verifier");
    return decryptor.Start(Password, info.Strength, header, header + info.SaltSize());
  });

  TAbAesDecryptStream plain(source, dataSize, decryptor);
  // Decryption and the authentication code run ahead on a second thread
  // where that pays; the decoder reads what they delivered. Declared after
  // the stream it reads: its end joins its thread.
  std::unique_ptr<TAbPlainReadAheadStream> ahead;
  TStream* decoded = &plain;
  if (ReadAheadAllowed(Archive) && ReadAheadPays(dataSize, kDecryptAheadThreshold)) {
    // The decoder is the slower side: the worker fills the ring and sleeps
    // until half of it is free, and the half left must outlast the worker's
    // wake-up. A 256 KiB ring does that where 128 KiB stalled the decoder
    // hundreds of times per 100 MB; larger ones gain a little more for much
    // more memory.
    ahead = std::make_unique<TAbPlainReadAheadStream>(plain, dataSize, TAbPlainBytes(), kAesAheadSlotSize,
                                                      kAesAheadSlotCount);
    decoded = ahead.get();
  }
  const int64_t declared = Item.GetUnpackedSize();
  const uint32_t crc = info.InnerMethod == zmStored
                           ? CopyStored(Archive, *decoded, OutStream, Testing, declared, Produced)
                           : InflateDecrypted(Archive, *decoded, dataSize, OutStream, Testing,
                                              info.InnerMethod == zmDeflate64, declared, Produced);
  // What the worker decrypted past the decoder's last byte is counted in the
  // code already; the rest is read here.
  if (ahead) ahead->Finish();
  if (!plain.Authenticate())
    throw EAbZipCorruptData("the authentication code of the AES entry disagrees: damaged or altered data");
  return crc;
}
