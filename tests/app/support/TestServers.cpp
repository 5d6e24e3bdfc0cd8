/*
 * Gives tests access to local Firebird and PostgreSQL servers, and creates and reads back small
 * configuration databases on them. Load reads the servers' settings once; TestServers::Get and
 * Problem both answer from that result. Firebird databases are built by a script run through
 * isql-fb, PostgreSQL ones through Qt SQL connections, and both are read back through WithDatabase
 * and PatchLevels. Errors travel as text: the creating functions return an empty string on
 * success, the reading ones return the patch levels or a text starting with "error: ".
 */
#include "TestServers.h"

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>
#include <atomic>
#include <cstdlib>

namespace {

// An unset variable and an empty one both give the default path.
std::string EnvFileName() {
  const char* name = std::getenv("ORVADE_DB_ENV");
  return name && *name ? name : "/var/tmp/orvade-db/db.env";
}

struct Loaded {
  TestServers servers;
  std::string problem;
};

const Loaded& Load() {
  // The static is initialised on the first call, so later changes to the file or the environment
  // variable are not seen by this process.
  static const Loaded loaded = [] {
    Loaded result;
    QFile file(QString::fromStdString(EnvFileName()));
    if (!file.open(QIODevice::ReadOnly)) {
      result.problem = "no " + EnvFileName() + ": start the servers with `bash tests/db/servers.sh start`";
      return result;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
      const QString line = in.readLine();
      // Only the first '=' separates, so a value may contain more of them: KEY=a=b gives "a=b".
      // Lines without one are skipped, and blanks are kept as part of key and value.
      const qsizetype eq = line.indexOf('=');
      if (eq < 0) continue;
      const std::string key = line.left(eq).toStdString(), value = line.mid(eq + 1).toStdString();
      if (key == "ORVADE_FB_PASSWORD") result.servers.firebirdPassword = value;
      if (key == "ORVADE_PG_PASSWORD") result.servers.postgresPassword = value;
      if (key == "ORVADE_DB_WORKDIR") result.servers.workFolder = value;
    }
    // A key with nothing after its '=' counts as missing too.
    if (result.servers.firebirdPassword.empty() || result.servers.workFolder.empty())
      result.problem = EnvFileName() + " is incomplete";
    return result;
  }();
  return loaded;
}

// Makes an SQL string literal; quotes inside are doubled, so it's becomes 'it''s'.
QString Quote(const std::string& text) { return "'" + QString::fromStdString(text).replace("'", "''") + "'"; }

// Runs `script` through isql-fb; the password travels on standard input.
std::string RunIsql(const QString& script) {
  QProcess isql;
  // With -b the tool stops at the first failing statement and returns a non-zero exit code, which
  // the check below relies on.
  isql.start("isql-fb", {"-q", "-b"});
  if (!isql.waitForStarted(10000)) return "isql-fb does not start";
  isql.write(script.toUtf8());
  // End of input is what makes isql-fb exit; with the channel left open the wait below would run
  // into its 60 seconds.
  isql.closeWriteChannel();
  if (!isql.waitForFinished(60000)) return "isql-fb does not finish";
  if (isql.exitStatus() != QProcess::NormalExit || isql.exitCode() != 0)
    return "isql-fb failed: " + isql.readAllStandardError().toStdString() + isql.readAllStandardOutput().toStdString();
  return {};
}

// Runs statements on a database of our own connection; returns the error.
std::string Exec(QSqlDatabase& db, const QStringList& statements) {
  // Stops at the first failing statement; those before it are not undone here.
  for (const QString& statement : statements) {
    QSqlQuery query(db);
    if (!query.exec(statement)) return statement.toStdString() + ": " + query.lastError().text().toStdString();
  }
  return {};
}

// Qt keeps connections in a process-wide table by name, and adding a name again replaces the older
// connection, so each call gets a new number.
QString NewConnectionName() {
  static std::atomic<int> counter{0};
  return QString("test-oracle-%1").arg(++counter);
}

// Opens a connection for one piece of work and returns the error from opening, or else whatever
// work returns.
template <typename Work>
std::string WithDatabase(const QString& driver, const std::string& database, int port, const std::string& user,
                         const std::string& password, Work work) {
  const QString name = NewConnectionName();
  std::string result;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name);
    db.setHostName("127.0.0.1");
    db.setPort(port);
    db.setDatabaseName(QString::fromStdString(database));
    db.setUserName(QString::fromStdString(user));
    db.setPassword(QString::fromStdString(password));
    if (!db.open()) {
      result = "cannot open " + database + ": " + db.lastError().text().toStdString();
    } else {
      result = work(db);
      db.close();
    }
  }
  // The inner block has ended by now, so db is gone; Qt requires that no QSqlDatabase or query
  // still uses a connection when it is removed.
  QSqlDatabase::removeDatabase(name);
  return result;
}

