// The connection and query components against the real Firebird and
// PostgreSQL servers, through their client libraries: values read as text,
// transactions with and without AutoCommit, and the clients' own errors.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "TestServers.h"
#include "database/ZConnection.h"
#include "database/ZQuery.h"

namespace {

// These serve both as the connection's Protocol and as the value of the `protocol` test column.
// Comparisons with them go by content, because the other side is a std::string or a QString.
const char* const Firebird = "firebird-1.5";
const char* const Postgres = "postgresql-8";
// One fixed name for every test: each TestDatabase for PostgreSQL drops and creates it again, so
// two of them must not be in use at the same time.
const std::string PostgresDatabase = "orvade_layer";

// A fresh database with a table of every kind of column the layer reads,
// and the configuration table.
struct TestDatabase {
  // The six X are replaced by random characters, and the folder is deleted with the struct. It is
  // made below the servers' work folder before the constructor body runs, so the server settings
  // must be loaded and complete by then.
  QTemporaryDir folder{QString::fromStdString(TestServers::Get().workFolder + "/layer-XXXXXX")};
  std::string protocol;
  std::string name;  // file path (Firebird) or database name (PostgreSQL)
  std::string error;

  // A constructor has no result to return, so a failed step leaves its text in `error`. Each test
  // compares that with an empty text before it goes on, and a later step is skipped once one has
  // failed.
  explicit TestDatabase(const std::string& protocolName) : protocol(protocolName) {
    // The values are picked for their edges: 'ab' is shorter than its char(5), 9000000000 does not
    // fit in 32 bits, -0.05 has only a zero before the point, and `z` is null in the first row.
    // readsEveryRowAsText holds the matching texts.
    const std::string table =
        "create table kinds (id integer, v varchar(20), c char(5), n numeric(10,2), s smallint, b bigint, "
        "d double precision, z varchar(10));\n"
        "insert into kinds values (1, 'um', 'ab', 12.34, -5, 9000000000, 1.5, null);\n"
        "insert into kinds values (2, 'dois', 'cdefg', -0.05, 7, -1, -2.25, 'x');\n";
    if (protocol == Firebird) {
      // The server (user firebird) creates the file.
      QFile::setPermissions(folder.path(), QFileDevice::Permissions(0x7777));
      name = folder.path().toStdString() + "/layer.fdb";
      // The single row with patch 3200 is the starting point that the transaction tests count
      // from.
      error = testdb::CreateFirebird(name, {{"3.2", "3200"}});
      // The Firebird script carries its own commit for the inserted rows; psql commits them
      // statement by statement, so the other branch passes the table text alone.
      if (error.empty()) error = testdb::FirebirdScript(name, table + "commit;\n");
    } else {
      name = PostgresDatabase;
      error = testdb::CreatePostgres(name, {{"3.2", "3200"}});
      if (error.empty()) error = testdb::PostgresScript(name, table);
    }
  }

  // Fills in the address and login but neither connects nor touches AutoCommit, so a test may
  // change any setting between this call and SetConnected. Calling it again puts the right values
  // back after a test has altered them.
  void Configure(TZConnection& connection) const {
    const TestServers& servers = TestServers::Get();
    connection.Protocol = protocol;
    connection.Database = name;
    if (protocol == Firebird) {
      connection.HostName = "localhost";
      connection.Port = 3050;
      connection.User = "SYSDBA";
      connection.Password = servers.firebirdPassword;
    } else {
      connection.HostName = servers.postgresHost;
      connection.Port = 5432;
      connection.User = "postgres";
      connection.Password = servers.postgresPassword;
    }
  }

  // Asks through the command-line client, which is a session apart from the connection under test.
  // A change that has not been committed therefore does not show here.
  std::string PatchLevels() const {
    return protocol == Firebird ? testdb::FirebirdPatchLevels(name) : testdb::PostgresPatchLevels(name);
  }
  std::string Table() const {
    return protocol == Firebird ? "tb_configuracao_micro" : "dborvade.tb_configuracao_micro";
  }
};

// Only EZSQLException is turned into text; any other exception leaves this function. The marker
// for no error is not empty, so an action that wrongly succeeds cannot match an expected empty
// message.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EZSQLException& e) {
    return e.what();
  }
  return "<no error>";
}

