#pragma once
// Name helpers of the archive model: separators, the case folding of the name
// hash and the equality of stored names.
#include <string>

// An archive name ('/' between folders) with the separators of names on disk.
std::string ArchiveNameToDiskSeparators(std::string Name);

// Upper case as the name hash needs it: ASCII letters, plus the accented
// letters of the system's 8-bit text (Latin-1 letters in UTF-8 on POSIX,
// code page 1252 on Windows), so that names differing only in the case of
// such a letter share a bucket.
std::string UpperCaseAnsiForHash(const std::string& Name);

// Equality of stored names: only the ASCII letters fold case.
bool SameArchiveName(const std::string& A, const std::string& B);
