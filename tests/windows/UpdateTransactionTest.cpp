// The update transaction on Windows: the system's own move, replace and flush
// calls, a file held open without sharing, read-only files, a process ended
// at every step of the swap, undone afterwards from the journal, a second
// updater refused without touching the first one's work, and a plan found
// incomplete after the swap.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <map>
#include <string>

#include "transaction/PackagePlan.h"
#include "transaction/UpdateTransaction.h"
#include "platform/DurableFiles.h"
#include "tests/windows/WinTestSupport.h"

namespace {

// relative path -> content, with "[ro] " in front of read-only files and
// "<folder>" for folders.
using Snapshot = std::map<std::string, std::string>;

void Take(const std::string& root, const std::string& relative, Snapshot& snapshot) {
  const std::string folder = relative.empty() ? root : root + "\\" + relative;
  for (const std::string& name : NamesIn(folder)) {
    const std::string child = relative.empty() ? name : relative + "\\" + name;
    const std::string path = root + "\\" + child;
    if (IsFolder(path)) {
      snapshot[child] = "<folder>";
      Take(root, child, snapshot);
    } else {
      std::string bytes;
      TryReadFile(path, bytes);
      const bool readOnly = (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY) != 0;
      snapshot[child] = (readOnly ? "[ro] " : "") + bytes;
    }
  }
}

Snapshot SnapshotOf(const std::string& root) {
  Snapshot snapshot;
  Take(root, "", snapshot);
  return snapshot;
}

void Write(const std::string& path, const std::string& bytes) {
  const std::size_t last = path.find_last_of('\\');
  CreateDirectoryA(path.substr(0, last).c_str(), nullptr);
  ASSERT_TRUE(TryWriteFile(path, bytes)) << path;
}

void MakeReadOnly(const std::string& path) { ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY)); }

class WindowsTransaction : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    scratch = MakeScratchFolder("transaction");
    ASSERT_FALSE(scratch.empty());
    webRoot = scratch + "\\wwwroot";
    installation = webRoot + "\\orvade_local";
    ASSERT_TRUE(CreateDirectoryA(webRoot.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(installation.c_str(), nullptr));
    // The old installation: a read-only file that the package replaces, one
    // it keeps, and a folder it adds to.
    Write(installation + "\\default.asp", "old default");
    MakeReadOnly(installation + "\\default.asp");
    Write(installation + "\\cad\\antigo.asp", "kept");
    Write(installation + "\\cad\\pessoa.asp", "old pessoa");
    places = PlacesFor(installation, webRoot);
    places.renames = GetParam();
  }
  void TearDown() override { RemoveTree(scratch); }

  // The package's files, as staging would hold them; the plan of them.
  std::vector<PlannedFile> Stage(UpdateTransaction& transaction) {
    transaction.PrepareStaging();
    Write(places.staging + "\\default.asp", "new default");
    MakeReadOnly(places.staging + "\\default.asp");
    Write(places.staging + "\\cad\\pessoa.asp", "new pessoa");
    Write(places.staging + "\\cad\\js\\valida.js", "new valida");
    return {{"cad\\js\\valida.js", 10}, {"cad\\pessoa.asp", 10}, {"default.asp", 11}};
  }

  std::string scratch, webRoot, installation;
  TransactionPlaces places;
};

TEST(WindowsDurableFiles, RenameReplacesOnlyWhenAsked) {
  const std::string folder = MakeScratchFolder("rename");
  Write(folder + "\\a", "A");
  Write(folder + "\\b", "B");
  EXPECT_FALSE(RenamePath(folder + "\\a", folder + "\\b", false));
  std::string bytes;
  ASSERT_TRUE(TryReadFile(folder + "\\b", bytes));
  EXPECT_EQ(bytes, "B");
  EXPECT_TRUE(RenamePath(folder + "\\a", folder + "\\b", true));
  ASSERT_TRUE(TryReadFile(folder + "\\b", bytes));
  EXPECT_EQ(bytes, "A");
  EXPECT_FALSE(IsFile(folder + "\\a"));
  RemoveTree(folder);
}

