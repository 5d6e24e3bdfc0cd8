// The files that a package puts into an installation, worked out from its
// entries' names before anything is written: each name must lead to a file
// of its own inside the installation, as the system's file functions will
// read it. A name that leaves the installation, an empty one, one the system
// would not create as a plain file, and two names that the system takes for
// one file (or for a file and a folder at once) refuse the whole package.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transaction/TransactionProblem.h"
#include "transaction/UpdateTransaction.h"

// A file entry of the package: its name as stored ('/' between folders, and
// on Windows '\' as well) and its declared size.
struct PackageFile {
  std::string name;
  uint64_t size = 0;
};

enum class PlacementProblem {
  None,
  EmptyName,      // no file name at all
  LeavesFolder,   // a ".." component
  NotAFileName,   // a component the system does not create as a plain name
  SameFile,       // the system finds the file of an earlier entry under it
  FileAndFolder,  // one name would be a file for one entry, a folder for another
};

struct PlacementRefusal {
  PlacementProblem problem = PlacementProblem::None;
  std::size_t position = 0;  // of the refused entry in the package, from 1
  std::string entry;         // its name
  std::string other;         // the earlier entry it collides with
};

// The plan of `files`, sorted by path, in `plan`: each path below the
// installation with the system's separator, "." and empty components left
// out (the system reads "a//./b" as "a/b") and each component as the system
// stores it. The first entry that cannot be placed, in package order, when
// one cannot (`plan` is then incomplete).
PlacementRefusal PlanPackage(const std::vector<PackageFile>& files, std::vector<PlannedFile>& plan);

// The first way in which staging differs from the plan: a planned file
// missing or of another size, or a file that the plan does not have. None
// when staging holds exactly the plan.
std::optional<TransactionProblem> StagingProblem(const std::string& staging, const std::vector<PlannedFile>& plan);

// The first planned file that does not stand in the installation, under its
// own name, with its size. None when every one does.
std::optional<TransactionProblem> MissingFromInstallation(const std::string& installation,
                                                          const std::vector<PlannedFile>& plan);
