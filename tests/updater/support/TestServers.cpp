/*
 * Reads the servers' settings once and drives the two databases through their own command-line
 * clients. The settings are loaded by the first call of TestServers::Get or Problem and shared
 * from then on, so the environment must be in place before it. The testdb functions build an SQL
 * script as text, pass it through RunIsql or RunPsql to RunClient, and get back an error text that
 * is empty on success. The patch level readers also parse the client's printed rows into one
 * comma-separated line.
 */
#include "TestServers.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTextStream>
#include <cstdlib>

namespace {

// An unset variable and an empty one both give an empty name; a std::string must not be built from
// the null pointer that getenv returns for an unset one.
std::string EnvFileName() {
  const char* name = std::getenv("ORVADE_DB_ENV");
  return name && *name ? name : std::string();
}

struct Loaded {
  TestServers servers;
  std::string problem;
};

// The static is filled by the first call and kept for the life of the process, so a later change
// of ORVADE_DB_ENV or of the file goes unnoticed. Failures are not thrown: they are kept in
// `problem`, which every later caller sees again.
const Loaded& Load() {
  static const Loaded loaded = [] {
    Loaded result;
    const std::string name = EnvFileName();
    QFile file(QString::fromStdString(name));
    if (name.empty() || !file.open(QIODevice::ReadOnly)) {
      result.problem = "no database servers (ORVADE_DB_ENV='" + name +
                       "'): run the test inside them with `tests/db/servers.sh exec DIR ...`";
      return result;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
      const QString line = in.readLine();
      // Only the first '=' separates, so a password may hold more of them: "KEY=a=b" gives the
      // value "a=b". Lines without '=' are skipped, unknown keys are ignored, and of a repeated
      // key the last line wins.
      const qsizetype eq = line.indexOf('=');
      if (eq < 0) continue;
      const std::string key = line.left(eq).toStdString(), value = line.mid(eq + 1).toStdString();
      if (key == "ORVADE_FB_PASSWORD") result.servers.firebirdPassword = value;
      if (key == "ORVADE_PG_PASSWORD") result.servers.postgresPassword = value;
      if (key == "ORVADE_PG_HOST") result.servers.postgresHost = value;
      if (key == "ORVADE_DB_WORKDIR") result.servers.workFolder = value;
    }
    // One missing or empty setting is enough for a problem. The values that were read stay in
    // `servers` all the same, so `problem` is what tells whether they can be used.
    if (result.servers.firebirdPassword.empty() || result.servers.postgresPassword.empty() ||
        result.servers.postgresHost.empty() || result.servers.workFolder.empty())
      result.problem = name + " is incomplete";
    return result;
  }();
  return loaded;
}

// Makes an SQL text literal by doubling the quotes inside: a'b becomes 'a''b'. Backslashes are
// left as they are.
QString Quote(const std::string& text) { return "'" + QString::fromStdString(text).replace("'", "''") + "'"; }

// Runs a database's own command-line client with `script` on standard input;
// the password travels in the environment, never on a command line. Returns
// an error text, empty on success; the client's output goes to `output`.
std::string RunClient(const QString& program, const QStringList& arguments, const QString& script,
                      const QString& passwordVariable, const std::string& password, QString* output = nullptr) {
  QProcess client;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The variable is added to a copy of the test's own environment, so the client still finds PATH
  // and the rest while this process keeps its environment unchanged.
  environment.insert(passwordVariable, QString::fromStdString(password));
  client.setProcessEnvironment(environment);
  client.start(program, arguments);
  if (!client.waitForStarted(10000)) return program.toStdString() + " does not start";
  client.write(script.toUtf8());
  // Closing the channel gives the client its end of input. Without it the client would wait for
  // more statements until the time limit below runs out.
  client.closeWriteChannel();
  // Leaving here destroys the QProcess, which kills a client that is still running, so a hung one
  // does not outlive the call.
  if (!client.waitForFinished(60000)) return program.toStdString() + " does not finish";
  const QString out = QString::fromUtf8(client.readAllStandardOutput());
  if (output) *output = out;
  // The exit code counts only after a normal exit, so a crash is checked first. The error text
  // joins both streams, since a client may print the useful part on either; `output` has already
  // been filled by then.
  if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
    return program.toStdString() + " failed: " + client.readAllStandardError().toStdString() + out.toStdString();
  return {};
}

// With an empty `database` isql starts unconnected, and the script has to open with its own create
// or connect statement. The option -b makes isql stop at the first failing statement with a
// non-zero exit code, which is what RunClient reports as an error.
std::string RunIsql(const std::string& database, const QString& script, QString* output = nullptr) {
  QStringList arguments = {"-q", "-b"};
  if (!database.empty())
    arguments << "-user"
              << "SYSDBA" << QString::fromStdString("127.0.0.1:" + database);
  return RunClient("isql-fb", arguments, script, "ISC_PASSWORD", TestServers::Get().firebirdPassword, output);
}

// -X keeps a personal psqlrc from changing the output, and -t with -A prints bare rows without
// titles or padding. ON_ERROR_STOP is needed because psql otherwise carries on after a failed
// statement and still exits with 0.
std::string RunPsql(const std::string& database, const QString& script, QString* output = nullptr) {
  const TestServers& servers = TestServers::Get();
  return RunClient("psql",
                   {"-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-h", QString::fromStdString(servers.postgresHost),
                    "-p", "5432", "-U", "postgres", "-d", QString::fromStdString(database)},
                   script, "PGPASSWORD", servers.postgresPassword, output);
}

// The patch level of each row, bracketed so that spaces survive the
// clients' output; joined by ','.
const char* PatchQuery = "select '[' || nu_versao_patch || ']' from %1 order by co_configuracao;\n";

// Takes the text between the first '[' and the last ']' of each line and skips lines without such
// a pair, such as blank ones. "[3200]" and "[32 ]" on two lines give "3200,32 ", with the space
// kept.
std::string PatchLevels(const QString& output) {
  QStringList levels;
  for (const QString& line : output.split('\n')) {
    const qsizetype open = line.indexOf('['), close = line.lastIndexOf(']');
    if (open >= 0 && close > open) levels << line.mid(open + 1, close - open - 1);
  }
  return levels.join(',').toStdString();
}

// Numbers the rows from 1 in the order given, the order in which PatchQuery reads them back.
// Version and patch go into one arg call, which fills both places in a single pass, so a "%4"
// inside a version would not be taken for the patch's place.
QString Inserts(const QString& table, const std::vector<std::pair<std::string, std::string>>& rows) {
  QString statements;
  int id = 1;
  for (const auto& [version, patch] : rows)
    statements += QString("insert into %1 (co_configuracao, nu_versao, nu_versao_patch) values (%2, %3, %4);\n")
                      .arg(table)
                      .arg(id++)
                      .arg(Quote(version), Quote(patch));
  return statements;
}

}  // namespace

