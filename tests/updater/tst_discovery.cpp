// Installation discovery: the web server root read through the registry
// stand-in, and the installation markers under it.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "RecordingHost.h"
#include "TestInstallation.h"
#include "updater/Messages.h"
#include "updater/UpdateRun.h"
#include "platform/Registry.h"

namespace {

// Writes the bytes unchanged, without text mode, so the line ends and encodings of the test data
// reach the reader exactly. The folder must exist already. A failed open marks the test as failed
// but returns only from this helper.
void WriteBytes(const std::string& path, const QByteArray& bytes) {
  QFile file(QString::fromStdString(path));
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// "abc" -> "61,00,62,00,63,00,00,00": a UTF-16LE text with its terminator,
// as regedit writes expandable values.
QByteArray Utf16Hex(const QString& text) {
  QStringList bytes;
  // The low byte comes first, each as two hexadecimal digits: 'ç' is U+00E7 and gives "e7,00". A
  // character beyond U+FFFF is two QChars and so gives four bytes.
  for (QChar c : text)
    bytes << QString("%1,%2").arg(c.unicode() & 0xFF, 2, 16, QChar('0')).arg(c.unicode() >> 8, 2, 16, QChar('0'));
  bytes << "00,00";
  return bytes.join(',').toLatin1();
}

// The 8-bit form, with one byte for each character and a single zero at the end: "/srv/b" gives
// "2f,73,72,76,2f,62,00". The cast to unsigned char matters above 0x7F, where a signed char would
// be negative and print as a longer number.
QByteArray AnsiHex(const QString& text) {
  QStringList bytes;
  for (char c : text.toLatin1()) bytes << QString("%1").arg(static_cast<unsigned char>(c), 2, 16, QChar('0'));
  bytes << "00";
  return bytes.join(',').toLatin1();
}

}  // namespace

// Each test prepares a registry file in its own TestInstallation, then makes a RecordingHost and
// an UpdateRun and calls the discovery. The host records message boxes and the request to
// terminate, so a test can check what the user would have met.
class DiscoveryTest : public QObject {
  Q_OBJECT

private slots:
  void readsWebRoot_data();
  void readsWebRoot();
  void utf16ExportFile();
  void missingKeyValueOrFileShowsTheIISBox_data();
  void missingKeyValueOrFileShowsTheIISBox();
  void nonTextValueRaisesTheReadError();
  void findsInstallationsByMarkerFiles_data();
  void findsInstallationsByMarkerFiles();
  void trailingSeparatorIsKeptInJoinedPaths();
  void capitalisedSystemDriveFindsNoMarker();
};

// Each row gives the file's bytes, the system drive (empty: the test does not set one) and the
// expected root. Backslashes are doubled once for C++ and once more for the quoted registry form,
// so four in a row stand for one. They turn into '/' only in the rows where %SystemDrive% is
// replaced; elsewhere the text stays as read.
void DiscoveryTest::readsWebRoot_data() {
  QTest::addColumn<QByteArray>("reg");
  QTest::addColumn<QString>("systemDrive");
  QTest::addColumn<QString>("expected");
  // Both headers end right below the key, so a row only has to add its value line. The first line
  // of the file also decides how the bytes of an expandable value are read.
  const QByteArray v5 =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\InetStp]\r\n";
  const QByteArray v4 = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\InetStp]\r\n";
  QTest::newRow("plain text") << v5 + "\"PathWWWRoot\"=\"/srv/sites\"\r\n" << QString("") << QString("/srv/sites");
  QTest::newRow("escaped backslashes kept as read") << v5 + "\"PathWWWRoot\"=\"E:\\\\sites\"\r\n"
                                                    << QString("") << QString("E:\\sites");
  QTest::newRow("expandable, UTF-16") << v5 + "\"PathWWWRoot\"=hex(2):" + Utf16Hex("/srv/ção") + "\r\n"
                                      << QString("") << QString("/srv/ção");
  QTest::newRow("expandable, other variable not expanded")
      << v5 + "\"PathWWWRoot\"=hex(2):" + Utf16Hex("%WINDIR%\\web") + "\r\n"
      << QString("/d") << QString("%WINDIR%\\web");
  // "00,00," occurs once in the hex text, right after the 61 of 'a'. The break therefore falls
  // inside the terminator: the first line ends in "61,00,00,\" and the last "00" stands on the
  // next one behind two spaces. Reader code that joins lines must drop both the backslash and the
  // indent.
  QTest::newRow("expandable over continuation lines")
      << v5 + "\"PathWWWRoot\"=hex(2):" + Utf16Hex("/srv/a").replace("00,00,", "00,00,\\\r\n  ") + "\r\n"
      << QString("") << QString("/srv/a");
  // Under this header each byte is one character. Read as UTF-16, the same bytes would pair 2f
  // with 73 and give a different text.
  QTest::newRow("REGEDIT4 expandable is 8-bit") << v4 + "\"PathWWWRoot\"=hex(2):" + AnsiHex("/srv/b") + "\r\n"
                                                << QString("") << QString("/srv/b");
  QTest::newRow("system drive, plain") << v5 + "\"PathWWWRoot\"=\"%SystemDrive%\\\\inetpub\\\\wwwroot\"\r\n"
                                       << QString("/mnt/c") << QString("/mnt/c/inetpub/wwwroot");
  // The variable is replaced in the expandable form just as in the plain text of the row before,
  // so the value's type makes no difference to the result.
  QTest::newRow("system drive, expandable")
      << v5 + "\"PathWWWRoot\"=hex(2):" + Utf16Hex("%SystemDrive%\\inetpub\\wwwroot") + "\r\n"
      << QString("/mnt/d") << QString("/mnt/d/inetpub/wwwroot");
  // Without a drive the variable becomes an empty text, which leaves "/inetpub/wwwroot", a path
  // from the root of the file system.
  QTest::newRow("system drive unset is the root") << v5 + "\"PathWWWRoot\"=\"%SystemDrive%\\\\inetpub\\\\wwwroot\"\r\n"
                                                  << QString("") << QString("/inetpub/wwwroot");
  // Names of keys and values ignore case but the variable does not: this spelling is neither
  // replaced nor are its backslashes turned.
  QTest::newRow("capitalised variable kept as read")
      << v5 + "\"PathWWWRoot\"=\"%SYSTEMDRIVE%\\\\inetpub\\\\wwwroot\"\r\n"
      << QString("/mnt/c") << QString("%SYSTEMDRIVE%\\inetpub\\wwwroot");
  QTest::newRow("key and value names ignore case")
      << QByteArray(
             "Windows Registry Editor Version 5.00\r\n[hkey_local_machine\\software\\MICROSOFT\\inetstp]\r\n"
             "\"pathwwwroot\"=\"/srv/c\"\r\n")
      << QString("") << QString("/srv/c");
  QTest::newRow("later value replaces earlier")
      << v5 + "\"PathWWWRoot\"=\"/old\"\r\n; comment\r\n\"PathWWWRoot\"=\"/new\"\r\n"
      << QString("") << QString("/new");
  // The other key's name begins with the wanted one, so a comparison by prefix would wrongly take
  // its value. The right key exists but has no PathWWWRoot, and the result is empty.
  QTest::newRow("value of another key ignored")
      << QByteArray(
             "Windows Registry Editor Version "
             "5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\InetStp\\Components]\r\n"
             "\"PathWWWRoot\"=\"/wrong\"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\InetStp]\r\n\"Other\"=\"x\"\r\n")
      << QString("") << QString("");
  // The path below the root key is the same, so only a reader that compares the root as well gives
  // an empty result here.
  QTest::newRow("other root ignored")
      << QByteArray(
             "Windows Registry Editor Version 5.00\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\InetStp]\r\n"
             "\"PathWWWRoot\"=\"/wrong\"\r\n")
      << QString("") << QString("");
}

