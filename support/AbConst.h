#pragma once
// Message codes of the archive engine and the table that gives each its text.
#include <cstdint>
#include <string>

// One row of the message table.
struct AbStrRec {
  int32_t Code;
  const char* Text;
};

// Number of rows in the message table.
constexpr int AbMessageCount = 146;

// The whole table, in code order (exposed for tests and for list views).
extern const AbStrRec MessageTable[AbMessageCount];

// The text of the row with Code; an empty text when no row has it.
std::string MessageForCode(int32_t Code);

// Codes of the rows the engine looks up by number.
enum : int32_t {
  AbZipVersion = 1,
  AbUnknownCompressionMethod = 2,
  AbNoExtractionMethod = 3,
  AbInvalidPassword = 4,
  AbNoInsertionMethod = 5,
  AbInvalidFactor = 6,
  AbDuplicateName = 7,
  AbUnsupportedCompressionMethod = 8,
  AbUserAbort = 9,
  AbArchiveBusy = 10,
  AbDiskRequest = 11,
  AbLastDiskRequest = 12,
  AbBadSpanStream = 13,
  AbDiskNumRequest = 14,
  AbNoOverwriteSpanStream = 15,
  AbNoSpannedSelfExtract = 16,
  AbBlankDisk = 17,
  AbStreamFull = 18,
  AbNoSuchDirectory = 19,
  AbInflateBlockError = 20,
  AbBadStreamType = 21,
  AbTruncateError = 22,
  AbZipBadCRC = 23,
  AbZipBadStub = 24,
  AbFileNotFound = 25,
  AbInvalidLFH = 26,
  AbNoArchive = 27,
  AbZipInvalidFile = 28,
  AbReadError = 29,
  AbInvalidIndex = 30,
  AbInvalidThreshold = 31,
  AbImageRequest = 34,
  AbUnhandledFileType = 35,
  AbSpanningNotSupported = 36,
  AbImageNumRequest = 37,
  AbLogCreateError = 38,
  AbBBSReadTooManyBytes = 40,
  AbBBSSeekOutsideBuffer = 41,
  AbBBSInvalidOrigin = 42,
  AbBBSWriteTooManyBytes = 43,
  AbNoCabinetDllError = 50,
  AbFCIFileOpenError = 51,
  AbFCIFileReadError = 52,
  AbFCIFileWriteError = 53,
  AbFCIFileCloseError = 54,
  AbFCIFileSeekError = 55,
  AbFCIFileDeleteError = 56,
  AbFCIAddFileError = 57,
  AbFCICreateError = 58,
  AbFDICopyError = 61,
  AbFDICreateError = 62,
  AbInvalidCabFile = 64,
  AbSWSNotEndofStream = 80,
  AbSWSSeekFailed = 81,
  AbSWSWriteFailed = 82,
  AbSWSInvalidOrigin = 83,
  AbSWSInvalidNewOrigin = 84,
  AbVMSReadTooManyBytes = 200,
  AbVMSInvalidOrigin = 201,
  AbVMSErrorOpenSwap = 202,
  AbVMSSeekFail = 203,
  AbVMSReadFail = 204,
  AbVMSWriteFail = 205,
  AbVMSWriteTooManyBytes = 206,
  AbLogAdded = 310,
  AbLogDeleted = 311,
  AbLogExtracted = 312,
  AbLogFreshened = 313,
  AbLogMoved = 314,
  AbLogReplaced = 315,
  AbLogLogging = 316,
  AbGzipInvalid = 400,
  AbGzipBadCRC = 401,
  AbGzipBadFileSize = 402,
  AbUnhandledEntity = 513,
};
