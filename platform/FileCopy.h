#pragma once
// Copying a whole file.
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
// name is refused, and so is the source itself under the same name.
bool CopyFileOver(const std::string& source, const std::string& target);

#ifndef _WIN32
// Copies every byte of the open file `source`, from its start, to target as
// CopyFileOver does. The source is read at explicit offsets, so its file
// position stays where it was. A target that did not exist is created here and
// handed to `finishNew` after the copy and before it is closed, so that the new
// file gets its last touches (times, attributes) without its name being looked
// up again; `finished` tells whether that happened. A link at the name is
// replaced by such a new file. A regular file that existed is replaced as
// CopyFileOver does and left for the caller to finish by name.
// Windows copies by name (CopyFileA) after closing its temporary file.
bool CopyOpenFileOver(TFileHandle source, const std::string& target,
                      const std::function<void(TFileHandle)>& finishNew, bool& finished);
#endif