// QCOMPARE wants both sides in one type, and with QString it prints the two values when they
// differ.
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Each test makes its own TestDatabase and connection, so no test depends on what another one
// wrote. Most run once for each server, with the rows that protocols() adds.
class DatabaseLayerTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void readsEveryRowAsText_data();
  void readsEveryRowAsText();
  void autoCommitCommitsEachStatement_data() { protocols(); }
  void autoCommitCommitsEachStatement();
  void withoutAutoCommitOnlyCommitKeeps_data() { protocols(); }
  void withoutAutoCommitOnlyCommitKeeps();
  void statementErrorsAreTheServers_data();
  void statementErrorsAreTheServers();
  void wrongPasswordIsTheServersError_data();
  void wrongPasswordIsTheServersError();
  void closingUnderAnOpenQuery_data() { protocols(); }
  void closingUnderAnOpenQuery();
  void postgresValuesStayValues();
  void firebirdRefusesOverlongParameters();

private:
  // Kept out of the slots, because Qt Test would run a private slot of this name as a test.
  void protocols();
};

// A failure here makes Qt Test skip all the test functions, so a run without servers gives one
// clear message and no connection errors.
void DatabaseLayerTest::initTestCase() {
  if (!TestServers::Problem().empty()) QFAIL(TestServers::Problem().c_str());
}

void DatabaseLayerTest::protocols() {
  QTest::addColumn<QString>("protocol");
  QTest::newRow("firebird") << Firebird;
  QTest::newRow("postgres") << Postgres;
}

void DatabaseLayerTest::readsEveryRowAsText_data() { protocols(); }

// Both servers must give the same texts for the same rows, although their client libraries deliver
// values differently. The char(5) value arrives padded as "ab" and three spaces, and the null in
// `z` reads as an empty text.
void DatabaseLayerTest::readsEveryRowAsText() {
  QFETCH(QString, protocol);
  TestDatabase db(protocol.toStdString());
  QCOMPARE(Q(db.error), QString());
  TZConnection connection;
  db.Configure(connection);
  connection.SetConnected(true);
  QVERIFY(connection.Connected());
  TZQuery query;
  query.Connection = &connection;
  query.SQL = "select id, v, c, n, s, b, d, z from kinds order by id";
  query.Open();
  // Column names match without regard to case, as the databases fold them.
  const std::vector<std::vector<std::string>> expected = {{"1", "um", "ab   ", "12.34", "-5", "9000000000", "1.5", ""},
                                                          {"2", "dois", "cdefg", "-0.05", "7", "-1", "-2.25", "x"}};
  const char* names[] = {"id", "V", "c", "N", "s", "b", "D", "z"};
  // Open already stands on the first row, so Eof is checked before reading and Next comes after.
  // Two rows mean two calls of Next, and only the second one reaches the end.
  for (const auto& row : expected) {
    QVERIFY(!query.Eof());
    for (std::size_t i = 0; i < row.size(); ++i) QCOMPARE(Q(query.FieldAsString(names[i])), Q(row[i]));
    query.Next();
  }
  QVERIFY(query.Eof());
  // Past the last row a read must raise an error and not repeat the values of row 2.
  QCOMPARE(Q(ErrorOf([&] { query.FieldAsString("id"); })), QString("No current row"));
  query.Close();

  query.SQL = "select id from kinds where id > 99";
  query.Open();
  QVERIFY(query.Eof());
  // The text is replaced and opened without a Close in between, over a result that was empty. The
  // new query has a current row, so the unknown column name is the only thing left to complain
  // about.
  query.SQL = "select id from kinds";
  query.Open();
  QCOMPARE(Q(ErrorOf([&] { query.FieldAsString("nope"); })), QString("Field nope not found"));
}

// AutoCommit is not set here, so the test also fixes that a new connection has it switched on.
void DatabaseLayerTest::autoCommitCommitsEachStatement() {
  QFETCH(QString, protocol);
  TestDatabase db(protocol.toStdString());
  QCOMPARE(Q(db.error), QString());
  TZConnection connection;
  db.Configure(connection);
  connection.SetConnected(true);
  TZQuery update;
  update.Connection = &connection;
  update.SQL = "update " + db.Table() + " set nu_versao_patch = '3201'";
  update.ExecSQL();
  // Another client sees it while the connection is still open.
  QCOMPARE(Q(db.PatchLevels()), QString("3201"));
}

