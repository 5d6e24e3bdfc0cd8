// Protocol "postgresql-8": sessions over libpq, loaded at run time.
#include <mutex>
#include <type_traits>
#include <vector>

#include "database/ClientLibrary.h"
#include "database/ClientText.h"
#include "database/PgApi.h"
#include "database/ZSession.h"

#if !defined(_WIN32) && __has_include(<postgresql/libpq-fe.h>)
#include <postgresql/libpq-fe.h>
// Our declarations must match the real ones wherever both exist.
static_assert(std::is_same_v<decltype(&::PQconnectdb), pgapi::PQconnectdbFn>);
static_assert(std::is_same_v<decltype(&::PQerrorMessage), pgapi::PQerrorMessageFn>);
static_assert(std::is_same_v<decltype(&::PQfinish), pgapi::PQfinishFn>);
static_assert(std::is_same_v<decltype(&::PQsetClientEncoding), pgapi::PQsetClientEncodingFn>);
static_assert(std::is_same_v<decltype(&::PQexecParams), pgapi::PQexecParamsFn>);
static_assert(std::is_same_v<decltype(&::PQresultErrorMessage), pgapi::PQresultErrorMessageFn>);
static_assert(std::is_same_v<decltype(&::PQntuples), pgapi::PQntuplesFn>);
static_assert(std::is_same_v<decltype(&::PQnfields), pgapi::PQnfieldsFn>);
static_assert(std::is_same_v<decltype(&::PQfname), pgapi::PQfnameFn>);
static_assert(std::is_same_v<decltype(&::PQgetvalue), pgapi::PQgetvalueFn>);
static_assert(std::is_same_v<decltype(&::PQgetisnull), pgapi::PQgetisnullFn>);
static_assert(std::is_same_v<decltype(&::PQgetlength), pgapi::PQgetlengthFn>);
static_assert(std::is_same_v<decltype(&::PQclear), pgapi::PQclearFn>);
static_assert(std::is_same_v<::Oid, pgapi::Oid>);
// PQstatus and PQresultStatus return enums in the header but int in our types, so their signatures
// cannot be compared for equality; equal sizes are checked here in their place.
static_assert(sizeof(ConnStatusType) == sizeof(int) && sizeof(ExecStatusType) == sizeof(int));
static_assert(CONNECTION_OK == pgapi::ConnectionOk && PGRES_COMMAND_OK == pgapi::CommandOk &&
              PGRES_TUPLES_OK == pgapi::TuplesOk);
#endif

namespace {

// Every slot is required, so after a successful Bound the code calls them without testing for
// null.
struct PgFunctions {
  pgapi::PQconnectdbFn connectdb;
  pgapi::PQstatusFn status;
  pgapi::PQerrorMessageFn errorMessage;
  pgapi::PQfinishFn finish;
  pgapi::PQsetClientEncodingFn setClientEncoding;
  pgapi::PQexecParamsFn execParams;
  pgapi::PQresultStatusFn resultStatus;
  pgapi::PQresultErrorMessageFn resultErrorMessage;
  pgapi::PQntuplesFn ntuples;
  pgapi::PQnfieldsFn nfields;
  pgapi::PQfnameFn fname;
  pgapi::PQgetvalueFn getvalue;
  pgapi::PQgetisnullFn getisnull;
  pgapi::PQgetlengthFn getlength;
  pgapi::PQclearFn clear;
};

std::vector<std::string> LibraryNames() {
#ifdef _WIN32
  return {"libpq.dll"};
#else
  return {"libpq.so.5"};
#endif
}

// Builds the table locally and throws on the first missing symbol, so Functions stores either a
// complete table or none.
PgFunctions Bound() {
  std::string error;
  ClientLibrary* library = ClientLibrary::LoadFirst(LibraryNames(), error);
  if (!library) throw EZSQLException("The PostgreSQL client library could not be loaded: " + error);
  PgFunctions found{};
  // The cast follows the slot's type; that the name matches the slot is up to the list below.
  auto bind = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(library->Symbol(name));
    if (!slot) throw EZSQLException("The PostgreSQL client library " + library->Name() + " lacks " + name);
  };
  bind(found.connectdb, "PQconnectdb");
  bind(found.status, "PQstatus");
  bind(found.errorMessage, "PQerrorMessage");
  bind(found.finish, "PQfinish");
  bind(found.setClientEncoding, "PQsetClientEncoding");
  bind(found.execParams, "PQexecParams");
  bind(found.resultStatus, "PQresultStatus");
  bind(found.resultErrorMessage, "PQresultErrorMessage");
  bind(found.ntuples, "PQntuples");
  bind(found.nfields, "PQnfields");
  bind(found.fname, "PQfname");
  bind(found.getvalue, "PQgetvalue");
  bind(found.getisnull, "PQgetisnull");
  bind(found.getlength, "PQgetlength");
  bind(found.clear, "PQclear");
  return found;
}

// Bound on the first connect; a failed load is tried again at the next one.
const PgFunctions& Functions() {
  static PgFunctions functions;
  static std::once_flag once;
  // An exception from Bound leaves the flag unset, so the next caller binds again, while
  // simultaneous callers wait for the one in progress.
  std::call_once(once, [] { functions = Bound(); });
  return functions;
}

