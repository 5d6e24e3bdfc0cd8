// Package names that cannot each become a file of their own inside the
// installation: the whole package is refused, naming the first such entry
// and the earlier entry it collides with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transaction/PackagePlan.h"

namespace {

// One refused package and the exact refusal expected for it; the order of names matters, because
// the later entry of a colliding pair is the one reported.
struct RefusedCase {
  const char* label;
  std::vector<std::string> names;  // the package's entries, in directory order
  PlacementProblem problem;
  // Counted from 1, not 0: "../../x" as the first name gives 1, and the second "default.asp" of
  // three names gives 3.
  std::size_t position;
  std::string entry;
  // The earlier entry of a collision, spelled as the package has it; empty when the name is
  // refused on its own, as for LeavesFolder and EmptyName.
  std::string other;
};

// Spellings are compared by the place they lead to, yet reported unchanged: "cad//x.asp" then
// "cad/x.asp" refuses the second, plain name and gives the first as other.
const RefusedCase RefusedCases[] = {
    {"climbs into the work folder",
     {"default.asp", "../.orvade-atualizacao/x"},
     PlacementProblem::LeavesFolder,
     2,
     "../.orvade-atualizacao/x",
     ""},
    {"climbs out of the web root", {"../../x", "default.asp"}, PlacementProblem::LeavesFolder, 1, "../../x", ""},
    {"climbs out from a subfolder",
     {"default.asp", "cad/../../x"},
     PlacementProblem::LeavesFolder,
     2,
     "cad/../../x",
     ""},
    {"an empty name", {"default.asp", ""}, PlacementProblem::EmptyName, 2, "", ""},
    {"a '.' folder names the same file",
     {"cad/cad_pessoa.asp", "cad/./cad_pessoa.asp"},
     PlacementProblem::SameFile,
     2,
     "cad/./cad_pessoa.asp",
     "cad/cad_pessoa.asp"},
    {"a doubled separator names the same file",
     {"cad//x.asp", "cad/x.asp"},
     PlacementProblem::SameFile,
     2,
     "cad/x.asp",
     "cad//x.asp"},
    {"a leading separator names the same file",
     {"default.asp", "/default.asp"},
     PlacementProblem::SameFile,
     2,
     "/default.asp",
     "default.asp"},
    {"the same name twice",
     {"default.asp", "cad/x.asp", "default.asp"},
     PlacementProblem::SameFile,
     3,
     "default.asp",
     "default.asp"},
    {"a file below a file",
     {"img/logo.gif", "img/logo.gif/x"},
     PlacementProblem::FileAndFolder,
     2,
     "img/logo.gif/x",
     "img/logo.gif"},
    {"a file where a folder of the package goes",
     {"cad/js/x/y.js", "cad/js/x"},
     PlacementProblem::FileAndFolder,
     2,
     "cad/js/x",
     "cad/js/x/y.js"},
};

}  // namespace

TEST(PackagePlan, RefusesNamesThatCannotBePlaced) {
  for (const RefusedCase& c : RefusedCases) {
    std::vector<PackageFile> files;
    // The size 10 is arbitrary and equal for each entry, so only the names differ between rows.
    for (const std::string& name : c.names) files.push_back({name, 10});
    std::vector<PlannedFile> plan;
    const PlacementRefusal refusal = PlanPackage(files, plan);
    // Non-fatal checks labelled with the row let the remaining rows run after a mismatch.
    EXPECT_EQ(int(refusal.problem), int(c.problem)) << c.label;
    EXPECT_EQ(refusal.position, c.position) << c.label;
    EXPECT_EQ(refusal.entry, c.entry) << c.label;
    EXPECT_EQ(refusal.other, c.other) << c.label;
  }
}
