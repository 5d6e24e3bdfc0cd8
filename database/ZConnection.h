// A database connection with the properties of the database components the
// updater was designed with, over the databases' own client libraries: the
// protocol "postgresql-8" goes through libpq, "firebird-1.5" through
// Firebird's client library; both are loaded when first needed.
#pragma once

#include <memory>
#include <string>

#include "database/ZSession.h"

class TZConnection {
public:
  TZConnection() = default;
  ~TZConnection();
  TZConnection(const TZConnection&) = delete;
  TZConnection& operator=(const TZConnection&) = delete;

  // Plain settings, taking effect at the next connect.
  bool AutoCommit = true;
  std::string User;
  std::string Password;
  std::string Database;
  std::string Protocol;
  std::string HostName;
  int Port = 0;  // 0: the client's default port

  bool Connected() const { return session_ != nullptr; }
  // True connects with the settings above or raises EZSQLException with the
  // client's or server's message; False closes (never fails).
  void SetConnected(bool value);

  // Ends the transaction that a connection without AutoCommit keeps open and
  // starts the next one.
  void Commit();

  // The open session, for the queries that run on it; null when closed.
  const std::shared_ptr<ZSession>& Session() const { return session_; }

private:
  std::shared_ptr<ZSession> session_;
};