TEST(WindowsDurableFiles, ReadOnlyFileIsFlushedAndStaysReadOnly) {
  const std::string folder = MakeScratchFolder("flush");
  Write(folder + "\\ro.txt", "data");
  MakeReadOnly(folder + "\\ro.txt");
  EXPECT_TRUE(FlushFileByName(folder + "\\ro.txt")) << GetLastError();
  EXPECT_NE(GetFileAttributesA((folder + "\\ro.txt").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_FALSE(FlushFileByName(folder + "\\missing.txt"));
  EXPECT_TRUE(FlushFolder(folder));
  EXPECT_TRUE(RemoveFileForced(folder + "\\ro.txt"));
  RemoveTree(folder);
}

TEST(WindowsDurableFiles, ExclusiveFileIsRefusedToASecondOpener) {
  const std::string folder = MakeScratchFolder("exclusive");
  bool held = true;
  const TFileHandle first = OpenExclusiveFile(folder + "\\journal", true, held);
  ASSERT_NE(first, InvalidFileHandle);
  EXPECT_FALSE(held);
  const TFileHandle second = OpenExclusiveFile(folder + "\\journal", false, held);
  EXPECT_EQ(second, InvalidFileHandle);
  EXPECT_TRUE(held);
  FileClose(first);
  const TFileHandle third = OpenExclusiveFile(folder + "\\journal", false, held);
  EXPECT_NE(third, InvalidFileHandle);
  FileClose(third);
  RemoveTree(folder);
}

TEST_P(WindowsTransaction, ReadOnlyFileIsReplacedAndNothingIsLeft) {
  const Snapshot before = SnapshotOf(installation);
  {
    UpdateTransaction transaction(places);
    transaction.Apply(Stage(transaction));
    EXPECT_EQ(transaction.Replaced(), 2);
    EXPECT_EQ(transaction.Added(), 1);
    transaction.Commit();
  }
  Snapshot expected = before;
  expected["default.asp"] = "[ro] new default";
  expected["cad\\pessoa.asp"] = "new pessoa";
  expected["cad\\js"] = "<folder>";
  expected["cad\\js\\valida.js"] = "new valida";
  EXPECT_EQ(SnapshotOf(installation), expected);
  EXPECT_EQ(NamesIn(scratch), std::vector<std::string>{"wwwroot"});
}

TEST_P(WindowsTransaction, FileHeldOpenWithoutSharingUndoesTheSwap) {
  // The package's last file is held open by another program (as IIS holds
  // its files), after the others have been swapped.
  Write(installation + "\\zz.asp", "held");
  const Snapshot before = SnapshotOf(installation);
  HANDLE held = CreateFileA((installation + "\\zz.asp").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  {
    UpdateTransaction transaction(places);
    std::vector<PlannedFile> plan = Stage(transaction);
    Write(places.staging + "\\zz.asp", "new zz");
    plan.push_back({"zz.asp", 6});
    try {
      transaction.Apply(plan);
      ADD_FAILURE() << "the swap went through a file held open without sharing";
    } catch (const SwapFailed& e) {
      EXPECT_TRUE(e.Restored());
      EXPECT_EQ(std::string(e.what()).rfind("zz.asp: ", 0), 0u) << e.what();
    }
  }
  CloseHandle(held);
  EXPECT_EQ(SnapshotOf(installation), before);
  EXPECT_EQ(NamesIn(scratch), std::vector<std::string>{"wwwroot"});
}

// Ends the process at the step named by the environment; run by the next test
// as a program of its own.
TEST_P(WindowsTransaction, DISABLED_CrashChild) {
  const char* step = std::getenv("ORVADE_CRASH_STEP");
  ASSERT_NE(step, nullptr);
  const int killAt = std::atoi(step);
  SetSwapStepHook([killAt](int reached) {
    if (reached == killAt) TerminateProcess(GetCurrentProcess(), 3);
  });
  places = PlacesFor(std::getenv("ORVADE_CRASH_INSTALLATION"), std::getenv("ORVADE_CRASH_WEBROOT"));
  places.renames = GetParam();
  UpdateTransaction transaction(places);
  transaction.Apply(Stage(transaction));
  transaction.Commit();
}

TEST_P(WindowsTransaction, EndedAtEveryStepIsUndoneFromTheJournal) {
  char self[MAX_PATH + 1] = {};
  ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  const Snapshot before = SnapshotOf(installation);
  SetEnvironmentVariableA("ORVADE_CRASH_INSTALLATION", installation.c_str());
  SetEnvironmentVariableA("ORVADE_CRASH_WEBROOT", webRoot.c_str());
  const std::string filter =
      std::string("--gtest_filter=*WindowsTransaction.DISABLED_CrashChild/") + (GetParam() ? "1" : "0");
  int completedAt = 0;
  for (int step = 1; step < 40 && completedAt == 0; ++step) {
    SetEnvironmentVariableA("ORVADE_CRASH_STEP", std::to_string(step).c_str());
    const long code = RunProgram({self, filter, "--gtest_also_run_disabled_tests"}, scratch + "\\child.txt");
    DeleteFileA((scratch + "\\child.txt").c_str());
    if (code == 0) {
      completedAt = step;
      break;
    }
    ASSERT_EQ(code, 3) << "step " << step;
    const std::vector<RecoveryReport> reports = RecoverInterruptedUpdates(WorkFoldersFor(webRoot), nullptr);
    ASSERT_EQ(reports.size(), 1u) << "step " << step;
    EXPECT_EQ(reports[0].problem, "") << "step " << step;
    EXPECT_EQ(reports[0].untouched, step == 1) << "step " << step;
    if (reports[0].committed) {
      // The swap had completed: put the old installation back for the next step.
      EXPECT_EQ(SnapshotOf(installation).at("cad\\js\\valida.js"), "new valida");
      RemoveTree(installation);
      CreateDirectoryA(installation.c_str(), nullptr);
      Write(installation + "\\default.asp", "old default");
      MakeReadOnly(installation + "\\default.asp");
      Write(installation + "\\cad\\antigo.asp", "kept");
      Write(installation + "\\cad\\pessoa.asp", "old pessoa");
    } else {
      EXPECT_TRUE(reports[0].restored) << "step " << step;
    }
    EXPECT_EQ(SnapshotOf(installation), before) << "step " << step;
    EXPECT_EQ(NamesIn(scratch), std::vector<std::string>{"wwwroot"}) << "step " << step;
  }
  // The journal (made before staging), the whole swap recorded, the new
  // folder and file (a change each), the two replaced files (two changes
  // each), the commit mark: 9 steps, so the run told to end at step 10
  // completes.
  EXPECT_EQ(completedAt, 10);
}

// A second updater of the same installation, refused while the first stages
// its files, leaves the first one's journal and staging as they were.
TEST_P(WindowsTransaction, SecondUpdaterLeavesTheFirstOnesWorkAlone) {
  UpdateTransaction first(places);
  const std::vector<PlannedFile> plan = Stage(first);
  const Snapshot staged = SnapshotOf(places.staging);
  {
    UpdateTransaction second(PlacesFor(installation, webRoot));
    try {
      second.PrepareStaging();
      ADD_FAILURE() << "a second updater was let in";
    } catch (const TransactionRefused& e) {
      EXPECT_EQ(e.Problem().kind, TransactionProblemKind::UpdateInProgress) << e.what();
    }
  }
  EXPECT_EQ(SnapshotOf(places.staging), staged);
  EXPECT_TRUE(IsFile(places.journal));
  first.Apply(plan);
  EXPECT_EQ(first.Replaced(), 2);
  first.Commit();
  EXPECT_EQ(NamesIn(scratch), std::vector<std::string>{"wwwroot"});
}

// A planned file that is not in the installation once the swap is done (here
// taken away by another program right after it was moved in) fails the swap,
// which is undone.
TEST_P(WindowsTransaction, IncompletePlanAfterTheSwapIsUndone) {
  const Snapshot before = SnapshotOf(installation);
  // Step 4: the journal, the whole swap recorded, the folder cad\js, then
  // valida.js's move.
  int steps = 0;
  SetSwapStepHook([&](int) {
    if (++steps == 4) {
      EXPECT_TRUE(DeleteFileA((installation + "\\cad\\js\\valida.js").c_str()));
    }
  });
  {
    UpdateTransaction transaction(places);
    try {
      transaction.Apply(Stage(transaction));
      ADD_FAILURE() << "an incomplete plan passed";
    } catch (const SwapFailed& e) {
      EXPECT_TRUE(e.Restored());
      const std::optional<TransactionProblem> problem = e.Problem();
      EXPECT_TRUE(problem && problem->kind == TransactionProblemKind::NotInInstallation &&
                  problem->path == "cad\\js\\valida.js")
          << e.what();
    }
  }
  SetSwapStepHook(nullptr);
  EXPECT_EQ(SnapshotOf(installation), before);
  EXPECT_EQ(NamesIn(scratch), std::vector<std::string>{"wwwroot"});
}

INSTANTIATE_TEST_SUITE_P(RenamesAndCopies, WindowsTransaction, ::testing::Bool());

// Package names as Windows reads them: a name that leaves the installation
// through '\', one the system would not create as named, and two names that
// it takes for one file refuse the package; the refused entry is named with
// the earlier one it collides with.
struct PlanCase {
  const char* label;
  std::vector<std::string> names;
  PlacementProblem problem;
  std::string entry;
  std::string other;
};

TEST(WindowsPackagePlan, NamesThatCannotBePlaced) {
  // "Ação.asp" and "AÇÃO.asp" in the ANSI code page 1252.
  const std::string lower = "A\xE7\xE3o.asp", upper = "A\xC7\xC3O.asp";
  const std::vector<PlanCase> cases = {
      {"backslashes climb out", {"default.asp", "..\\..\\x.asp"}, PlacementProblem::LeavesFolder, "..\\..\\x.asp", ""},
      {"mixed separators climb out", {"cad/..\\..\\x.asp"}, PlacementProblem::LeavesFolder, "cad/..\\..\\x.asp", ""},
      {"case", {"A.asp", "a.asp"}, PlacementProblem::SameFile, "a.asp", "A.asp"},
      {"case of a folder", {"Cad/x.asp", "cad/X.ASP"}, PlacementProblem::SameFile, "cad/X.ASP", "Cad/x.asp"},
      {"case beyond ASCII", {lower, upper}, PlacementProblem::SameFile, upper, lower},
      {"a trailing dot", {"a.asp", "a.asp."}, PlacementProblem::SameFile, "a.asp.", "a.asp"},
      {"a trailing space", {"a.asp", "a.asp "}, PlacementProblem::SameFile, "a.asp ", "a.asp"},
      {"a trailing dot on a folder",
       {"cad./x.asp", "cad/x.asp"},
       PlacementProblem::SameFile,
       "cad/x.asp",
       "cad./x.asp"},
      {"a file and a folder by case", {"img", "IMG/x.gif"}, PlacementProblem::FileAndFolder, "IMG/x.gif", "img"},
      {"a stream of a file", {"a.asp:stream"}, PlacementProblem::NotAFileName, "a.asp:stream", ""},
      {"a drive", {"C:/x.asp"}, PlacementProblem::NotAFileName, "C:/x.asp", ""},
      {"a device name", {"cad/con.asp"}, PlacementProblem::NotAFileName, "cad/con.asp", ""},
      {"a device name as a folder", {"LPT1/x.asp"}, PlacementProblem::NotAFileName, "LPT1/x.asp", ""},
      {"a wildcard", {"a*.asp"}, PlacementProblem::NotAFileName, "a*.asp", ""},
      {"dots only", {"cad/..."}, PlacementProblem::NotAFileName, "cad/...", ""},
      {"an empty name", {"a.asp", ""}, PlacementProblem::EmptyName, "", ""},
  };
  for (const PlanCase& c : cases) {
    std::vector<PackageFile> files;
    for (const std::string& name : c.names) files.push_back({name, 1});
    std::vector<PlannedFile> plan;
    const PlacementRefusal refusal = PlanPackage(files, plan);
    EXPECT_EQ(refusal.problem, c.problem) << c.label;
    EXPECT_EQ(refusal.entry, c.entry) << c.label;
    EXPECT_EQ(refusal.other, c.other) << c.label;
  }
}

TEST(WindowsPackagePlan, PlacedNamesAreThoseTheSystemStores) {
  std::vector<PlannedFile> plan;
  const PlacementRefusal refusal =
      PlanPackage({{"/default.asp", 3}, {"cad//./a.asp.", 4}, {"Cad\\b.asp", 5}, {"con_x.asp", 6}}, plan);
  EXPECT_EQ(refusal.problem, PlacementProblem::None) << refusal.entry;
  ASSERT_EQ(plan.size(), 4u);
  EXPECT_EQ(plan[0].relative, "Cad\\b.asp");
  EXPECT_EQ(plan[1].relative, "cad\\a.asp");
  EXPECT_EQ(plan[1].size, 4u);
  EXPECT_EQ(plan[2].relative, "con_x.asp");
  EXPECT_EQ(plan[3].relative, "default.asp");
}

}  // namespace
