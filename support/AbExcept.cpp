/*
 * Builds archive error messages from the message table and reduces a caught error to plain values
 * for a report. Constructors whose failure has values use the table text as a printf format.
 * ItemFailureOf runs ClassifyError first, because KindOf judges by the class and code found there,
 * and then copies the message, so the result does not depend on the error object's lifetime.
 */
#include "support/AbExcept.h"

EAbBadStream::EAbBadStream() : EAbException(MessageForCode(AbBadStreamType), AbBadStreamType) {}

EAbBadStream::EAbBadStream(const std::exception& cause, std::exception_ptr inner)
    : EAbException(MessageForCode(AbBadStreamType) + "\r\n" + cause.what(), AbBadStreamType),
      InnerError(std::move(inner)) {}

EAbVMSInvalidOrigin::EAbVMSInvalidOrigin(int32_t origin)
    : EAbZipException(Format(MessageForCode(AbVMSInvalidOrigin).c_str(), origin), AbVMSInvalidOrigin) {}

EAbVMSErrorOpenSwap::EAbVMSErrorOpenSwap(const std::string& swapFileName)
    : EAbZipException(Format(MessageForCode(AbVMSErrorOpenSwap).c_str(), swapFileName.c_str()), AbVMSErrorOpenSwap) {}

EAbVMSSeekFail::EAbVMSSeekFail(const std::string& swapFileName)
    : EAbZipException(Format(MessageForCode(AbVMSSeekFail).c_str(), swapFileName.c_str()), AbVMSSeekFail) {}

// The table row must take the count first and the file name second; a format looked up at run time
// gets no compiler check against these arguments.
EAbVMSReadFail::EAbVMSReadFail(int32_t count, const std::string& swapFileName)
    : EAbZipException(Format(MessageForCode(AbVMSReadFail).c_str(), static_cast<int>(count), swapFileName.c_str()),
                      AbVMSReadFail) {}

EAbVMSWriteFail::EAbVMSWriteFail(int32_t count, const std::string& swapFileName)
    : EAbZipException(Format(MessageForCode(AbVMSWriteFail).c_str(), static_cast<int>(count), swapFileName.c_str()),
                      AbVMSWriteFail) {}

EAbBBSReadTooManyBytes::EAbBBSReadTooManyBytes(int32_t count)
    : EAbZipException(Format(MessageForCode(AbBBSReadTooManyBytes).c_str(), static_cast<int>(count)),
                      AbBBSReadTooManyBytes) {}

EAbBBSWriteTooManyBytes::EAbBBSWriteTooManyBytes(int32_t count)
    : EAbZipException(Format(MessageForCode(AbBBSWriteTooManyBytes).c_str(), static_cast<int>(count)),
                      AbBBSWriteTooManyBytes) {}

void ClassifyError(const std::exception& error, TAbErrorClass& errorClass, int32_t& errorCode) {
  // Only the branches for errors with a number overwrite this, so a caller's old value cannot
  // survive in the others.
  errorCode = 0;
  if (auto* archiveError = dynamic_cast<const EAbException*>(&error)) {
    errorClass = ecQuillora;
    errorCode = archiveError->ErrorCode;
  } else if (auto* ioError = dynamic_cast<const EInOutError*>(&error)) {
    errorClass = ecInOutError;
    errorCode = ioError->ErrorCode;
  } else if (dynamic_cast<const EFilerError*>(&error)) {
    // Catches EReadError and EWriteError too, as both derive from EFilerError.
    errorClass = ecFilerError;
  } else if (dynamic_cast<const EFOpenError*>(&error)) {
    errorClass = ecFileOpenError;
  } else if (dynamic_cast<const EFCreateError*>(&error)) {
    errorClass = ecFileCreateError;
  } else {
    // EOSError also ends here, and its system number is not passed on: the code stays 0.
    errorClass = ecOther;
  }
}

namespace {

TAbFailureKind KindOf(const std::exception& error, TAbErrorClass errorClass, int32_t errorCode) {
  // The inflate errors derive directly from Exception, so ClassifyError gives them ecOther and 0;
  // only their type tells them apart.
  if (dynamic_cast<const EAbInflatePasswordError*>(&error) != nullptr) return TAbFailureKind::Password;
  // The class must match as well as the code: an EInOutError with system error number 4 has the
  // same number as AbInvalidPassword.
  if (errorClass == ecQuillora && errorCode == AbInvalidPassword) return TAbFailureKind::Password;
  if (dynamic_cast<const EAbInflateError*>(&error) != nullptr) return TAbFailureKind::CorruptData;
  return TAbFailureKind::Other;
}

}  // namespace

TAbItemFailure ItemFailureOf(const std::exception& error) {
  TAbItemFailure failure;
  ClassifyError(error, failure.ErrorClass, failure.ErrorCode);
  failure.Kind = KindOf(error, failure.ErrorClass, failure.ErrorCode);
  failure.Text = error.what();
  return failure;
}

TAbItemFailure UnknownItemFailure() { return {ecOther, 0, TAbFailureKind::Other, "Unknown error"}; }
