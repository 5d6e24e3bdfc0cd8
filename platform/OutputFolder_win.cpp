// Windows writes every file by its path: nothing is ever held.
#include "platform/OutputFolder.h"

#include <cerrno>

// No descriptor is ever opened on this system, so there is none to close here.
void TOutputFolder::Reset() {
  ++generation_;
  held_ = false;
  identityKnown_ = false;
  folder_.clear();
  relative_.clear();
  base_.clear();
}

// The reset advances the generation even though nothing was held, so a number remembered before
// this call no longer matches.
TFolderFound TOutputFolder::Hold(const std::string&, const std::string&) {
  Reset();
  return TFolderFound::Unknown;
}

// The caller's name string is left untouched.
bool TOutputFolder::NameInHeld(const std::string&, std::string&) const { return false; }

bool TOutputFolder::FileExistsIn(const std::string&) const { return false; }

// ENOSYS keeps this failure distinct from EEXIST, which would mean that something stands at the
// name.
TFileHandle TOutputFolder::CreateIn(const std::string&) const {
  errno = ENOSYS;
  return -1;
}

bool TOutputFolder::RemoveIn(const std::string&) const { return false; }

TFileHandle TOutputFolder::Reopen() const { return -1; }

int TOutputFolder::OpenNow() const { return -1; }

TFileHandle TOutputFolder::Handle() const { return -1; }
