// The swap and its undo in one process, without a database: a plan found
// incomplete before or after the swap, and an undo that cannot take out a
// folder it made, which keeps the backup for good and is finished by a later
// recovery once the folder can go.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"
#include "platform/DurableFiles.h"
#include "transaction/TransactionProblem.h"
#include "transaction/UpdateTransaction.h"

namespace {

const testcommon::WriteOptions WithFolders{.CreateFolders = true};

// The package: one installed file replaced, one new file in a new folder,
// and default.asp replaced last.
const std::map<std::string, std::string> PackageFiles = {
    {"cad/cad_pessoa.asp", std::string(5000, 'x') + "\r\nfim\r\n"},
    {"cad/js/valida.js", "function valida() { return true; }\n"},
    {"default.asp", "<% ' new default %>\r\n"},
};

std::string Native(std::string relative) {
#ifdef _WIN32
  for (char& c : relative)
    if (c == '/') c = '\\';
#endif
  return relative;
}

// An installation under a web root, its work places, and the package staged.
struct Update {
  testcommon::TempFolder root{"swap"};
  std::string webRoot = root / "www";
  std::string installation = root / "www/orvade_local";
  TransactionPlaces places;
  std::map<std::string, std::string> before;

  Update() {
    Write("default.asp", "<% ' old default %>\r\n");
    Write("cad/cad_pessoa.asp", "old pessoa");
    Write("cad/antigo.asp", "a file that the package does not have");
    before = Files();
    places = PlacesFor(installation, webRoot);
  }
  void Write(const std::string& relative, const std::string& content) const {
    testcommon::WriteFile(installation + "/" + relative, content, WithFolders);
  }
  // Stages the package for `transaction` and returns its plan.
  std::vector<PlannedFile> Stage(UpdateTransaction& transaction) const {
    transaction.PrepareStaging();
    std::vector<PlannedFile> plan;
    for (const auto& [name, content] : PackageFiles) {
      testcommon::WriteFile(places.staging + "/" + name, content, WithFolders);
      plan.push_back({Native(name), content.size()});
    }
    return plan;
  }
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const char* name : {"default.asp", "cad/cad_pessoa.asp", "cad/antigo.asp", "cad/js/valida.js"}) {
      const std::string path = installation + "/" + name;
      files[name] =
          KindOfPath(path) == PathKind::Folder ? "<folder>" : testcommon::TryReadFile(path).value_or("<missing>");
    }
    files["cad/js"] = KindOfPath(installation + "/cad/js") == PathKind::Missing ? "<missing>" : "<present>";
    return files;
  }
  // Nothing of the update is left beside the web root.
  bool NothingLeft() const { return KindOfPath(places.workFolder) == PathKind::Missing; }
};

// Runs `action` at the `at`-th step of the swap from now on.
class StepHook {
public:
  StepHook(int at, std::function<void()> action) {
    SetSwapStepHook([this, at, action](int) {
      if (++steps_ == at) action();
    });
  }
  ~StepHook() { SetSwapStepHook(nullptr); }

private:
  int steps_ = 0;
};

}  // namespace

// A staged file taken away before the swap: refused, nothing changed.
TEST(Swap, StagedFileGoneBeforeTheSwapIsRefused) {
  Update update;
  {
    UpdateTransaction transaction(update.places);
    const std::vector<PlannedFile> plan = update.Stage(transaction);
    ASSERT_TRUE(RemoveFileForced(update.places.staging + "/cad/cad_pessoa.asp"));
    try {
      transaction.Apply(plan);
      FAIL() << "applied without a staged file";
    } catch (const TransactionRefused& e) {
      EXPECT_EQ(int(e.Problem().kind), int(TransactionProblemKind::StagedMissing));
      EXPECT_EQ(e.Problem().path, Native("cad/cad_pessoa.asp"));
    }
  }
  EXPECT_EQ(update.Files(), update.before);
  EXPECT_TRUE(update.NothingLeft());
}

// A file moved in and then taken away by another program before the patch
// mark: the swap fails and is undone (steps after staging: the swap
// recorded, then cad_pessoa.asp's backup and move in).
TEST(Swap, InstalledFileGoneAfterTheSwapIsUndone) {
  Update update;
  {
    UpdateTransaction transaction(update.places);
    const std::vector<PlannedFile> plan = update.Stage(transaction);
    const StepHook hook(3, [&] { RemoveFileForced(update.installation + "/cad/cad_pessoa.asp"); });
    try {
      transaction.Apply(plan);
      FAIL() << "applied an incomplete plan";
    } catch (const SwapFailed& e) {
      EXPECT_TRUE(e.Restored());
      ASSERT_TRUE(e.Problem().has_value());
      EXPECT_EQ(int(e.Problem()->kind), int(TransactionProblemKind::NotInInstallation));
      EXPECT_EQ(e.Problem()->path, Native("cad/cad_pessoa.asp"));
      EXPECT_EQ(e.Problem()->expected, PackageFiles.at("cad/cad_pessoa.asp").size());
    }
  }
  EXPECT_EQ(update.Files(), update.before);
  EXPECT_TRUE(update.NothingLeft());
}

// The swap fails at its last file (a folder stands where default.asp goes)
// after another program has written into the folder cad/js that the swap
// made: the undo cannot take that folder out, says which, and keeps the
// backup. Recovery then fails the same way until the intruder is gone; it
// completes afterwards, still keeping the backup.
TEST(Undo, AFolderThatCannotGoKeepsTheBackup) {
  Update update;
  ASSERT_TRUE(RemoveFileForced(update.installation + "/default.asp"));
  update.Write("default.asp/in-the-way.txt", "a folder stands where the package has a file");
  update.before = update.Files();
  const std::string intruder = update.installation + "/cad/js/intruso.txt";
  const std::string cannotGo = update.installation + Native("/cad/js");
  {
    UpdateTransaction transaction(update.places);
    const std::vector<PlannedFile> plan = update.Stage(transaction);
    // Steps after staging: the swap recorded, cad_pessoa.asp's two, cad/js
    // made, valida.js moved in.
    const StepHook hook(5, [&] { testcommon::WriteFile(intruder, "written by another program"); });
    try {
      transaction.Apply(plan);
      FAIL() << "replaced a folder by a file";
    } catch (const SwapFailed& e) {
      EXPECT_FALSE(e.Restored());
      EXPECT_EQ(transaction.RestoreProblem().rfind(cannotGo + ": ", 0), 0u) << transaction.RestoreProblem();
    }
  }
  EXPECT_EQ(KindOfPath(update.places.backup), PathKind::Folder);

  const std::vector<RecoveryReport> refused = RecoverInterruptedUpdates({update.places.workFolder}, nullptr);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_FALSE(refused[0].restored);
  EXPECT_EQ(refused[0].problem.rfind(cannotGo + ": ", 0), 0u) << refused[0].problem;
  EXPECT_EQ(refused[0].backup, update.places.backup);

  ASSERT_TRUE(RemoveFileForced(intruder));
  const std::vector<RecoveryReport> reports = RecoverInterruptedUpdates({update.places.workFolder}, nullptr);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].restored) << reports[0].problem;
  EXPECT_EQ(update.Files(), update.before);
  EXPECT_EQ(KindOfPath(update.places.backup), PathKind::Folder);
}