// Follows one value through two transactions: 3200 at the start, 4000 kept by Commit, then 5000
// dropped by the disconnect, so that 4000 is what remains.
void DatabaseLayerTest::withoutAutoCommitOnlyCommitKeeps() {
  QFETCH(QString, protocol);
  TestDatabase db(protocol.toStdString());
  QCOMPARE(Q(db.error), QString());
  {
    // The connection and its queries live in an inner block, so they are gone before the last
    // check reads the table from outside.
    TZConnection connection;
    db.Configure(connection);
    connection.AutoCommit = false;
    connection.SetConnected(true);
    TZQuery update;
    update.Connection = &connection;
    update.SQL = "update " + db.Table() + " set nu_versao_patch = '4000'";
    update.ExecSQL();
    // The update has run but is not committed, so the other session must still read the old level.
    QCOMPARE(Q(db.PatchLevels()), QString("3200"));
    connection.Commit();
    QCOMPARE(Q(db.PatchLevels()), QString("4000"));
    // No explicit start is needed after Commit: this statement must fall into a new transaction,
    // or the disconnect below would have nothing to drop.
    update.SQL = "update " + db.Table() + " set nu_versao_patch = '5000'";
    update.ExecSQL();
    // Reading in the same transaction sees the change.
    TZQuery read;
    read.Connection = &connection;
    read.SQL = "select nu_versao_patch from " + db.Table();
    read.Open();
    QCOMPARE(Q(read.FieldAsString("nu_versao_patch")), QString("5000"));
    read.Close();
    // Closing without a commit drops the change.
    connection.SetConnected(false);
  }
  QCOMPARE(Q(db.PatchLevels()), QString("4000"));
}

void DatabaseLayerTest::statementErrorsAreTheServers_data() {
  QTest::addColumn<QString>("protocol");
  QTest::addColumn<QString>("sql");
  QTest::addColumn<bool>("open");  // Open (a select) or ExecSQL
  QTest::addColumn<QString>("error");
  QTest::newRow("firebird: unknown table") << Firebird << "select * from nope" << true
                                           << "Dynamic SQL Error\nSQL error code = -204\nTable unknown\nNOPE\n"
                                              "At line 1, column 15";
  // The condition id = 0 matches no row, so the data stay the same even if the server runs the
  // update before the layer finds that there is no result set.
  QTest::newRow("firebird: a command opened")
      << Firebird << "update kinds set v = 'x' where id = 0" << true << "The statement returned no result set";
  QTest::newRow("firebird: syntax") << Firebird << "updat kinds" << false
                                    << "Dynamic SQL Error\nSQL error code = -104\nToken unknown - line 1, column 1\n"
                                       "updat";
  QTest::newRow("postgres: unknown table")
      << Postgres << "select * from nope" << true
      << "ERROR:  relation \"nope\" does not exist\nLINE 1: select * from nope\n                      ^";
  QTest::newRow("postgres: a command opened")
      << Postgres << "update kinds set v = 'x' where id = 0" << true << "The statement returned no result set";
  // PostgreSQL gives this message only when a text is prepared, so the row also shows that the
  // layer prepares its statements. Sent as a plain query, both updates would run.
  QTest::newRow("postgres: two statements in one text")
      << Postgres << "update kinds set v = 'x' where id = 1; update kinds set v = 'y' where id = 2" << false
      << "ERROR:  cannot insert multiple commands into a prepared statement";
}

void DatabaseLayerTest::statementErrorsAreTheServers() {
  QFETCH(QString, protocol);
  QFETCH(QString, sql);
  QFETCH(bool, open);
  QFETCH(QString, error);
  TestDatabase db(protocol.toStdString());
  QCOMPARE(Q(db.error), QString());
  TZConnection connection;
  db.Configure(connection);
  connection.SetConnected(true);
  TZQuery query;
  query.Connection = &connection;
  query.SQL = sql.toStdString();
  // The whole message has to match, so text added by the layer around the server's own would fail
  // here.
  QCOMPARE(Q(ErrorOf([&] { open ? query.Open() : query.ExecSQL(); })), error);
  QVERIFY(query.Eof());
  // The connection goes on working, and nothing of the failed text was kept.
  query.SQL = "select v from kinds order by id";
  query.Open();
  QCOMPARE(Q(query.FieldAsString("v")), QString("um"));
}

void DatabaseLayerTest::wrongPasswordIsTheServersError_data() {
  QTest::addColumn<QString>("protocol");
  QTest::addColumn<QString>("error");
  QTest::newRow("firebird") << Firebird
                            << "Your user name and password are not defined. Ask your database administrator to set "
                               "up a Firebird login.";
  QTest::newRow("postgres") << Postgres
                            << "connection to server at \"127.0.0.2\", port 5432 failed: FATAL:  password "
                               "authentication failed for user \"postgres\"";
}

