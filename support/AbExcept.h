#pragma once
// The archive engine's error classes. Each archive error carries a numeric code
// whose text comes from the message table; ClassifyError turns any error into a
// class and a code for the entry-failure report.
#include <cstdint>
#include <exception>
#include <string>

#include "platform/SysUtils.h"
#include "support/AbConst.h"

// Root of the archive errors. Raised directly with a message of its own, the
// code is 0.
class EAbException : public Exception {
public:
  explicit EAbException(std::string message, int32_t errorCode = 0)
      : Exception(std::move(message)), ErrorCode(errorCode) {}
  int32_t ErrorCode;
};

// Declares an error class whose message is the table text of a fixed code.
#define AB_CODED_ERROR(Name, Base, Code)         \
  class Name : public Base {                     \
  public:                                        \
    Name() : Base(MessageForCode(Code), Code) {} \
  };

// Groups without a code of their own; they only give related errors a common base.
class EAbZipException : public EAbException {
public:
  using EAbException::EAbException;
};
class EAbCabException : public EAbException {
public:
  using EAbException::EAbException;
};
class EAbGzipException : public EAbException {
public:
  using EAbException::EAbException;
};

// A stream that is not usable for the archive. The second form wraps the error
// that caused it and keeps it in InnerError.
class EAbBadStream : public EAbException {
public:
  EAbBadStream();
  // message = "Invalid Stream" CR LF the cause's message. `inner` defaults to the
  // exception being handled, so `catch (const std::exception& e) { throw
  // EAbBadStream(e); }` keeps the original error object.
  explicit EAbBadStream(const std::exception& cause, std::exception_ptr inner = std::current_exception());
  std::exception_ptr InnerError;
};

AB_CODED_ERROR(EAbDuplicateName, EAbException, AbDuplicateName)
AB_CODED_ERROR(EAbFileNotFound, EAbException, AbFileNotFound)
AB_CODED_ERROR(EAbNoArchive, EAbException, AbNoArchive)
AB_CODED_ERROR(EAbUserAbort, EAbException, AbUserAbort)
AB_CODED_ERROR(EAbNoSuchDirectory, EAbException, AbNoSuchDirectory)
AB_CODED_ERROR(EAbUnhandledType, EAbException, AbUnhandledFileType)
AB_CODED_ERROR(EAbSpanningNotSupported, EAbException, AbSpanningNotSupported)

AB_CODED_ERROR(EAbZipBadSpanStream, EAbZipException, AbBadSpanStream)
AB_CODED_ERROR(EAbZipBadCRC, EAbZipException, AbZipBadCRC)
AB_CODED_ERROR(EAbZipInvalid, EAbZipException, AbZipInvalidFile)
AB_CODED_ERROR(EAbZipInvalidFactor, EAbZipException, AbInvalidFactor)
AB_CODED_ERROR(EAbZipInvalidLFH, EAbZipException, AbInvalidLFH)
AB_CODED_ERROR(EAbZipInvalidMethod, EAbZipException, AbUnknownCompressionMethod)
AB_CODED_ERROR(EAbZipInvalidPassword, EAbZipException, AbInvalidPassword)
AB_CODED_ERROR(EAbZipNoExtraction, EAbZipException, AbNoExtractionMethod)
AB_CODED_ERROR(EAbZipNoInsertion, EAbZipException, AbNoInsertionMethod)
AB_CODED_ERROR(EAbZipSpanOverwrite, EAbZipException, AbNoOverwriteSpanStream)
AB_CODED_ERROR(EAbZipStreamFull, EAbZipException, AbStreamFull)
AB_CODED_ERROR(EAbZipVersion, EAbZipException, AbZipVersion)
AB_CODED_ERROR(EAbReadError, EAbZipException, AbReadError)

AB_CODED_ERROR(EAbBBSSeekOutsideBuffer, EAbZipException, AbBBSSeekOutsideBuffer)
AB_CODED_ERROR(EAbBBSInvalidOrigin, EAbZipException, AbBBSInvalidOrigin)

AB_CODED_ERROR(EAbNoCabinetDll, EAbCabException, AbNoCabinetDllError)
AB_CODED_ERROR(EAbFCIFileOpenError, EAbCabException, AbFCIFileOpenError)
AB_CODED_ERROR(EAbFCIFileReadError, EAbCabException, AbFCIFileReadError)
AB_CODED_ERROR(EAbFCIFileWriteError, EAbCabException, AbFCIFileWriteError)
AB_CODED_ERROR(EAbFCIFileCloseError, EAbCabException, AbFCIFileCloseError)
AB_CODED_ERROR(EAbFCIFileSeekError, EAbCabException, AbFCIFileSeekError)
AB_CODED_ERROR(EAbFCIFileDeleteError, EAbCabException, AbFCIFileDeleteError)
AB_CODED_ERROR(EAbFCIAddFileError, EAbCabException, AbFCIAddFileError)
AB_CODED_ERROR(EAbFCICreateError, EAbCabException, AbFCICreateError)
AB_CODED_ERROR(EAbFDICopyError, EAbCabException, AbFDICopyError)
AB_CODED_ERROR(EAbFDICreateError, EAbCabException, AbFDICreateError)
AB_CODED_ERROR(EAbInvalidCabFile, EAbCabException, AbInvalidCabFile)