// The registry file and the drive are in place before the run is made. getDirIIS is called
// directly: it only fills dirIIS and shows no box even in the rows that find nothing, since the
// box belongs to Procura_Instalacao_IIS.
void DiscoveryTest::readsWebRoot() {
  QFETCH(QByteArray, reg);
  QFETCH(QString, systemDrive);
  QFETCH(QString, expected);
  TestInstallation inst;
  WriteBytes(inst.registryFile, reg);
  if (!systemDrive.isEmpty()) qputenv("ORVADE_SYSTEM_DRIVE", systemDrive.toUtf8());
  RecordingHost host;
  UpdateRun run(host, inst.programFolder);
  run.discovery.getDirIIS();
  QCOMPARE(QString::fromStdString(run.discovery.dirIIS), expected);
  QVERIFY(host.boxes.empty());
}

void DiscoveryTest::utf16ExportFile() {
  // What regedit itself writes: UTF-16LE with a byte-order mark.
  TestInstallation inst;
  const QString text =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\InetStp]\r\n"
      "\"PathWWWRoot\"=\"/srv/instalação\"\r\n";
  // The byte-order mark FF FE tells the reader that the low byte comes first. The length is given
  // because these bytes are data and not text.
  QByteArray bytes("\xFF\xFE", 2);
  // The path holds 'ç' and 'ã', so a reader that merely skipped the zero bytes and took the rest
  // as UTF-8 would not give the expected text.
  for (QChar c : text) {
    bytes.append(char(c.unicode() & 0xFF));
    bytes.append(char(c.unicode() >> 8));
  }
  WriteBytes(inst.registryFile, bytes);
  RecordingHost host;
  UpdateRun run(host, inst.programFolder);
  run.discovery.getDirIIS();
  QCOMPARE(QString::fromStdString(run.discovery.dirIIS), QString("/srv/instalação"));
}

