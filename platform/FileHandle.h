#pragma once
// Raw file handles for code that needs the system's file calls directly.
#include <cstdint>
#include <string>

// A file descriptor on POSIX, a HANDLE on Windows, as intptr_t (the type of
// TFileStream::Handle()).
using TFileHandle = intptr_t;
constexpr TFileHandle InvalidFileHandle = -1;

// Opens an existing file. `mode` is fmOpenRead, fmOpenWrite or fmOpenReadWrite
// (sharing bits are accepted and ignored on POSIX). InvalidFileHandle on failure.
TFileHandle FileOpen(const std::string& fileName, uint16_t mode);
// Creates or empties a file and opens it for reading and writing.
TFileHandle FileCreate(const std::string& fileName);
void FileClose(TFileHandle handle);
// Moves the file position; returns the new position or -1.
int64_t FileSeek(TFileHandle handle, int64_t offset, int origin);
// Reads or writes up to count bytes; returns the bytes moved or -1.
int32_t FileRead(TFileHandle handle, void* buffer, int32_t count);
int32_t FileWrite(TFileHandle handle, const void* buffer, int32_t count);
// Flushes the system's buffers of the file to disk; false on failure (the
// system's error number is left for GetLastOSError()).
bool FileFlush(TFileHandle handle);
