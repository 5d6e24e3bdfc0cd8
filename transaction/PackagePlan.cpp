/*
 * Turns the entry names of a package into a sorted list of relative paths, then compares that list
 * with what is on disk. PlanPackage refuses names that cannot be placed or that collide;
 * StagingProblem checks the staged files before a swap changes anything, and
 * MissingFromInstallation checks the result after the last change. All three compare names through
 * FileNameKey rather than by their raw bytes, so that two spellings the system takes for one file
 * count as one.
 */
#include "transaction/PackagePlan.h"

#include <algorithm>
#include <map>

#include "platform/DurableFiles.h"
#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "transaction/UpdateTransactionFiles.h"

namespace {

bool IsNameSeparator(char c) { return c == '/' || c == PathSeparator; }

// The components of a name as the system stores them, or the problem that
// keeps it from being placed.
PlacementProblem Components(const std::string& name, std::vector<std::string>& components) {
  // PlanPackage passes the same vector for each entry, so the components of the previous name must
  // go first.
  components.clear();
  // A name ends at a zero byte for the system's file functions.
  const std::string text = name.substr(0, name.find('\0'));
  if (text.empty()) return PlacementProblem::EmptyName;
  // The bound includes text.size() so that the last component is handled too; start then becomes
  // size + 1 and ends the loop. "docs/" yields "docs" and an empty component, which is skipped,
  // leaving a file named "docs".
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = start;
    while (end < text.size() && !IsNameSeparator(text[end])) ++end;
    const std::string component = text.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    // Refused even where the path would come back inside, as in "a/../b": components are never
    // resolved against each other.
    if (component == "..") return PlacementProblem::LeavesFolder;
    if (!IsPlainFileName(component)) return PlacementProblem::NotAFileName;
    components.push_back(StoredFileName(component));
  }
  return components.empty() ? PlacementProblem::EmptyName : PlacementProblem::None;
}

// The key of a path of the plan: equal for two paths that the system takes
// for one file.
std::string PathKey(const std::string& relative) {
  // Joins with '/' whichever separator the path used, so planned and staged paths meet on one
  // form. Empty components are not dropped here, unlike in Components.
  std::string key;
  for (std::size_t start = 0; start <= relative.size();) {
    std::size_t end = start;
    while (end < relative.size() && !IsNameSeparator(relative[end])) ++end;
    if (!key.empty()) key += '/';
    key += FileNameKey(relative.substr(start, end - start));
    start = end + 1;
  }
  return key;
}

TransactionProblem FileProblem(TransactionProblemKind kind, const std::string& path, uint64_t expected = 0,
                               uint64_t found = 0) {
  // The two zeros fill needed and available, which belong to space problems only.
  return TransactionProblem{kind, path, {}, 0, 0, expected, found};
}

}  // namespace

PlacementRefusal PlanPackage(const std::vector<PackageFile>& files, std::vector<PlannedFile>& plan) {
  plan.clear();
  // Every file and every folder of the plan by the key under which the
  // system finds it, with the entry that put it there.
  std::map<std::string, std::size_t> fileKeys, folderKeys;
  std::vector<std::string> components;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& name = files[i].name;
    // Passing files.size() as `other` means that no earlier entry is involved, and refusal.other
    // stays empty.
    auto refuse = [&](PlacementProblem problem, std::size_t other) {
      PlacementRefusal refusal{problem, i + 1, name, {}};
      if (other < files.size()) refusal.other = files[other].name;
      return refusal;
    };
    const PlacementProblem problem = Components(name, components);
    if (problem != PlacementProblem::None) return refuse(problem, files.size());

    std::string relative, key;
    for (std::size_t c = 0; c < components.size(); ++c) {
      if (c > 0) {
        relative += PathSeparator;
        key += '/';
      }
      relative += components[c];
      key += FileNameKey(components[c]);
      const bool last = c + 1 == components.size();
      if (!last) {
        // A folder of this file that an earlier entry has as its file.
        const auto file = fileKeys.find(key);
        // At this point key covers only the leading folders. With "a" before "a/b", the second
        // entry stops here, because key "a" is already a file; the opposite order is caught by the
        // folderKeys lookup after the loop.
        if (file != fileKeys.end()) return refuse(PlacementProblem::FileAndFolder, file->second);
        // emplace keeps an existing key, so a later refusal names the first entry that needed this
        // folder.
        folderKeys.emplace(key, i);
      }
    }
    const auto same = fileKeys.find(key);
    if (same != fileKeys.end()) return refuse(PlacementProblem::SameFile, same->second);
    const auto folder = folderKeys.find(key);
    if (folder != folderKeys.end()) return refuse(PlacementProblem::FileAndFolder, folder->second);
    fileKeys.emplace(key, i);
    plan.push_back({relative, files[i].size});
  }
  // Reached only when every entry was placed; after a refusal the plan keeps package order and
  // lacks the rest.
  std::sort(plan.begin(), plan.end(),
            [](const PlannedFile& a, const PlannedFile& b) { return a.relative < b.relative; });
  return {};
}

std::optional<TransactionProblem> StagingProblem(const std::string& staging, const std::vector<PlannedFile>& plan) {
  std::map<std::string, const PlannedFile*> planned;
  // The map points into `plan`, so the plan must not change while the check runs.
  for (const PlannedFile& file : plan) planned[PathKey(file.relative)] = &file;
  std::map<std::string, uint64_t> staged;
  for (const PlannedFile& file : transaction::FilesBelow(staging)) {
    const std::string key = PathKey(file.relative);
    const auto entry = planned.find(key);
    if (entry == planned.end()) return FileProblem(TransactionProblemKind::StagedUnplanned, file.relative);
    if (entry->second->size != file.size)
      return FileProblem(TransactionProblemKind::StagedSizeDiffers, file.relative, entry->second->size, file.size);
    // Remembers which planned files were met, so that the second loop can find those that were
    // not.
    staged[key] = file.size;
  }
  for (const PlannedFile& file : plan)
    if (staged.count(PathKey(file.relative)) == 0)
      return FileProblem(TransactionProblemKind::StagedMissing, file.relative);
  return std::nullopt;
}

std::optional<TransactionProblem> MissingFromInstallation(const std::string& installation,
                                                          const std::vector<PlannedFile>& plan) {
  // Each folder is read once: the names its files stand under, with their sizes.
  std::map<std::string, std::map<std::string, uint64_t>> folders;
  // The listing is compared by name and size only; contents are not read.
  for (const PlannedFile& file : plan) {
    const std::string folder = transaction::ParentOf(file.relative);
    auto listed = folders.find(folder);
    if (listed == folders.end()) {
      listed = folders.emplace(folder, std::map<std::string, uint64_t>()).first;
      std::vector<FolderEntry> entries;
      // A folder that cannot be listed keeps its empty map, so the first planned file looked up in
      // it is reported as missing.
      if (ListFolder(transaction::Join(installation, folder), entries))
        for (const FolderEntry& entry : entries)
          if (entry.kind == PathKind::File) listed->second[FileNameKey(entry.name)] = entry.size;
    }
    // The + 1 steps over the separator: "docs/a.txt" with folder "docs" gives substr(5), "a.txt".
    const std::string name = folder.empty() ? file.relative : file.relative.substr(folder.size() + 1);
    const auto found = listed->second.find(FileNameKey(name));
    // An absent file and one of the wrong size give the same problem, with the planned size as
    // expected and found left at zero.
    if (found == listed->second.end() || found->second != file.size)
      return FileProblem(TransactionProblemKind::NotInInstallation, file.relative, file.size);
  }
  return std::nullopt;
}
