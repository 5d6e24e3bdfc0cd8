/*
 * Checks what the error classes carry and how a caught error is sorted into a class and code for
 * reporting. Archive errors take their code and text from the message table, some with values
 * filled in, and can be caught through group classes. Inflate and deflate errors stand apart: they
 * carry text but no code, and an outer error quotes the internal one that caused it. ClassifyError
 * then reduces any of these, and standard exceptions too, to an error class and a number.
 */
#include <gtest/gtest.h>

#include <functional>

#include "support/AbExcept.h"

namespace {

// The error is held as a function that throws, not as an object: a throw uses the static type of
// its expression, so exceptions stored as a common base would lose their own class.
struct CodedCase {
  const char* name;
  std::function<void()> raise;
  int32_t code;
  const char* message;
};

}  // namespace

// Errors with arguments must show them in the finished text: EAbVMSReadFail(512, "s.tmp") fills
// both the byte count and the file name into the message of code 204.
TEST(ArchiveErrors, EachClassCarriesItsCodeAndTableText) {
  const CodedCase cases[] = {
      {"EAbZipBadCRC", [] { throw EAbZipBadCRC(); }, 23, "Failed CRC Check"},
      {"EAbZipVersion", [] { throw EAbZipVersion(); }, 1, "Cannot extract file - newer version required"},
      {"EAbZipInvalidMethod", [] { throw EAbZipInvalidMethod(); }, 2,
       "Cannot extract file - unsupported compression method"},
      {"EAbZipInvalidPassword", [] { throw EAbZipInvalidPassword(); }, 4, "Cannot extract file - invalid password"},
      {"EAbZipInvalidFactor", [] { throw EAbZipInvalidFactor(); }, 6, "Invalid Reduce Factor"},
      {"EAbDuplicateName", [] { throw EAbDuplicateName(); }, 7, "Cannot insert file - duplicates stored name"},
      {"EAbUserAbort", [] { throw EAbUserAbort(); }, 9, "Process aborted by user"},
      {"EAbZipBadSpanStream", [] { throw EAbZipBadSpanStream(); }, 13,
       "Spanned archives must be opened as file streams"},
      {"EAbZipSpanOverwrite", [] { throw EAbZipSpanOverwrite(); }, 15, "Cannot update an existing spanned disk set"},
      {"EAbZipStreamFull", [] { throw EAbZipStreamFull(); }, 18, "Stream write error"},
      {"EAbNoSuchDirectory", [] { throw EAbNoSuchDirectory(); }, 19, "Directory does not exist"},
      {"EAbBadStream", [] { throw EAbBadStream(); }, 21, "Invalid Stream"},
      {"EAbFileNotFound", [] { throw EAbFileNotFound(); }, 25, "File not found"},
      {"EAbZipInvalidLFH", [] { throw EAbZipInvalidLFH(); }, 26, "Invalid Local File Header entry"},
      {"EAbNoArchive", [] { throw EAbNoArchive(); }, 27, "Archive does not exist - Filename is blank"},
      {"EAbZipInvalid", [] { throw EAbZipInvalid(); }, 28, "Invalid file - not a PKZip file"},
      {"EAbReadError", [] { throw EAbReadError(); }, 29, "Error reading archive"},
      {"EAbUnhandledType", [] { throw EAbUnhandledType(); }, 35, "Unhandled Archive Type"},
      {"EAbSpanningNotSupported", [] { throw EAbSpanningNotSupported(); }, 36,
       "Spanning not supported by this Archive type"},
      {"EAbGzipInvalid", [] { throw EAbGzipInvalid(); }, 36, "Spanning not supported by this Archive type"},
      {"EAbBBSSeekOutsideBuffer", [] { throw EAbBBSSeekOutsideBuffer(); }, 41,
       "BBS: New position is outside the buffer"},
      {"EAbBBSInvalidOrigin", [] { throw EAbBBSInvalidOrigin(); }, 42, "BBS: Invalid Origin value"},
      {"EAbBBSReadTooManyBytes", [] { throw EAbBBSReadTooManyBytes(33793); }, 40,
       "BBS: request to read too many bytes [33793]"},
      {"EAbBBSWriteTooManyBytes", [] { throw EAbBBSWriteTooManyBytes(7); }, 43,
       "BBS: request to write too many bytes [7]"},
      {"EAbNoCabinetDll", [] { throw EAbNoCabinetDll(); }, 50, "Cannot load cabinet.dll"},
      {"EAbFDICreateError", [] { throw EAbFDICreateError(); }, 62, "FDI cannot create context"},
      {"EAbInvalidCabFile", [] { throw EAbInvalidCabFile(); }, 64, "Invalid file - not a cabinet file"},
      {"EAbVMSInvalidOrigin", [] { throw EAbVMSInvalidOrigin(3); }, 201, "VMS: invalid origin 3, should be 0, 1, 2"},
      {"EAbVMSErrorOpenSwap", [] { throw EAbVMSErrorOpenSwap("/x/VMS1.TMP"); }, 202,
       "VMS: Cannot open swap file /x/VMS1.TMP"},
      {"EAbVMSSeekFail", [] { throw EAbVMSSeekFail("s.tmp"); }, 203, "VMS: Failed to seek in swap file s.tmp"},
      {"EAbVMSReadFail", [] { throw EAbVMSReadFail(512, "s.tmp"); }, 204,
       "VMS: Failed to read 512 bytes from swap file s.tmp"},
      {"EAbVMSWriteFail", [] { throw EAbVMSWriteFail(4096, "s.tmp"); }, 205,
       "VMS: Failed to write 4096 bytes to swap file s.tmp"},
      {"EAbGzipBadCRC", [] { throw EAbGzipBadCRC(); }, 401, "Bad CRC"},
      {"EAbGzipBadFileSize", [] { throw EAbGzipBadFileSize(); }, 402, "Bad File Size"},
  };
  for (const CodedCase& c : cases) {
    try {
      c.raise();
      // Reached when nothing was thrown; it records the failure and lets the remaining cases run.
      ADD_FAILURE() << c.name << " did not raise";
    } catch (const EAbException& e) {
      EXPECT_EQ(e.ErrorCode, c.code) << c.name;
      // what() and Message are two ways to the same text and are checked separately so that they
      // cannot drift apart.
      EXPECT_STREQ(e.what(), c.message) << c.name;
      EXPECT_EQ(e.Message, c.message) << c.name;
    }
  }
}

