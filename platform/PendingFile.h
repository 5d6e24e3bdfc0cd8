#pragma once
// A file written for a target name and put at that name only when it is
// complete. It is made in the target's own folder with no name a reader could
// open while it is written (POSIX: O_TMPFILE; Windows: a file marked for
// deletion by its handle), so that a failed or killed writer leaves neither a
// partial target nor a stray file, and an existing target stays exactly as it
// was until the new file replaces it whole, by a rename. A rename replaces the
// name, not the file behind it: a hard link at the name keeps its other names'
// content, and a link there is replaced, never written through.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/FileHandle.h"
#include "platform/Stream.h"

class TOutputFolder;

class TPendingFile {
public:
  // Makes the file for `target`. When `folder` holds target's folder, the
  // file is made in the held folder and linked only while that folder still
  // stands at its path, reached from the base folder without any link
  // (POSIX); `folder` must go on holding it until the file is placed or
  // gone. Otherwise the folder is reached by target's path. Null when the
  // folder refuses a new file of this kind (no write access, a file system
  // without it): the system's error number is left for GetLastOSError().
  static std::unique_ptr<TPendingFile> Create(const std::string& target, const TOutputFolder* folder);
  // Without PutInPlace the file is gone: nothing of it stays anywhere.
  ~TPendingFile();
  TPendingFile(const TPendingFile&) = delete;
  TPendingFile& operator=(const TPendingFile&) = delete;

  // The stream that writes the file, from its start.
  TStream& Stream() { return *file_; }
  // The system's handle of the file, for reading it back (a copy) or for
  // giving it times and attributes before it is put in place (POSIX). Whoever
  // uses it leaves the file position where it was.
  TFileHandle Handle() const { return handle_; }

  enum class TPlaced {
    Placed,      // the target's name now holds this file
    FolderLost,  // the held folder no longer stands at its path: nothing changed
    Refused,     // the system refused the rename (a folder at the name, access
                 // denied): nothing changed; the error number is left for
                 // GetLastOSError()
  };
  // Gives the file the target's name, replacing whatever file, link or pipe
  // stands there (a read-only file too). A refused file stays open, so that
  // its caller can still copy it; a placed one is closed on Windows (where it
  // was opened shared with nobody), so that it can be reached by name.
  TPlaced PutInPlace();

private:
  TPendingFile() = default;

  std::unique_ptr<TFileStream> file_;  // owns handle_
  TFileHandle handle_ = InvalidFileHandle;
  std::string target_;
  bool placed_ = false;
#ifdef _WIN32
  std::string pendingName_;  // its name while it waits, deleted with the handle
#else
  const TOutputFolder* folder_ = nullptr;  // set when the folder is held
  int folderFd_ = -1;                      // the folder the file was made in
  int ownFolderFd_ = -1;                   // the same when not the held folder's
  std::string leaf_;                       // the target's name in that folder
#endif
};