// Joins the levels in id order: rows with patches 3 and 7 give "3,7". A null level adds an empty
// piece, and an empty table gives an empty string.
std::string PatchLevels(QSqlDatabase& db, const QString& table) {
  QSqlQuery query(db);
  if (!query.exec("select nu_versao_patch from " + table + " order by co_configuracao"))
    return "error: " + query.lastError().text().toStdString();
  QStringList levels;
  while (query.next()) levels << query.value(0).toString();
  return levels.join(',').toStdString();
}

// Ids count up from 1 in the order of rows, which is the order PatchLevels reads them back in.
// Version and patch are filled in by a single arg call, so a text like %4 inside the version is
// not taken for a placeholder.
QStringList Inserts(const QString& table, const std::vector<std::pair<std::string, std::string>>& rows) {
  QStringList statements;
  int id = 1;
  for (const auto& [version, patch] : rows)
    statements << QString("insert into %1 (co_configuracao, nu_versao, nu_versao_patch) values (%2, %3, %4)")
                      .arg(table)
                      .arg(id++)
                      .arg(Quote(version), Quote(patch));
  return statements;
}

}  // namespace

const TestServers& TestServers::Get() { return Load().servers; }

std::string TestServers::Problem() { return Load().problem; }

namespace testdb {

std::string CreateFirebird(const std::string& path, const std::vector<std::pair<std::string, std::string>>& rows) {
  // Creating a database fails when its file already exists, so one left by an earlier run goes
  // first.
  QFile::remove(QString::fromStdString(path));
  const TestServers& servers = TestServers::Get();
  // Created through the server, so that the server's own user owns the file.
  QString script = QString("create database '127.0.0.1/3050:%1' user 'SYSDBA' password %2 "
                           "default character set WIN1252;\n")
                       .arg(QString::fromStdString(path), Quote(servers.firebirdPassword));
  script += "create table tb_configuracao_micro (co_configuracao integer, nu_versao varchar(20), "
            "nu_versao_patch varchar(20));\n";
  // isql-fb needs a terminator after each statement; Inserts leaves it out because Exec sends its
  // statements one by one.
  for (const QString& insert : Inserts("tb_configuracao_micro", rows)) script += insert + ";\n";
  script += "commit;\n";
  return RunIsql(script);
}

std::string FirebirdPatchLevels(const std::string& path) {
  std::string levels;
  // WithDatabase reports only a failed opening here, since the work returns an empty string; a
  // failed query arrives in levels, already starting with "error: ".
  std::string error = WithDatabase("QIBASE", path, 3050, "SYSDBA", TestServers::Get().firebirdPassword,
                                   [&](QSqlDatabase& db) {
                                     levels = PatchLevels(db, "tb_configuracao_micro");
                                     return std::string();
                                   });
  return error.empty() ? levels : "error: " + error;
}

std::string CreatePostgres(const std::string& name, const std::vector<std::pair<std::string, std::string>>& rows) {
  const std::string password = TestServers::Get().postgresPassword;
  // A database cannot be dropped or created from a connection to itself, so this goes through the
  // one named postgres. The force option ends sessions still open on the old database, which would
  // otherwise block the drop. The name stands unquoted in the SQL, so it must be a plain
  // lower-case identifier: Ab would be created as ab, while the second connection asks for Ab.
  std::string error = WithDatabase("QPSQL", "postgres", 5432, "postgres", password, [&](QSqlDatabase& db) {
    return Exec(db, {QString("drop database if exists %1 with (force)").arg(QString::fromStdString(name)),
                     QString("create database %1").arg(QString::fromStdString(name))});
  });
  if (!error.empty()) return error;
  return WithDatabase("QPSQL", name, 5432, "postgres", password, [&](QSqlDatabase& db) {
    // A PostgreSQL connection sees one database only, so schema and table need this second
    // connection, and the schema must exist before the table.
    QStringList statements = {"create schema dborvade",
                              "create table dborvade.tb_configuracao_micro (co_configuracao integer, "
                              "nu_versao varchar(20), nu_versao_patch varchar(20))"};
    statements << Inserts("dborvade.tb_configuracao_micro", rows);
    return Exec(db, statements);
  });
}

std::string PostgresPatchLevels(const std::string& name) {
  std::string levels;
  std::string error = WithDatabase("QPSQL", name, 5432, "postgres", TestServers::Get().postgresPassword,
                                   [&](QSqlDatabase& db) {
                                     // The schema is spelled out because PostgreSQL's default
                                     // search path does not include it.
                                     levels = PatchLevels(db, "dborvade.tb_configuracao_micro");
                                     return std::string();
                                   });
  return error.empty() ? levels : "error: " + error;
}

}  // namespace testdb