AB_CODED_ERROR(EAbGzipBadCRC, EAbGzipException, AbGzipBadCRC)
AB_CODED_ERROR(EAbGzipBadFileSize, EAbGzipException, AbGzipBadFileSize)
// Shares code and text with EAbSpanningNotSupported; code 400 has no class.
AB_CODED_ERROR(EAbGzipInvalid, EAbGzipException, AbSpanningNotSupported)

#undef AB_CODED_ERROR

// Work-stream errors whose message is filled with the values of the failure.
class EAbVMSInvalidOrigin : public EAbZipException {
public:
  explicit EAbVMSInvalidOrigin(int32_t origin);
};
class EAbVMSErrorOpenSwap : public EAbZipException {
public:
  explicit EAbVMSErrorOpenSwap(const std::string& swapFileName);
};
class EAbVMSSeekFail : public EAbZipException {
public:
  explicit EAbVMSSeekFail(const std::string& swapFileName);
};
class EAbVMSReadFail : public EAbZipException {
public:
  EAbVMSReadFail(int32_t count, const std::string& swapFileName);
};
class EAbVMSWriteFail : public EAbZipException {
public:
  EAbVMSWriteFail(int32_t count, const std::string& swapFileName);
};
class EAbBBSReadTooManyBytes : public EAbZipException {
public:
  explicit EAbBBSReadTooManyBytes(int32_t count);
};
class EAbBBSWriteTooManyBytes : public EAbZipException {
public:
  explicit EAbBBSWriteTooManyBytes(int32_t count);
};

// Errors of the inflate and deflate engines: plain exceptions without a code.

// A progress handler asked to stop; the inflate driver treats it as a normal end.
class EAbAbortProgress : public Exception {
public:
  EAbAbortProgress() : Exception(MessageForCode(AbUserAbort)) {}
  explicit EAbAbortProgress(std::string message) : Exception(std::move(message)) {}
};

// The output has reached the requested part size; a normal end of inflating.
class EAbPartSizedInflate : public Exception {
public:
  EAbPartSizedInflate() : Exception(std::string()) {}
  explicit EAbPartSizedInflate(std::string message) : Exception(std::move(message)) {}
};

// The encryption header check of an encrypted deflated stream failed.
class EAbInflatePasswordError : public Exception {
public:
  EAbInflatePasswordError() : Exception("Inflate: stream is encrypted but passphrase is wrong") {}
  explicit EAbInflatePasswordError(std::string message) : Exception(std::move(message)) {}
};

// Raised inside the inflate engine: a cause followed by the place in brackets.
class EAbInternalInflateError : public Exception {
public:
  using Exception::Exception;
};

// The form in which an internal inflate error leaves the engine.
class EAbInflateError : public Exception {
public:
  explicit EAbInflateError(std::string message) : Exception(std::move(message)) {}
  explicit EAbInflateError(const EAbInternalInflateError& cause)
      : Exception(
            "Quillora inflate error, possibly a corrupted compressed stream. "
            "(Internal cause: " +
            cause.Message + ")") {}
};

// Raised inside the compressor.
class EAbInternalDeflateError : public Exception {
public:
  using Exception::Exception;
};

// The form in which an internal deflate error leaves the compressor.
class EAbDeflateError : public Exception {
public:
  explicit EAbDeflateError(std::string message) : Exception(std::move(message)) {}
  explicit EAbDeflateError(const EAbInternalDeflateError& cause)
      : Exception("Quillora deflate error. (Internal cause: " + cause.Message + ")") {}
};

// Kind of an error, for the entry-failure report.
enum TAbErrorClass {
  ecQuillora,         // an archive error; the code is its ErrorCode
  ecInOutError,       // a file input/output error; the code is its error number
  ecFilerError,       // a streaming error
  ecFileCreateError,  // a file could not be created
  ecFileOpenError,    // a file could not be opened
  ecCabError,         // a cabinet error (never produced by ClassifyError)
  ecOther,            // anything else
};

// Turns an error into its class and code (see TAbErrorClass).
void ClassifyError(const std::exception& error, TAbErrorClass& errorClass, int32_t& errorCode);

// What kind of fault ended an entry, as a front end words it.
enum class TAbFailureKind {
  Other,
  Password,     // the password was refused
  CorruptData,  // the compressed data could not be decoded
};

// One entry failure, taken from its error where the engine catches it, so
// that whoever reports it needs neither the error object nor to raise it again.
struct TAbItemFailure {
  TAbErrorClass ErrorClass = ecOther;
  int32_t ErrorCode = 0;
  TAbFailureKind Kind = TAbFailureKind::Other;
  std::string Text;  // the error's own message
};

// The failure that an error stands for.
TAbItemFailure ItemFailureOf(const std::exception& error);
// The failure of an object that is no std::exception: ecOther, 0.
TAbItemFailure UnknownItemFailure();
