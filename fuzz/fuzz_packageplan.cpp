// The updater's plan of a package from its entries' names: the input is a
// list of names, one per line. Whatever the names, a refusal names one of
// them, and an accepted plan holds one path per name, each inside the
// installation and with components the system stores as they are, no two
// of them the same file, none of them a folder of another.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/FileNames.h"
#include "platform/FileSystem.h"
#include "transaction/PackagePlan.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> Components(const std::string& relative) {
  std::vector<std::string> components;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= relative.size(); ++i) {
    if (i == relative.size() || relative[i] == PathSeparator) {
      components.push_back(relative.substr(start, i - start));
      start = i + 1;
    }
  }
  return components;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<PackageFile> files;
  for (std::size_t start = 0; start <= text.size() && files.size() < 256;) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    files.push_back({text.substr(start, end - start), end - start});
    start = end + 1;
  }

  std::vector<PlannedFile> plan;
  const PlacementRefusal refusal = PlanPackage(files, plan);
  if (refusal.problem != PlacementProblem::None) {
    Require(refusal.position >= 1 && refusal.position <= files.size());
    Require(refusal.entry == files[refusal.position - 1].name);
    return 0;
  }
  Require(plan.size() == files.size());
  std::set<std::string> fileKeys, folderKeys;
  for (const PlannedFile& file : plan) {
    std::string key;
    for (const std::string& component : Components(file.relative)) {
      Require(!component.empty() && component != "." && component != "..");
      Require(component.find('/') == std::string::npos && component.find('\0') == std::string::npos);
      Require(IsPlainFileName(component) && StoredFileName(component) == component);
      if (!key.empty()) {
        folderKeys.insert(key);
        key += '/';
      }
      key += FileNameKey(component);
    }
    Require(fileKeys.insert(key).second);
  }
  for (const std::string& folder : folderKeys) Require(fileKeys.count(folder) == 0);
  return 0;
}
