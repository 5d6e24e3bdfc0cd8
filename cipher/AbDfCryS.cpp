/*
 * Decrypts ZIP cipher data with keys that change with every plain byte, so bytes must pass in
 * order and exactly once. The stream's CheckHeader lets the engine set its keys from the
 * passphrase and verify the header; until that succeeds, Read and Decode assert. Each Read then
 * decrypts in the caller's buffer what the source delivered.
 */
#include "cipher/AbDfCryS.h"

#include <cstring>

#include "cipher/AbZipCryKeys.h"
#include "platform/SysUtils.h"

void TAbZipDecryptEngine::InitState(const std::string& Passphrase) { zipcrypto::InitKeys(keys_, Passphrase); }

bool TAbZipDecryptEngine::VerifyHeader(const uint8_t (&Header)[12], const std::string& Passphrase, int32_t CheckValue) {
  AbAssert(!Passphrase.empty(), "TAbZipDecryptEngine.VerifyHeader: need a passphrase");
  InitState(Passphrase);
  uint8_t copy[12];
  std::memcpy(copy, Header, sizeof copy);
  // This also moves the keys past the 12 header bytes, to where the entry's data begins.
  zipcrypto::DecryptBytes(keys_, copy, sizeof copy);
  // For a CheckValue of 0x8A123456 the last byte must be 0x8A. One byte is a weak check: about one
  // wrong passphrase in 256 passes.
  ready_ = copy[11] == static_cast<uint8_t>(static_cast<uint32_t>(CheckValue) >> 24);
  return ready_;
}

void TAbZipDecryptEngine::Decode(void* Buffer, int32_t Count) {
  AbAssert(ready_, "TAbZipDecryptEngine.Decode: must successfully call VerifyHeader first");
  zipcrypto::DecryptBytes(keys_, static_cast<uint8_t*>(Buffer), Count);
}

void TAbZipDecryptEngine::Advance(const void* Plain, int32_t Count) {
  AbAssert(ready_, "TAbZipDecryptEngine.Advance: must successfully call VerifyHeader first");
  const auto* plain = static_cast<const uint8_t*>(Plain);
  // The keys depend on plain bytes alone, so no decryption is needed to move them.
  for (int32_t i = 0; i < Count; ++i) zipcrypto::UpdateKeys(keys_, plain[i]);
}

TAbDfDecryptStream::TAbDfDecryptStream(TStream* aStream, int32_t aCheckValue, const std::string& aPassphrase)
    : stream_(aStream),
      checkValue_(aCheckValue),
      passphrase_(aPassphrase),
      engine_(std::make_unique<TAbZipDecryptEngine>()) {}

TAbDfDecryptStream::~TAbDfDecryptStream() = default;

bool TAbDfDecryptStream::CheckHeader() {
  uint8_t header[12];
  stream_->ReadBuffer(header, sizeof header);
  ready_ = engine_->VerifyHeader(header, passphrase_, checkValue_);
  if (!ready_) stream_->Seek(-static_cast<int64_t>(sizeof header), soFromCurrent);
  return ready_;
}

int32_t TAbDfDecryptStream::Read(void* Buffer, int32_t Count) {
  AbAssert(ready_, "TAbDfDecryptStream.Read: the stream header has not been verified");
  const int32_t got = stream_->Read(Buffer, Count);
  // Only the bytes delivered are decrypted, which keeps the keys in step after a short read.
  if (got > 0) engine_->Decode(Buffer, got);
  return got;
}

int32_t TAbDfDecryptStream::Write(const void*, int32_t) {
  AbAssert(false, "TAbDfDecryptStream.Write: the stream is read-only");
  return 0;
}

int64_t TAbDfDecryptStream::Seek(int64_t Offset, int Origin) { return stream_->Seek(Offset, Origin); }
