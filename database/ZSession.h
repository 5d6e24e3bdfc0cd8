// What a database client offers the connection and query components: an open
// session that runs statements, and the rows of a result read as text. One
// implementation per client library (PostgreSQL, Firebird).
#pragma once

#include <memory>
#include <string>

#include "platform/SysUtils.h"

// A database error; the message is the client's or the server's own text.
class EZSQLException : public Exception {
public:
  using Exception::Exception;
};

// Everything a connect needs, as the connection component holds it.
struct ZConnectSettings {
  std::string host;
  int port = 0;  // 0: the client's default port
  std::string database;
  std::string user;
  std::string password;
  bool autoCommit = true;
};

// The rows of a statement that returned a result set, read forward.
class ZResult {
public:
  virtual ~ZResult() = default;
  // Moves to the next row (the first, on the first call); false at the end.
  virtual bool Next() = 0;
  // The column's position, found by name without regard to letter case;
  // -1 when the result has no such column.
  virtual int ColumnIndex(const std::string& name) const = 0;
  // The current row's value of a column as text; NULL reads as empty.
  virtual std::string Text(int column) const = 0;
};

class ZSession {
public:
  virtual ~ZSession() = default;
  // Runs a statement that returns rows; EZSQLException when it fails or
  // returns no result set.
  virtual std::unique_ptr<ZResult> Query(const std::string& sql) = 0;
  // Runs a statement as a command (no rows read); EZSQLException on failure.
  virtual void Execute(const std::string& sql) = 0;
  // Without AutoCommit: commits the open transaction and starts the next.
  virtual void Commit() = 0;
  // Ends the session; an open transaction is rolled back. Never fails.
  virtual void Close() = 0;
};

// Connects through the client library of a protocol; EZSQLException with the
// client's message when the library or the server refuses.
std::shared_ptr<ZSession> OpenPostgresSession(const ZConnectSettings& settings);
std::shared_ptr<ZSession> OpenFirebirdSession(const ZConnectSettings& settings);
