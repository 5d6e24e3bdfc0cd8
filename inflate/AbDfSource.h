// The stream that Inflate decodes from: the entry's data as given, decrypted
// when a password is set, and read (and decrypted) ahead on a second thread
// when the data is large enough for that to pay.
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "cipher/AbDfCryS.h"
#include "inflate/AbDfBase.h"
#include "platform/Stream.h"
#include "support/AbReadAheadStream.h"

// Below this many bytes of data a thread costs more than it saves: the
// cipher's work pays for it from 1 MiB, the system's reads alone from more.
constexpr int64_t kDecryptAheadThreshold = int64_t{1} << 20;
constexpr int64_t kReadAheadThreshold = int64_t{16} << 20;

// Whether Size bytes of data are worth a second thread: from Threshold on,
// and where a second core can take the work.
inline bool ReadAheadPays(int64_t Size, int64_t Threshold) {
  return Size >= Threshold && std::thread::hardware_concurrency() != 1;
}

class TAbInflateSource {
public:
  // Data stands at the stream's first byte (the encryption header of an
  // encrypted one). Raises EAbInflatePasswordError when the header refuses
  // Helper's password; Data then stands after the header.
  TAbInflateSource(TStream& Data, const TAbDeflateHelper& Helper);
  ~TAbInflateSource();
  TAbInflateSource(const TAbInflateSource&) = delete;
  TAbInflateSource& operator=(const TAbInflateSource&) = delete;

  TStream& Stream() { return *stream_; }
  // Ends the read-ahead, once the reader has put the stream after the last
  // byte it used (which already ended it); raises the failure of that.
  void Finish();

private:
  std::unique_ptr<TAbDfDecryptStream> decrypted_;
  // Continues the keys of decrypted_, or reads the plain data.
  std::unique_ptr<TAbAheadStream> ahead_;
  TStream* stream_;
};
