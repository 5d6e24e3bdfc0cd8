#include "cipher/AbZipCry.h"

#include "cipher/AbPasswordAttempts.h"
#include "cipher/AbZipCryKeys.h"
#include "support/AbExcept.h"

TAbZDecoder::TAbZDecoder(const std::string& aPassword, TStream*& aStream, int32_t aCheckValue, bool aCheckByteOnly)
    : CheckValue(aCheckValue), CheckByteOnly(aCheckByteOnly), Password(aPassword), stream_(aStream) {}

void TAbZDecoder::InitKeys() { zipcrypto::InitKeys(keys_, Password); }

void TAbZDecoder::DoNeedPassword(std::string& NewPassword) {
  if (!OnNeedPassword) throw EAbZipInvalidPassword();
  OnNeedPassword(this, NewPassword);
}

bool TAbZDecoder::DecodeHeader() {
  const int64_t start = stream_->Position();
  const auto check = static_cast<uint32_t>(CheckValue);
  // Every failed attempt asks again, the last one included; with no handler
  // the first failure ends the dialogue.
  const bool ok = TryPasswords(
      {Retries, true},
      [&] {
        InitKeys();
        stream_->Seek(start, soFromBeginning);
        // A short header is not an error of its own: what the buffer holds is
        // decrypted and compared, and the check fails.
        stream_->Read(header_, sizeof header_);
        zipcrypto::DecryptBytes(keys_, header_, sizeof header_);
        if (header_[11] != static_cast<uint8_t>(check >> 24)) return false;
        return CheckByteOnly || header_[10] == static_cast<uint8_t>(check >> 16);
      },
      [&] { DoNeedPassword(Password); });
  if (!ok) throw EAbZipInvalidPassword();
  return true;
}

void TAbZDecoder::DecodeBuffer(void* Buffer, int32_t Count) {
  zipcrypto::DecryptBytes(keys_, static_cast<uint8_t*>(Buffer), Count);
}
