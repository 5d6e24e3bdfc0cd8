#pragma once
// Copying a whole file.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/FileHandle.h"

// Copies source to target, replacing target when it exists. False on failure
// (the system's error number is left for GetLastOSError()); a target left
// half-written by a failure is removed, and a target that could not be opened
// for replacing stays as it was. What stands at the target's name is never
// written through: a link there is removed and a file made in its place
// (POSIX: any symbolic link; Windows: a symbolic link to a file, while a
// junction or a folder's symbolic link is refused like a folder). A read-only file
// is replaced like any other (POSIX: when the process owns it); it is left
// writable, for the caller to apply the attributes it wants. A folder at the
// name is refused, and so is the source itself under the same name. Windows
// copies with the system's own copy (CopyFileA), which also gives the target
// the source's attributes and last-write time.
bool CopyFileOver(const std::string& source, const std::string& target);

// Copies every byte of the open file `source`, from its start, to target as
// CopyFileOver does, but only the bytes: times and attributes are the caller's.
// The source's file position is where it was afterwards (POSIX reads at
// explicit offsets; Windows puts the position back), and it may be a file that
// nobody else can open, such as a temporary file deleted on close. A target
// that did not exist is created here and, when `finishNew` is given, handed to
// it after the copy and before it is closed, so that the new file gets its
// last touches (times, attributes) without its name being looked up again;
// `finished` tells whether that happened. A link at the name is replaced by
// such a new file. A regular file that existed is replaced as CopyFileOver
// does and left for the caller to finish by name.
bool CopyOpenFileOver(TFileHandle source, const std::string& target, const std::function<void(TFileHandle)>& finishNew,
                      bool& finished);

#ifndef _WIN32
// As above for a source whose size the caller knows (a file it wrote itself
// and nobody else can reach, such as a nameless temporary file): a target
// that is new is filled without the source being looked at first.
bool CopyOpenFileOver(TFileHandle source, int64_t sourceSize, const std::string& target,
                      const std::function<void(TFileHandle)>& finishNew, bool& finished);

class TOutputFolder;
// As above for the target `name` in the folder that `folder` holds: a new file
// is created by one call that resolves its whole path from the base folder and
// refuses every link on it; an existing file or a link at the name is
// replaced inside the folder that stands at the held folder's path now, reached
// without links. False on failure; `folderLost` then tells that the held
// folder is no longer there (missing, or a link or a file on its path) or that
// the system refuses the link-refusing call, so the caller must look at the
// folder again, by its path, before it writes anything.
bool CopyOpenFileInto(TFileHandle source, int64_t sourceSize, const TOutputFolder& folder, const std::string& name,
                      const std::function<void(TFileHandle)>& finishNew, bool& finished, bool& folderLost);
#endif