// Each row is a different way of having no usable root, and all of them must end in the same box.
void DiscoveryTest::missingKeyValueOrFileShowsTheIISBox_data() {
  QTest::addColumn<QByteArray>("reg");  // "<none>": no file at all
  QTest::newRow("no registry file") << QByteArray("<none>");
  // The key and value are correct, but without the header line the file does not count as an
  // export and nothing in it is used.
  QTest::newRow("no export header") << QByteArray(
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\InetStp]\r\n\"PathWWWRoot\"=\"/srv\"\r\n");
  QTest::newRow("key missing") << QByteArray(
      "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n\"PathWWWRoot\"=\"/srv\"\r\n");
  // The deletion names the parent key Microsoft, so it must take the InetStp key below it along,
  // together with the value read just before.
  QTest::newRow("key deleted") << QByteArray(
      "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\InetStp]\r\n"
      "\"PathWWWRoot\"=\"/srv\"\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft]\r\n");
  QTest::newRow("value missing") << QByteArray(
      "Windows Registry Editor Version "
      "5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\InetStp]\r\n\"MajorVersion\"=dword:00000006\r\n");
  // A value given as "-" is deleted, so the order of lines matters: the earlier "/srv" must not
  // survive.
  QTest::newRow("value deleted") << QByteArray(
      "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\InetStp]\r\n"
      "\"PathWWWRoot\"=\"/srv\"\r\n\"PathWWWRoot\"=-\r\n");
  // The value exists but is empty, which is treated like a missing one.
  QTest::newRow("value empty") << QByteArray(
      "Windows Registry Editor Version "
      "5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\InetStp]\r\n\"PathWWWRoot\"=\"\"\r\n");
}

void DiscoveryTest::missingKeyValueOrFileShowsTheIISBox() {
  QFETCH(QByteArray, reg);
  TestInstallation inst;
  if (reg != "<none>") WriteBytes(inst.registryFile, reg);
  RecordingHost host;
  UpdateRun run(host, inst.programFolder);
  // Set to true beforehand, so that the false checked below must come from this call and not from
  // the initial value.
  run.discovery.achouIIS = true;
  QVERIFY(!run.Procura_Instalacao_IIS());
  QVERIFY(!run.discovery.achouIIS);
  QVERIFY(run.discovery.dirIIS.empty());
  // Exactly one box is expected, and its size is checked before the first element is read. The
  // text contains a carriage return as its line break, which the comparison includes.
  QCOMPARE(host.boxes.size(), size_t(1));
  QCOMPARE(host.boxes[0].caption, std::string("Localizando Instalação do IIS"));
  QCOMPARE(host.boxes[0].text, std::string("Nenhuma instalação do IIS localizada \rA aplicação será finalizada."));
  QCOMPARE(host.boxes[0].icon, BoxIcon::Information);
  QVERIFY(host.terminated);
}

