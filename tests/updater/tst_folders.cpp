// MakeDir and LastPos of the extraction step.
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include "updater/Folders.h"
#include "platform/FileSystem.h"

// Checks two helpers: a search for the last occurrence of a text, and the making of a folder with
// its parents. The search is run from a table of inputs and expected positions, counted from 1,
// with 0 for not found. The folder tests work in temporary folders and judge the call only by what
// is on disk afterwards.
class FoldersTest : public QObject {
  Q_OBJECT

private slots:
  void lastPos_data();
  void lastPos();
  void makeDirCreatesMissingParents();
  void makeDirOnExistingFolderCreatesNothing();
  void makeDirWithoutLeadingSeparatorIsBelowTheRoot();
  void makeDirOverAFileCreatesNothing();
};

void FoldersTest::lastPos_data() {
  QTest::addColumn<QString>("sub");
  QTest::addColumn<QString>("s");
  QTest::addColumn<int>("expected");
  // The backslashes stand at positions 3 and 5, and the last one counts.
  QTest::newRow("backslash in C:\\a\\b") << "\\"
                                         << "C:\\a\\b" << 5;
  QTest::newRow("none in abc") << "\\"
                               << "abc" << 0;
  QTest::newRow("longer than text") << "abcd"
                                    << "abc" << 0;
  QTest::newRow("whole text") << "abc"
                              << "abc" << 1;
  // "ab" starts at 1, 4 and 7, so 7 is expected.
  QTest::newRow("last of several") << "ab"
                                   << "abxabyab" << 7;
  // Matches may overlap: "aa" starts at 1 and at 2 in "aaa", and the later start wins.
  QTest::newRow("overlapping") << "aa"
                               << "aaa" << 2;
  QTest::newRow("empty text") << "/"
                              << "" << 0;
  QTest::newRow("first character") << "/"
                                   << "/x" << 1;
}

void FoldersTest::lastPos() {
  QFETCH(QString, sub);
  QFETCH(QString, s);
  QFETCH(int, expected);
  QCOMPARE(LastPos(sub.toStdString(), s.toStdString()), expected);
}

void FoldersTest::makeDirCreatesMissingParents() {
  QTemporaryDir dir;
  const std::string target = dir.path().toStdString() + "/inetpub/wwwroot/orvade_local";
  MakeDir(target);
  QVERIFY(DirectoryExists(dir.path().toStdString() + "/inetpub/wwwroot"));
  QVERIFY(DirectoryExists(target));
}

void FoldersTest::makeDirOnExistingFolderCreatesNothing() {
  QTemporaryDir dir;
  QVERIFY(QDir().mkpath(dir.path() + "/a/b"));
  MakeDir(dir.path().toStdString() + "/a");
  // The listing must hold "b" and nothing else, so a stray entry fails the test as much as a lost
  // one.
  QCOMPARE(QDir(dir.path() + "/a").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"b"});
}

void FoldersTest::makeDirWithoutLeadingSeparatorIsBelowTheRoot() {
  // "dados/novo" means "/dados/novo" here, as "dados\novo" means "C:\dados\novo"
  // on Windows. A temporary folder stands in for the root's child.
  QTemporaryDir dir;
  // substr(1) cuts off the leading slash of the absolute temporary path; the check below puts it
  // back.
  const std::string relative = dir.path().toStdString().substr(1) + "/dados/novo";
  MakeDir(relative);
  QVERIFY(DirectoryExists("/" + relative));
}

void FoldersTest::makeDirOverAFileCreatesNothing() {
  QTemporaryDir dir;
  QFile file(dir.path() + "/file");
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.close();
  // The parent is a file, so no folder can be made below it. The call must still return normally
  // and leave the file in place.
  MakeDir(dir.path().toStdString() + "/file/sub");
  QVERIFY(!DirectoryExists(dir.path().toStdString() + "/file/sub"));
  QVERIFY(FileExists(dir.path().toStdString() + "/file"));
}

QTEST_GUILESS_MAIN(FoldersTest)
#include "tst_folders.moc"