// Returns the settings even when loading failed, with fields that may be empty, so a test asks
// Problem first.
const TestServers& TestServers::Get() { return Load().servers; }

std::string TestServers::Problem() { return Load().problem; }

namespace testdb {

std::string CreateFirebird(const std::string& path, const std::vector<std::pair<std::string, std::string>>& rows) {
  // The create statement refuses a path where a file already exists, so an old database is removed
  // first.
  QFile::remove(QString::fromStdString(path));
  // Created through the server, so that the server's own user owns the file.
  QString script = QString(
                       "create database '127.0.0.1/3050:%1' user 'SYSDBA' password %2 "
                       "default character set WIN1252;\n")
                       .arg(QString::fromStdString(path), Quote(TestServers::Get().firebirdPassword));
  // isql commits each table definition by itself by default, so the inserts that follow can use
  // the table; the rows need the commit at the end.
  script +=
      "create table tb_configuracao_micro (co_configuracao integer, nu_versao varchar(20), "
      "nu_versao_patch varchar(20));\n";
  script += Inserts("tb_configuracao_micro", rows);
  script += "commit;\n";
  return RunIsql({}, script);
}

// Reads through a new isql session, so it sees only what others have committed. A failure comes
// back as "error: ..." in place of the levels, and a comparison in a test then shows the cause.
std::string FirebirdPatchLevels(const std::string& path) {
  QString output;
  const std::string error =
      RunIsql(path, "set heading off;\n" + QString(PatchQuery).arg("tb_configuracao_micro"), &output);
  return error.empty() ? PatchLevels(output) : "error: " + error;
}

std::string DropFirebirdTable(const std::string& path) {
  return RunIsql(path, "drop table tb_configuracao_micro;\ncommit;\n");
}

std::string CreatePostgres(const std::string& name, const std::vector<std::pair<std::string, std::string>>& rows) {
  const QString database = QString::fromStdString(name);
  // Dropping and creating a database cannot be done from inside it, nor in a transaction block.
  // The script therefore runs in the `postgres` database, where psql sends each statement on its
  // own. "force" ends sessions that are still connected to the old database and would block the
  // drop.
  std::string error = RunPsql("postgres", QString("drop database if exists \"%1\" with (force);\n"
                                                  "create database \"%1\";\n")
                                              .arg(database));
  if (!error.empty()) return error;
  // A second client run is needed because a PostgreSQL session belongs to one database, and the
  // tables must go into the new one.
  return RunPsql(name,
                 "create schema dborvade;\n"
                 "create table dborvade.tb_configuracao_micro (co_configuracao integer, "
                 "nu_versao varchar(20), nu_versao_patch varchar(20));\n" +
                     Inserts("dborvade.tb_configuracao_micro", rows));
}

std::string PostgresPatchLevels(const std::string& name) {
  QString output;
  const std::string error = RunPsql(name, QString(PatchQuery).arg("dborvade.tb_configuracao_micro"), &output);
  return error.empty() ? PatchLevels(output) : "error: " + error;
}

// `output` receives what the client printed even when the script failed, and is emptied when the
// client did not start.
std::string FirebirdScript(const std::string& path, const std::string& script, std::string* output) {
  QString text;
  const std::string error = RunIsql(path, QString::fromStdString(script), &text);
  if (output) *output = text.toStdString();
  return error;
}

// psql commits each statement as it runs, so a script needs no commit of its own unless it opens a
// transaction.
std::string PostgresScript(const std::string& database, const std::string& script, std::string* output) {
  QString text;
  const std::string error = RunPsql(database, QString::fromStdString(script), &text);
  if (output) *output = text.toStdString();
  return error;
}

}  // namespace testdb
