// Package extraction on its own (no database): every way out of it, the
// failures that raise inside it included, leaves the package closed, so that
// the program holds no handle on file.zip once the step has ended.
#include <QtTest>

#include "RecordingHost.h"
#include "TestInstallation.h"
#include "tests/common/Files.h"
#include "transaction/UpdateTransaction.h"
#include "unzipper/AbUnzper.h"
#include "updater/UpdateRun.h"

// Calls the extraction step directly on a temporary installation, once per data row. The row's
// scenario text decides what is spoiled before the call: the password, the target folder or the
// backup place. Afterwards the test compares the returned result and the number of boxes, then
// asks the run's unzipper whether it still has an archive or a file name. A failure raised inside
// the step has to come back as false with a box, because nothing here catches an exception.
class ExtractionTest : public QObject {
  Q_OBJECT

private slots:
  void packageIsReleasedOnEveryWayOut_data();
  void packageIsReleasedOnEveryWayOut();
};

void ExtractionTest::packageIsReleasedOnEveryWayOut_data() {
  QTest::addColumn<QString>("scenario");
  QTest::addColumn<bool>("extracted");
  QTest::newRow("every entry extracted") << "finished" << true;
  QTest::newRow("an entry fails its test (wrong password)") << "wrongPassword" << false;
  QTest::newRow("the target folder cannot be made (raised)") << "targetNotMade" << false;
  QTest::newRow("a backup of an earlier update is left (raised)") << "backupLeftOver" << false;
}

void ExtractionTest::packageIsReleasedOnEveryWayOut() {
  QFETCH(QString, scenario);
  QFETCH(bool, extracted);

  TestInstallation inst;
  QVERIFY(inst.Valid());
  inst.AddLocalMarker(false);
  QCOMPARE(inst.WritePackage(TestInstallation::DefaultFiles(), TestInstallation::PackagePassword), std::string());

  std::string target = inst.LocalFolder();
  std::string password = TestInstallation::PackagePassword;
  if (scenario == "wrongPassword") password = "not the package's password";
  if (scenario == "targetNotMade") {
    // A file stands where the target's parent folder should be.
    testcommon::WriteFile(inst.webRoot + "/blocked", "a file, not a folder");
    target = inst.webRoot + "/blocked/orvade_local";
  }
  // The backup place is worked out from the same target and web root that the run is given, so the
  // left-over file lies where the step will look.
  if (scenario == "backupLeftOver") {
    testcommon::WriteFile(PlacesFor(target, inst.webRoot).backup + "/old.asp", "an earlier backup",
                          {.CreateFolders = true});
  }

  RecordingHost host;
  UpdateRun run(host, inst.programFolder);
  // The step is called without a search for the web server, so the root must be filled in by hand
  // before the call.
  run.discovery.dirIIS = inst.webRoot;
  QCOMPARE(run.Descompacta_Arquivo(inst.PackagePath(), target, password), extracted);
  // Extracted gives 0 boxes and a failure exactly 1, which also makes reading boxes[0] below
  // valid.
  QCOMPARE(host.boxes.size(), size_t(extracted ? 0 : 1));
  if (scenario == "backupLeftOver") {
    const std::string shown = host.boxes[0].text;
    const std::string expected = "A cópia de segurança de uma atualização anterior ainda existe em " +
                                 PlacesFor(target, inst.webRoot).backup + " A aplicação será finalizada.";
    QVERIFY2(shown.ends_with(expected), shown.c_str());
  }
  QVERIFY2(run.AbUnZipper->Archive() == nullptr, "the package is still open");
  QCOMPARE(QString::fromStdString(run.AbUnZipper->FileName()), QString());
}

QTEST_GUILESS_MAIN(ExtractionTest)
#include "tst_extraction.moc"
