#include "inflate/AbDfSource.h"

#include "cipher/AbDfCryAhead.h"
#include "support/AbExcept.h"

namespace {

constexpr int kEncryptionHeaderSize = 12;
// Plain data is read ahead in larger slots than the cipher's: the worker's
// reads are quick, and fewer, larger slots wake the threads less often.
constexpr int32_t kPlainAheadSlotSize = 256 * 1024;
constexpr int kPlainAheadSlotCount = 4;

}  // namespace

TAbInflateSource::TAbInflateSource(TStream& Data, const TAbDeflateHelper& Helper) : stream_(&Data) {
  const int64_t limit = Helper.ReadAheadLimit;
  if (!Helper.PasswordText().empty()) {
    decrypted_ = std::make_unique<TAbDfDecryptStream>(&Data, static_cast<int32_t>(Helper.PasswordCheck()),
                                                      Helper.PasswordText());
    if (!decrypted_->CheckHeader()) throw EAbInflatePasswordError();
    stream_ = decrypted_.get();
    if (ReadAheadPays(limit, kDecryptAheadThreshold)) {
      ahead_ = std::make_unique<TAbDecryptAheadStream>(Data, limit - kEncryptionHeaderSize, decrypted_->Engine());
    }
  } else if (ReadAheadPays(limit, kReadAheadThreshold)) {
    ahead_ = std::make_unique<TAbPlainReadAheadStream>(Data, limit, TAbPlainBytes(), kPlainAheadSlotSize,
                                                       kPlainAheadSlotCount);
  }
  if (ahead_) stream_ = ahead_.get();
}

TAbInflateSource::~TAbInflateSource() = default;

void TAbInflateSource::Finish() {
  if (ahead_) ahead_->Finish();
}
