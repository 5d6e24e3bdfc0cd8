#pragma once
// Temporary file names.
#include <cstdint>
#include <string>

// The system's temporary folder: $TMPDIR when it is set and names a folder,
// else /tmp (on Windows, GetTempPath). No trailing separator.
std::string SystemTempFolder();

// Creates a new, empty file named <folder>/<prefix><hex number>.TMP whose name
// no other file has, and returns its name; an empty text when the file cannot
// be created (the folder is missing or not writable).
std::string CreateUniqueTempFile(const std::string& folder, const std::string& prefix);

#ifndef _WIN32
// As CreateUniqueTempFile, but the new file is handed back open for reading and
// writing (a file descriptor; -1 on failure, with an empty name), so that its
// user needs no second open. Windows creates its temporary files through the
// system's own service, which hands back a name only.
intptr_t OpenUniqueTempFile(const std::string& folder, const std::string& prefix, std::string& fileName);
// A new file in folder, open for reading and writing, that has no name in the
// folder (O_TMPFILE; where the file system has none, a unique file unlinked at
// once): it disappears with its last descriptor, also when the process is
// killed. fileName gets a name of the usual form, for messages only: no file
// has it. -1 on failure.
intptr_t OpenUnnamedTempFile(const std::string& folder, const std::string& prefix, std::string& fileName);
#endif

#ifdef _WIN32
// Opens an existing temporary file for reading and writing, shared with
// nobody, so that the system deletes it when the handle closes, also when the
// process is killed (FILE_FLAG_DELETE_ON_CLOSE). The handle, or -1.
intptr_t OpenDeletedOnClose(const std::string& fileName);
#endif

// The name <folder>/<prefix><hex number>.TMP for a fixed number; nothing is created.
std::string FixedTempFileName(const std::string& folder, const std::string& prefix, unsigned number);