// A value of a connection string: quoted, with ' and \ escaped, so that any
// text (a server name typed by the user, a password) stays one value.
std::string Quoted(const std::string& value) {
  std::string quoted = "'";
  for (char c : value) {
    // The backslash goes in front of the character it protects: it's becomes 'it\'s' and a\b
    // becomes 'a\\b'.
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

// libpq has already delivered all rows when this object is made, so Next only moves an index. The
// PGresult does not depend on the connection, so the rows stay readable after the session is
// closed.
class PgResult : public ZResult {
public:
  // Takes over the PGresult, which the destructor clears; the caller must not clear it as well.
  PgResult(const PgFunctions& pq, PGresult* result) : pq_(pq), result_(result), rows_(pq.ntuples(result)) {}
  ~PgResult() override { pq_.clear(result_); }

  bool Next() override {
    // The index starts at -1 and stops at rows_. With 2 rows, Next returns true for 0 and 1, then
    // false at 2, and stays there on further calls.
    if (row_ < rows_) ++row_;
    return row_ < rows_;
  }
  int ColumnIndex(const std::string& name) const override {
    // Searches from the left, so of several columns with the same name the first is found; -1
    // means there is none.
    const int columns = pq_.nfields(result_);
    for (int i = 0; i < columns; ++i)
      if (SameName(pq_.fname(result_, i), name)) return i;
    return -1;
  }
  std::string Text(int column) const override {
    // Covers both ends: before the first Next the index is -1, after the last row it equals rows_.
    if (row_ < 0 || row_ >= rows_) throw EZSQLException("No current row");
    // A null is returned as an empty string, as in the Firebird result.
    if (pq_.getisnull(result_, row_, column)) return {};
    return std::string(pq_.getvalue(result_, row_, column),
                       static_cast<std::size_t>(pq_.getlength(result_, row_, column)));
  }

private:
  const PgFunctions& pq_;
  PGresult* result_;
  int rows_;
  int row_ = -1;
};

// Without AutoCommit the session keeps a transaction open by sending "begin" itself, first in
// Begin and again after each commit. A null connection_ marks it as closed. All statements,
// including these, go through Run.
class PgSession : public ZSession {
public:
  PgSession(const PgFunctions& pq, PGconn* connection, bool autoCommit)
      : pq_(pq), connection_(connection), autoCommit_(autoCommit) {}
  ~PgSession() override { Close(); }

  // Called after construction, so that if "begin" fails, the destructor of the existing session
  // finishes the connection.
  void Begin() {
    if (!autoCommit_) Execute("begin");
  }

  std::unique_ptr<ZResult> Query(const std::string& sql) override {
    PGresult* result = Run(sql);
    // Run also accepts statements that return no rows, so they are sorted out here. Unlike in the
    // Firebird session, the statement has already been executed by then.
    if (pq_.resultStatus(result) != pgapi::TuplesOk) {
      pq_.clear(result);
      throw EZSQLException("The statement returned no result set");
    }
    return std::make_unique<PgResult>(pq_, result);
  }
  void Execute(const std::string& sql) override { pq_.clear(Run(sql)); }
  void Commit() override {
    if (autoCommit_ || !connection_) return;
    // If the commit throws, no new "begin" is sent.
    Execute("commit");
    Execute("begin");
  }
  void Close() override {
    // Ending the connection ends an open transaction without committing it.
    if (connection_) pq_.finish(connection_);
    // Makes a second Close do nothing and lets Run refuse further statements.
    connection_ = nullptr;
  }

private:
  // Runs one statement (the extended protocol takes exactly one, so a text
  // can never carry a second one); the result of a success.
  PGresult* Run(const std::string& sql) {
    if (!connection_) throw EZSQLException("Database connection is not open");
    // There are no parameters, hence the zero and the null arrays; the final 0 asks for values in
    // text format, which PgResult::Text returns as they are.
    PGresult* result = pq_.execParams(connection_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    // Without a result object the reason can only be read from the connection.
    if (!result) throw EZSQLException(ClientText(pq_.errorMessage(connection_)));
    const int status = pq_.resultStatus(result);
    // Both codes count as success, since Execute accepts either; Query narrows this to results
    // with rows.
    if (status != pgapi::CommandOk && status != pgapi::TuplesOk) {
      // The message is copied first because its text belongs to the result and is gone once that
      // is cleared. The caller receives only successful results and must clear them.
      std::string message = ClientText(pq_.resultErrorMessage(result));
      pq_.clear(result);
      throw EZSQLException(message);
    }
    return result;
  }

  const PgFunctions& pq_;
  PGconn* connection_;
  bool autoCommit_;
};

}  // namespace

std::shared_ptr<ZSession> OpenPostgresSession(const ZConnectSettings& settings) {
  const PgFunctions& pq = Functions();
  std::string conninfo = "host=" + Quoted(settings.host) + " dbname=" + Quoted(settings.database) +
                         " user=" + Quoted(settings.user) + " password=" + Quoted(settings.password);
  // Left out when not set, so libpq applies its own default port.
  if (settings.port > 0) conninfo += " port=" + Quoted(std::to_string(settings.port));
  PGconn* connection = pq.connectdb(conninfo.c_str());
  // A failed connection still yields an object carrying the error; null comes only when that
  // object could not be allocated.
  if (!connection) throw EZSQLException("The PostgreSQL client is out of memory");
  if (pq.status(connection) != pgapi::ConnectionOk) {
    // The text belongs to the connection, so it is copied before finish, which even a failed
    // connection needs to free its memory.
    std::string message = ClientText(pq.errorMessage(connection));
    pq.finish(connection);
    throw EZSQLException(message);
  }
  // Texts from the server in the program's own code page.
  if (const char* encoding = PostgresEncodingName()) pq.setClientEncoding(connection, encoding);
  // The session now owns the connection, so a failing Begin closes it when the session is
  // released.
  auto session = std::make_shared<PgSession>(pq, connection, settings.autoCommit);
  session->Begin();
  return session;
}
