#pragma once
// Utilities shared by the archive code: CRC-32, progress percentages, mask
// matching, path splitting and folder creation, temporary files, drive and
// free-space queries, volume names, file times, attributes and sizes, and the
// lock that serialises archive operations between threads.
//
// Paths use the host's separator AbPathDelim. The path helpers take the
// separator as a last, defaulted argument: with '\\' they follow the Windows
// rules (drive letters, "\\server\share" prefixes, ':' ends a folder, '/' is
// read as '\\'); with '/' they follow the POSIX rules (no drives, an absolute
// path starts with '/'). Names inside archives always use '/'.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/CriticalSection.h"

#ifdef _WIN32
constexpr char AbPathDelim = '\\';
#else
constexpr char AbPathDelim = '/';
#endif

// ---- CRC-32 (ZIP: polynomial 0xEDB88320, reflected) -------------------------

// The fixed table of the byte-wise fold.
extern const uint32_t AbCrc32Table[256];

// Folds `count` bytes into the running register: new = table[(crc ^ byte) & 255]
// ^ (crc >> 8). No initial or final inversion: start from 0xFFFFFFFF and invert
// at the end.
void Crc32Update(uint32_t& crc, const void* buffer, uint16_t count);

// The same step for one byte; returns the new register.
uint32_t Crc32UpdateByte(uint8_t value, uint32_t crc);

// The fold of Crc32Update over any length, computed many bytes at a time
// (tables derived from AbCrc32Table, or carry-less multiplication where the
// processor has it); gives exactly the byte-wise result.
uint32_t Crc32Fold(uint32_t crc, const void* buffer, size_t count);

// ---- Numbers ----------------------------------------------------------------

// part * 100 / total, rounded towards zero, within 0..100; 0 for a total <= 0.
// Large totals are scaled down by 256 first so that part * 100 fits 32 bits.
int32_t PercentOf(int32_t part, int32_t total);
// The same over 64-bit counts (ZIP64 sizes and entry counts).
int32_t PercentOf64(int64_t part, int64_t total);
// part * 100 / total rounded to the nearest, halves to even, for part >= 0
// (above total: above 100); 0 for a total <= 0.
int32_t RoundedPercentOf64(int64_t part, int64_t total);

// ---- Masks ------------------------------------------------------------------

// Matches text from position textStart against pattern from patternStart
// (positions count from 1): '*' any run, '?' one character, others exactly.
// "*.*" and "*" match any non-empty text; an empty text matches only "".
bool WildcardMatch(const std::string& text, int32_t textStart, const std::string& pattern, int32_t patternStart);

// Case-insensitive (ASCII) match of a name against a mask. A mask with a folder
// part also checks the name's folder part; the file-name parts always match
// each other, and an empty file-name part matches only an empty one.
bool NameMatchesMask(const std::string& name, const std::string& mask, char delim = AbPathDelim);

// ---- Paths ------------------------------------------------------------------

// Splits a path into drive (or "\\server\share"), folder (with its trailing
// separator, relative once a drive was found) and file name.
void SplitPath(const std::string& path, std::string& drive, std::string& folder, std::string& fileName,
               char delim = AbPathDelim);

// Appends each separator-delimited component of a folder path to list, in order;
// a trailing separator is dropped first and an empty path adds nothing.
void SplitFolders(const std::string& folderPath, std::vector<std::string>& list, char delim = AbPathDelim);

// The number of characters in front of the n-th separator (n from 1); the whole
// length when the path has fewer than n separators.
int32_t PrefixBeforeBackslash(const std::string& path, int32_t n, char delim = AbPathDelim);

// 2 for a full path (Windows: "\\" or ':' anywhere; POSIX: starts with '/'),
// else 1 when it holds a separator (or '/'), else 0.
int32_t PathKind(const std::string& name, char delim = AbPathDelim);

// Removes the drive (or UNC prefix) of a path, keeping folder and file name.
void StripDrive(std::string& path, char delim = AbPathDelim);

// Removes every leading "..<separator>".
void StripLeadingDotDot(std::string& path, char delim = AbPathDelim);

// Every '/' becomes delim (nothing changes where delim is '/').
void SlashesToBackslashes(std::string& text, char delim = AbPathDelim);

// Adds a separator unless the path is empty or already ends in one (or, on
// Windows, in ':').
std::string WithTrailingBackslash(const std::string& path, char delim = AbPathDelim);

// True when name is an existing folder; false for names with '*' or '?'.
bool IsExistingFolder(const std::string& name);

