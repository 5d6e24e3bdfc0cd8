// The traditional PKWARE ZIP cipher, decrypting side, as a key engine and as a
// read-only stream that decrypts whatever is read through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Stream.h"

// The three 32-bit keys of the cipher and their ready state.
class TAbZipDecryptEngine {
public:
  TAbZipDecryptEngine() = default;

  // Sets the keys from `Passphrase`, decrypts a copy of the 12-byte encryption
  // header and compares its last byte with the high byte of `CheckValue`.
  bool VerifyHeader(const uint8_t (&Header)[12], const std::string& Passphrase, int32_t CheckValue);
  // Decrypts `Count` bytes in place; needs a successful VerifyHeader first.
  void Decode(void* Buffer, int32_t Count);
  // Moves the keys past `Count` bytes that are already plain, as decrypting
  // them would have.
  void Advance(const void* Plain, int32_t Count);

private:
  void InitState(const std::string& Passphrase);

  bool ready_ = false;
  uint32_t keys_[3] = {0, 0, 0};
};

// Wraps a stream positioned at an entry's encryption header. After a
// successful CheckHeader every Read delivers plain bytes. The wrapped stream
// is not owned.
class TAbDfDecryptStream : public TStream {
public:
  TAbDfDecryptStream(TStream* aStream, int32_t aCheckValue, const std::string& aPassphrase);
  ~TAbDfDecryptStream() override;

  // Reads and verifies the 12-byte header; on failure moves the wrapped stream
  // back to it, so that another attempt reads the same bytes.
  bool CheckHeader();
  // The keys after the bytes read so far.
  const TAbZipDecryptEngine& Engine() const { return *engine_; }

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;  // read-only: always refused
  int64_t Seek(int64_t Offset, int Origin) override;          // passed on unchanged

private:
  TStream* stream_;
  int32_t checkValue_;
  std::string passphrase_;
  std::unique_ptr<TAbZipDecryptEngine> engine_;
  bool ready_ = false;
};