// EXPECT_THROW also accepts derived classes, so these lines fix the inheritance that handlers rely
// on. Errors of the VMS and BBS families belong to the zip group, and a handler for Exception
// catches a user abort as well.
TEST(ArchiveErrors, GroupsGatherTheirMembers) {
  EXPECT_THROW(throw EAbZipBadCRC(), EAbZipException);
  EXPECT_THROW(throw EAbVMSReadFail(1, "x"), EAbZipException);
  EXPECT_THROW(throw EAbBBSInvalidOrigin(), EAbZipException);
  EXPECT_THROW(throw EAbFCIAddFileError(), EAbCabException);
  EXPECT_THROW(throw EAbGzipBadCRC(), EAbGzipException);
  EXPECT_THROW(throw EAbGzipInvalid(), EAbGzipException);
  EXPECT_THROW(throw EAbUserAbort(), Exception);
}

TEST(ArchiveErrors, PlainArchiveErrorHasCodeZero) {
  // An error built from a text alone has no row in the table, and 0 marks that.
  const EAbException e("Path not found");
  EXPECT_EQ(e.ErrorCode, 0);
  EXPECT_STREQ(e.what(), "Path not found");
}

// The wrapping happens inside the handler, while the cause is still being handled. The constructor
// sees the cause just as a std::exception, yet the kept error must rethrow as EFOpenError, so its
// real class has to survive.
TEST(ArchiveErrors, BadStreamWithCauseKeepsTheCause) {
  try {
    try {
      throw EFOpenError("Cannot open file \"a.zip\"");
    } catch (const std::exception& cause) {
      throw EAbBadStream(cause);
    }
  } catch (const EAbBadStream& e) {
    EXPECT_EQ(e.ErrorCode, 21);
    // The table text comes first, then a CR LF pair, then the text of the cause.
    EXPECT_EQ(e.Message, "Invalid Stream\r\nCannot open file \"a.zip\"");
    // This must stop the test on failure, because rethrowing an empty exception pointer is
    // undefined behaviour.
    ASSERT_TRUE(e.InnerError);
    EXPECT_THROW(std::rethrow_exception(e.InnerError), EFOpenError);
  }
  // Built without a cause, the same class leaves the pointer empty.
  EXPECT_FALSE(EAbBadStream().InnerError);
}