// A value of the wrong type is not treated as a missing one: the exception passes through
// Procura_Instalacao_IIS to the caller, with no box shown and no request to terminate. The three
// values are a number, raw bytes and a list of texts.
void DiscoveryTest::nonTextValueRaisesTheReadError() {
  TestInstallation inst;
  for (const char* value : {"dword:00000001", "hex:01,02", "hex(7):41,00,00,00,00,00"}) {
    inst.WriteRegistry(std::string("\"PathWWWRoot\"=") + value);
    RecordingHost host;
    UpdateRun run(host, inst.programFolder);
    try {
      run.Procura_Instalacao_IIS();
      // Reached only when nothing was thrown; QFAIL then leaves the whole test, so the remaining
      // values are not tried.
      QFAIL(qPrintable(QString("no error for ") + value));
    } catch (const ERegistryException& e) {
      QCOMPARE(std::string(e.what()), std::string("Invalid data type for 'PathWWWRoot'"));
    }
    QVERIFY(host.boxes.empty());
    QVERIFY(!host.terminated);
  }
}

// Paths are relative to the web root. `local` and `state` say which of the two installations the
// run must report.
void DiscoveryTest::findsInstallationsByMarkerFiles_data() {
  QTest::addColumn<QStringList>("files");    // created under the web root
  QTest::addColumn<QStringList>("folders");  // created under the web root
  QTest::addColumn<bool>("local");
  QTest::addColumn<bool>("state");
  QTest::newRow("none") << QStringList() << QStringList() << false << false;
  QTest::newRow("local marker") << QStringList{"orvade_local/orvadelocal.dat"} << QStringList() << true << false;
  // Either of the two places is enough for a local installation, so the marker in banco/ counts
  // without the one above it.
  QTest::newRow("second local marker only")
      << QStringList{"orvade_local/banco/orvadelocal.dat"} << QStringList() << true << false;
  QTest::newRow("state marker") << QStringList{"orvade_estado/cad_dn.asp"} << QStringList() << false << true;
  QTest::newRow("both installations") << QStringList{"orvade_local/orvadelocal.dat", "orvade_estado/cad_dn.asp"}
                                      << QStringList() << true << true;
  // The paths exist but are folders, so a test for mere existence would wrongly find both
  // installations.
  QTest::newRow("folders named like markers")
      << QStringList()
      << QStringList{"orvade_local/orvadelocal.dat", "orvade_local/banco/orvadelocal.dat", "orvade_estado/cad_dn.asp"}
      << false << false;
  // Each marker sits where the other one belongs, and the capitalised folder shows that names are
  // matched with their exact case, as a case-sensitive file system does.
  QTest::newRow("marker in the wrong folder")
      << QStringList{"orvade_estado/orvadelocal.dat", "orvade_local/cad_dn.asp", "ORVADE_LOCAL/orvadelocal.dat"}
      << QStringList() << false << false;
}

