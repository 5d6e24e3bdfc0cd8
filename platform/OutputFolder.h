#pragma once
// The folder that the files of an extraction run go into, held open between
// files. The entries of an archive come folder by folder, so most files share
// the folder of the file before them: holding that folder lets each file be
// looked at relative to it instead of by its whole path, and spares the search
// for links among its folders until the folder changes.
//
// A held folder is never trusted to still stand where it stood: every file is
// created by one call that resolves its path from the base folder afresh and
// refuses any link on the way. A folder renamed, removed or swapped for a link
// since it was taken is noticed there, and nothing lands outside the base
// folder through a folder that has moved away.
//
// POSIX only (openat2 with RESOLVE_NO_SYMLINKS); elsewhere, and on systems
// without that call, nothing is ever held and callers take their path-based
// way.
#include <cstdint>
#include <string>

#include "platform/FileHandle.h"
#include "platform/FileSystem.h"

class TOutputFolder {
public:
  TOutputFolder() = default;
  ~TOutputFolder() { Reset(); }
  TOutputFolder(const TOutputFolder&) = delete;
  TOutputFolder& operator=(const TOutputFolder&) = delete;

  // Lets go of the held folder and of the base folder.
  void Reset();

  // Takes `folder` as the held folder: `base` itself, or a folder below it
  // (its path starts with base's). Existing when it is an existing folder that
  // base reaches without any link on the way (it is then held); Missing when a
  // component of it is missing and none before it is a link; Unknown
  // otherwise (a link or a file on the way, no such call on this system), and
  // nothing is held. The base folder is opened once, its own path followed
  // as given, and kept until Reset or another base.
  TFolderFound Hold(const std::string& base, const std::string& folder);
  // True when `folder` (as text) is the held folder.
  bool Holds(const std::string& folder) const { return held_ && folder == folder_; }
  // True when `path` names an entry right in the held folder, as the held
  // folder's path, a separator and `name`.
  bool NameInHeld(const std::string& path, std::string& name) const;
  // True when something other than a folder stands at `name` in the held
  // folder: a file, or a link (not followed: one that leads nowhere counts).
  bool FileExistsIn(const std::string& name) const;
  // Creates the file `name` in the held folder, exclusively, for writing: its
  // path is resolved from the base folder and no link anywhere on it, the name
  // included, is followed. The descriptor, or -1 with the system's error
  // number: EEXIST when something stands at the name (a link there too, not
  // followed), ELOOP for a link among the folders, ENOENT or ENOTDIR when the
  // held folder is no longer there.
  TFileHandle CreateIn(const std::string& name) const;
  // Removes the file `name` of the held folder, its path resolved from the
  // base folder as CreateIn does (a file it made and must take back).
  bool RemoveIn(const std::string& name) const;
  // Opens the held folder again from the base folder without any link on the
  // way, for work on an existing file that must stay inside the folder that
  // is there now. A descriptor the caller closes, or -1: also (ESTALE) when
  // the folder there now is another one than the held folder, whose look at
  // the name may not hold for it.
  TFileHandle Reopen() const;
  // The held folder's descriptor (-1 when none is held). It may have moved
  // since it was taken: fit for questions and for nameless files, which
  // get a name there only after Reopen has found it still in its place.
  TFileHandle Handle() const;
  // Changes whenever the folder held changes (another one, or none): work
  // begun in a held folder is known to be in the one held now while this
  // stays the same.
  uint64_t Generation() const { return generation_; }

private:
  // The folder that stands at the held folder's path now, reached from the
  // base folder without links (POSIX descriptor), or -1.
  int OpenNow() const;

  std::string base_;
  int baseFd_ = -1;
  bool held_ = false;
  std::string folder_;    // the held folder's path, as the caller gave it
  std::string relative_;  // the same below the base folder; empty for the base folder itself
  int folderFd_ = -1;     // -1 when the held folder is the base folder
  uint64_t generation_ = 0;
  // The held folder's identity, learnt when first asked for.
  mutable bool identityKnown_ = false;
  mutable uint64_t device_ = 0, inode_ = 0;
};
