// The traditional ZIP cipher as the legacy decoders use it: buffers are
// decrypted in place, and the encryption header check asks for another
// password up to a number of times.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Stream.h"

class TAbZDecoder;

// Asked after a failed header check; may change the password (an empty answer
// is tried as it is).
using TAbZDecoderNeedPasswordEvent = std::function<void(TAbZDecoder* Sender, std::string& NewPassword)>;

class TAbZDecoder {
public:
  // Keeps the stream object that `aStream` holds now (not owned).
  TAbZDecoder(const std::string& aPassword, TStream*& aStream, int32_t aCheckValue, bool aCheckByteOnly);
  virtual ~TAbZDecoder() = default;

  // Reads the 12-byte header at the stream's position and checks it, retrying
  // with new passwords; raises EAbZipInvalidPassword when the attempts are used
  // up. On success the stream stands right after the header.
  bool DecodeHeader();
  // Decrypts `Count` bytes in place, the keys advancing.
  void DecodeBuffer(void* Buffer, int32_t Count);

  int32_t CheckValue;
  bool CheckByteOnly;
  TAbZDecoderNeedPasswordEvent OnNeedPassword;
  std::string Password;
  uint8_t Retries = 3;

protected:
  // Calls OnNeedPassword, or raises EAbZipInvalidPassword when none is set.
  virtual void DoNeedPassword(std::string& NewPassword);

private:
  void InitKeys();

  uint32_t keys_[3] = {0, 0, 0};
  uint8_t header_[12] = {};
  TStream* stream_;
};