// Procura_Instalacao_IIS has to come first, because it finds the web root under which the two
// marker searches look. It succeeds in every row, even without any marker, since it depends on the
// registry value alone.
void DiscoveryTest::findsInstallationsByMarkerFiles() {
  QFETCH(QStringList, files);
  QFETCH(QStringList, folders);
  QFETCH(bool, local);
  QFETCH(bool, state);
  TestInstallation inst;
  inst.WriteRegistryWebRoot();
  const QString web = QString::fromStdString(inst.webRoot);
  for (const QString& folder : folders) QVERIFY(QDir().mkpath(web + "/" + folder));
  for (const QString& file : files) {
    // Makes the folders above the marker first, as WriteBytes creates the file but no folder.
    QVERIFY(QDir().mkpath(QFileInfo(web + "/" + file).absolutePath()));
    WriteBytes((web + "/" + file).toStdString(), "x");
  }
  RecordingHost host;
  UpdateRun run(host, inst.programFolder);
  // Recognisable old values, so that the checks below can tell a folder that was left alone from
  // one that was emptied.
  run.discovery.dirOrvadeLocal = "previous local";
  run.discovery.dirOrvadeEstado = "previous state";
  QVERIFY(run.Procura_Instalacao_IIS());
  QVERIFY(run.discovery.achouIIS);
  run.discovery.Procura_Instalacao_Orvadelocal();
  run.discovery.Procura_Instalacao_Orvadeestado();
  QCOMPARE(run.discovery.achouOrvadeLocal, local);
  QCOMPARE(run.discovery.achouOrvadeEstado, state);
  // A folder is set only when found; otherwise it keeps its previous value.
  QCOMPARE(run.discovery.dirOrvadeLocal, local ? inst.webRoot + "/orvade_local" : std::string("previous local"));
  QCOMPARE(run.discovery.dirOrvadeEstado, state ? inst.webRoot + "/orvade_estado" : std::string("previous state"));
  QVERIFY(host.boxes.empty());
}

// The root is kept as the registry gives it, and joining adds a '/' without looking at its end.
// With the root "/x/" the result is "/x//orvade_local"; the file system reads the double separator
// as one, so the marker is still found.
void DiscoveryTest::trailingSeparatorIsKeptInJoinedPaths() {
  TestInstallation inst;
  inst.WriteRegistry("\"PathWWWRoot\"=\"" + inst.webRoot + "/\"");
  inst.AddLocalMarker(false);
  RecordingHost host;
  UpdateRun run(host, inst.programFolder);
  QVERIFY(run.Procura_Instalacao_IIS());
  QCOMPARE(run.discovery.dirIIS, inst.webRoot + "/");
  run.discovery.Procura_Instalacao_Orvadelocal();
  QVERIFY(run.discovery.achouOrvadeLocal);
  QCOMPARE(run.discovery.dirOrvadeLocal, inst.webRoot + "//orvade_local");
}

void DiscoveryTest::capitalisedSystemDriveFindsNoMarker() {
  // The web root is <drive>/inetpub/wwwroot with a local installation in it;
  // only the exact spelling of the variable leads there.
  TestInstallation inst;
  const std::string drive = inst.root + "/drive";
  QVERIFY(QDir().mkpath(QString::fromStdString(drive + "/inetpub/wwwroot/orvade_local")));
  WriteBytes(drive + "/inetpub/wwwroot/orvade_local/orvadelocal.dat", "x");
  // The drive is a folder inside the test's own, so the replaced path leads to the marker just
  // written and not to a real system folder.
  qputenv("ORVADE_SYSTEM_DRIVE", QByteArray::fromStdString(drive));
  // With "%SystemDrive%" the root becomes the drive folder followed by "/inetpub/wwwroot". The
  // other spelling stays as it is, backslashes included, and names no folder. Both passes find a
  // root, because the value is not empty, and only the marker search tells them apart.
  for (const auto& [spelling, found] : {std::pair{"%SystemDrive%", true}, std::pair{"%SYSTEMDRIVE%", false}}) {
    inst.WriteRegistry(std::string("\"PathWWWRoot\"=\"") + spelling + "\\\\inetpub\\\\wwwroot\"");
    RecordingHost host;
    UpdateRun run(host, inst.programFolder);
    QVERIFY(run.Procura_Instalacao_IIS());
    run.discovery.Procura_Instalacao_Orvadelocal();
    QCOMPARE(run.discovery.achouOrvadeLocal, found);
  }
}

QTEST_GUILESS_MAIN(DiscoveryTest)
#include "tst_discovery.moc"