TEST(InflateErrors, CarryTheirFixedTexts) {
  EXPECT_STREQ(EAbAbortProgress().what(), "Process aborted by user");
  EXPECT_STREQ(EAbPartSizedInflate().what(), "");
  EXPECT_STREQ(EAbInflatePasswordError().what(), "Inflate: stream is encrypted but passphrase is wrong");
  // The internal text ends with the name of the routine in square brackets, and the outer error
  // puts the whole of it, brackets included, inside its own sentence.
  const EAbInternalInflateError inner("invalid stored block (length and NOT length do not match) [InflateStoredBlock]");
  EXPECT_EQ(EAbInflateError(inner).Message,
            "Quillora inflate error, possibly a corrupted compressed stream. (Internal cause: "
            "invalid stored block (length and NOT length do not match) [InflateStoredBlock])");
  EXPECT_EQ(EAbDeflateError(EAbInternalDeflateError("x [y]")).Message,
            "Quillora deflate error. (Internal cause: x [y])");
  // None of them is an archive error with a code.
  EXPECT_EQ(dynamic_cast<const EAbException*>(static_cast<const Exception*>(&inner)), nullptr);
}

// A read error is also a filer error and is reported as one, while open and create errors have
// classes of their own. Rules for special classes therefore have to be tried before those for the
// classes they derive from.
TEST(ClassifyError, FollowsTheRulesInOrder) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    TAbErrorClass expectedClass;
    int32_t expectedCode;
  };
  // Archive and in/out errors pass their code on: the disk-full case gives 28. The others report
  // 0, even the operating system error that was built with 13.
  const Case cases[] = {
      {"archive error", [] { throw EAbZipBadCRC(); }, ecQuillora, 23},
      {"plain archive error", [] { throw EAbException("Full Path Required"); }, ecQuillora, 0},
      {"vms error", [] { throw EAbVMSSeekFail("x"); }, ecQuillora, 203},
      {"in/out error", [] { throw EInOutError("disk full", 28); }, ecInOutError, 28},
      {"filer error", [] { throw EFilerError("filer"); }, ecFilerError, 0},
      {"read error (a filer error)", [] { throw EReadError("Stream read error"); }, ecFilerError, 0},
      {"open error", [] { throw EFOpenError("cannot open"); }, ecFileOpenError, 0},
      {"create error", [] { throw EFCreateError("cannot create"); }, ecFileCreateError, 0},
      {"os error", [] { throw EOSError("denied", 13); }, ecOther, 0},
      {"abort progress", [] { throw EAbAbortProgress(); }, ecOther, 0},
      {"std error", [] { throw std::runtime_error("x"); }, ecOther, 0},
  };
  for (const Case& c : cases) {
    // No case expects ecCabError or -1, so an output that ClassifyError failed to set, or an error
    // that was never raised, makes the checks below fail.
    TAbErrorClass errorClass = ecCabError;
    int32_t errorCode = -1;
    try {
      c.raise();
    } catch (const std::exception& e) {
      ClassifyError(e, errorClass, errorCode);
    }
    EXPECT_EQ(errorClass, c.expectedClass) << c.name;
    EXPECT_EQ(errorCode, c.expectedCode) << c.name;
  }
}