// Creates every missing folder of the chain, outermost first. The root (drive,
// "\\server\share" or "/") is never created. Raises EInOutError with the
// system's error number when a folder cannot be made.
void ForceFolderChain(const std::string& path);

// A temporary file name with the prefix "VMS", in folder when that is an
// existing folder, else in the system's temporary folder. With create set the
// name is unique and the empty file is created (an empty text when that fails);
// with it clear the fixed name for number 1 is returned and nothing is created.
std::string TempFileNameIn(const std::string& folder, bool create);

// TempFileNameIn(folder, true).
std::string CreateTempFile(const std::string& folder = std::string());

#ifndef _WIN32
// CreateTempFile that hands the new file back open for reading and writing (a
// file descriptor, -1 and an empty name on failure) instead of closing it.
intptr_t CreateOpenTempFile(const std::string& folder, std::string& fileName);
#endif

// The path of an existing file built from the short (8.3) names of its parts
// where the system has them. Raises EAbException "Path not found" for a missing
// folder and EAbFileNotFound for a missing file.
std::string ShortPathOf(const std::string& path);

// Adds to list, as the mask's folder followed by the entry's name, every entry
// matching mask (folder plus wildcard file name) with the given attributes;
// with recursive set, the subfolders are searched the same way.
void CollectFiles(const std::string& mask, uint32_t attributes, std::vector<std::string>& list, bool recursive);

// Replaces the extension with the name of the given volume: the first letter of
// the old extension followed by (volume + 1) mod 100 in two digits
// (archive.zip, 0 -> archive.z01); a name without extension gains ".NN".
void NextVolumeExtension(std::string& name, uint16_t volume, char delim = AbPathDelim);

// ---- Drives -----------------------------------------------------------------

// The first character of the expanded name when it holds a drive, else 'A'.
char DriveLetterOf(const std::string& name);

// True when the name lies on a removable drive.
bool IsOnRemovableDrive(const std::string& name);

// Free bytes available at the name's drive, or -1 when unknown; values above
// 2147483647 give 2147483647.
int32_t FreeSpaceForPath(const std::string& name);

// Sets the volume label (at most 11 characters) of a drive. 0 or the system's
// error code.
int32_t WriteVolumeLabel(const std::string& label, char drive);

// ---- Files ------------------------------------------------------------------

// Splits a packed MS-DOS date and time (date in the high 16 bits) into its
// fields. False when the value names no valid date and time.
struct TAbDosDateTime {
  int Year, Month, Day, Hour, Minute, Second;
};
bool UnpackDosDateTime(uint32_t dosDateTime, TAbDosDateTime& result);
// The packed form of a date and time (years 1980 to 2107; seconds halved).
uint32_t PackDosDateTime(const TAbDosDateTime& value);

// Sets the last-write time of a file from a packed MS-DOS date and time read as
// local time. 0 or the system's error code.
int32_t SetFileDosDate(const std::string& fileName, uint32_t dosDateTime);

// Applies an entry's external attributes to a file: the FAT read-only bit
// removes write permission (clear, it gives the owner write permission back);
// a Unix mode in the high 16 bits sets the permission bits (at most 0777).
// The result of the system calls is not reported.
void SetFileAttrs(const std::string& fileName, uint32_t attributes);

#ifndef _WIN32
// SetFileDosDate and SetFileAttrs for a regular file that is already open (a
// file descriptor, open for writing) and that the caller created itself.
int32_t SetOpenFileDosDate(intptr_t handle, uint32_t dosDateTime);
void SetOpenFileAttrs(intptr_t handle, uint32_t attributes);
#endif

// Flushes the system's buffers of an open file to disk; raises EOSError on failure.
void FlushFileToDisk(intptr_t handle);

// The size of the first file a search for name finds (wildcards allowed); -1
// when nothing is found.
int64_t SizeOfFile(const std::string& fileName);

// ---- Lock -------------------------------------------------------------------

// Serialises archive operations between threads. It takes its critical section
// only once the process runs more than one thread; locks nest on one thread.
// Unlock releases only what the calling thread itself locked, so a Lock skipped
// while the process was single-threaded is never "released" later.
class TAbPadLock {
public:
  TAbPadLock() = default;
  TAbPadLock(const TAbPadLock&) = delete;
  TAbPadLock& operator=(const TAbPadLock&) = delete;

  void Lock();
  void Unlock();

private:
  TCriticalSection section_;
  int32_t count_ = 0;                     // nesting depth of the owning thread
  std::atomic<std::thread::id> owner_{};  // the thread inside, or none
};
