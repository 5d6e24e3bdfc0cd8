// A database connection with the properties of the database components the
// updater was designed with, over Qt SQL. The protocol "firebird-1.5" uses the
// QIBASE driver (Firebird client library), "postgresql-8" the QPSQL driver.
#pragma once

#include <QSqlDatabase>
#include <QString>
#include <string>

#include "platform/SysUtils.h"

// A database error; the message is the driver's own text.
class EZSQLException : public Exception {
public:
  using Exception::Exception;
};

class TZConnection {
public:
  TZConnection();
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
  int Port = 0;  // 0: the driver's default port

  bool Connected() const;
  // True connects with the settings above or raises EZSQLException with the
  // driver's message; False closes (never fails).
  void SetConnected(bool value);

  // Ends the transaction that a connection without AutoCommit keeps open.
  void Commit();

  // The open Qt connection, for the queries that run on it.
  QSqlDatabase Handle() const;

private:
  QString name_;  // this connection's name in Qt's connection registry
};