void DatabaseLayerTest::wrongPasswordIsTheServersError() {
  QFETCH(QString, protocol);
  QFETCH(QString, error);
  TestDatabase db(protocol.toStdString());
  QCOMPARE(Q(db.error), QString());
  TZConnection connection;
  db.Configure(connection);
  connection.Password = "errada";
  QCOMPARE(Q(ErrorOf([&] { connection.SetConnected(true); })), error);
  QVERIFY(!connection.Connected());
  // The same connection object is used again with the right password, which shows that a refused
  // login leaves nothing behind that blocks the next attempt.
  connection.Password =
      protocol == Firebird ? TestServers::Get().firebirdPassword : TestServers::Get().postgresPassword;
  connection.SetConnected(true);
  QVERIFY(connection.Connected());
}

// The connection is closed while the query still holds a result, so the query must cope with a
// server handle that is no longer valid.
void DatabaseLayerTest::closingUnderAnOpenQuery() {
  QFETCH(QString, protocol);
  TestDatabase db(protocol.toStdString());
  QCOMPARE(Q(db.error), QString());
  TZConnection connection;
  db.Configure(connection);
  connection.SetConnected(true);
  TZQuery query;
  query.Connection = &connection;
  query.SQL = "select id from kinds order by id";
  query.Open();
  QCOMPARE(Q(query.FieldAsString("id")), QString("1"));
  connection.SetConnected(false);
  QVERIFY(!connection.Connected());
  // What Next does without a connection is checked for Firebird only; for PostgreSQL the test
  // leaves it open.
  if (protocol == Firebird) QCOMPARE(Q(ErrorOf([&] { query.Next(); })), QString("Database connection is not open"));
  query.Close();  // nothing left to release, and no fault
  QVERIFY(query.Eof());
  // Open must report the closed connection and not connect again by itself.
  QCOMPARE(Q(ErrorOf([&] { query.Open(); })), QString("Database connection is not open"));
}

// Connection values reach PostgreSQL's client library as a text of key=value pairs, where quotes,
// backslashes, spaces and '=' have a meaning. The password a'b\c d=e holds all four; in the SQL
// script its quote is doubled, and in C++ each backslash is.
void DatabaseLayerTest::postgresValuesStayValues() {
  TestDatabase db(Postgres);
  QCOMPARE(Q(db.error), QString());
  // A role whose password holds the characters that delimit connection
  // values: it connects only when each value stays one value.
  QCOMPARE(Q(testdb::PostgresScript("postgres",
                                    "drop role if exists orvade_quote;\n"
                                    "create role orvade_quote login password 'a''b\\c d=e';\n")),
           QString());
  TZConnection connection;
  db.Configure(connection);
  connection.User = "orvade_quote";
  connection.Password = "a'b\\c d=e";
  connection.SetConnected(true);
  QVERIFY(connection.Connected());
  connection.SetConnected(false);
  // A server name that tries to add a setting is only a (wrong) name.
  db.Configure(connection);
  // If the quote were not escaped, this text would end the host value early and set dbname to
  // postgres, and the connection could succeed. The error must therefore quote the whole text as
  // one host name.
  connection.HostName = TestServers::Get().postgresHost + "' dbname='postgres";
  const std::string error = ErrorOf([&] { connection.SetConnected(true); });
  QVERIFY2(error.find("could not translate host name \"" + connection.HostName + "\"") != std::string::npos,
           error.c_str());
  QVERIFY(!connection.Connected());
  // A role belongs to the whole server and is not removed with the test's database. When an
  // earlier check stops the test this line is not reached, which is why the script above begins
  // with "drop role if exists".
  QCOMPARE(Q(testdb::PostgresScript("postgres", "drop role orvade_quote;\n")), QString());
}

// 256 characters are one more than the longest value that is accepted. The database path does not
// exist, so any attempt to open it would give another error; the expected message shows that the
// length is checked first. No TestDatabase is needed for that.
void DatabaseLayerTest::firebirdRefusesOverlongParameters() {
  TZConnection connection;
  connection.Protocol = Firebird;
  connection.HostName = "localhost";
  connection.Database = "/nowhere/x.fdb";
  connection.User = "SYSDBA";
  connection.Password = std::string(256, 'p');
  QCOMPARE(Q(ErrorOf([&] { connection.SetConnected(true); })), QString("The password is longer than 255 bytes"));
  QVERIFY(!connection.Connected());
}

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(DatabaseLayerTest)
#include "tst_database.moc"
