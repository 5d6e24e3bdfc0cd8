// The base exception classes and small text helpers that the whole code base
// shares, modelled on the desktop class library the product was designed for.
#pragma once

#include <exception>
#include <string>

// Root of every error the program raises.
class Exception : public std::exception {
public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  std::string Message;
};

// A file input/output failure with the system's error number.
class EInOutError : public Exception {
public:
  EInOutError(std::string message, int errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
  int ErrorCode;
};

// The failure of an operating-system call, with the system's error number.
class EOSError : public Exception {
public:
  EOSError(std::string message, int errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
  int ErrorCode;
};

class EStreamError : public Exception {
public:
  using Exception::Exception;
};
class EFilerError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EReadError : public EFilerError {
public:
  using EFilerError::EFilerError;
};
class EWriteError : public EFilerError {
public:
  using EFilerError::EFilerError;
};
class EFCreateError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// A broken contract between the engine's own classes. Raised, never aborting,
// so that callers and tests can see the text.
class EAssertionFailed : public Exception {
public:
  using Exception::Exception;
};

// Raises EAssertionFailed with `text` when `condition` is false.
inline void AbAssert(bool condition, const char* text) {
  if (!condition) throw EAssertionFailed(text);
}

// printf-style formatting into a std::string ("%d", "%s", "%x", "%.2d", ...).
std::string Format(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// The text of a system error number (errno on POSIX, GetLastError on Windows).
std::string SysErrorMessage(int errorCode);

// The calling thread's last system error number.
int GetLastOSError();

// Upper case of the ASCII letters only; other bytes are kept.
std::string UpperCaseAscii(std::string text);
