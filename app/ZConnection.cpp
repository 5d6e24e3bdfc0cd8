/*
 * Maps plain connection settings onto a named entry in Qt's connection registry. SetConnected adds
 * and opens the entry or closes and removes it; the other methods look it up by name instead of
 * keeping a QSqlDatabase member. Queries obtain their connection through Handle and should be
 * closed before the entry is removed.
 */
#include "app/ZConnection.h"

#include <QSqlError>
#include <atomic>

namespace {

QString DriverFor(const std::string& protocol) {
  if (protocol == "firebird-1.5") return QStringLiteral("QIBASE");
  if (protocol == "postgresql-8") return QStringLiteral("QPSQL");
  return {};
}

QString FromStd(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

TZConnection::TZConnection() {
  static std::atomic<int> counter{0};
  // The first object is named ZConnection-1, the next ZConnection-2, so no two share a registry
  // entry.
  name_ = QStringLiteral("ZConnection-%1").arg(++counter);
}

TZConnection::~TZConnection() {
  SetConnected(false);
  if (QSqlDatabase::contains(name_)) QSqlDatabase::removeDatabase(name_);
}

bool TZConnection::Connected() const {
  // Passing false keeps the lookup itself from opening the connection.
  return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

void TZConnection::SetConnected(bool value) {
  if (!value) {
    if (QSqlDatabase::contains(name_)) {
      QSqlDatabase::database(name_, false).close();
      QSqlDatabase::removeDatabase(name_);
    }
    return;
  }
  if (Connected()) return;
  const QString driver = DriverFor(Protocol);
  if (driver.isEmpty()) throw EZSQLException("Requested database driver was not found");
  if (!QSqlDatabase::isDriverAvailable(driver))
    throw EZSQLException("The " + driver.toStdString() + " database driver is not installed");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name_);
    db.setHostName(FromStd(HostName));
    db.setPort(Port > 0 ? Port : -1);
    db.setDatabaseName(FromStd(Database));
    db.setUserName(FromStd(User));
    db.setPassword(FromStd(Password));
    if (!db.open()) {
      std::string message = db.lastError().text().toStdString();
      // removeDatabase expects no live copy of the entry, so db is emptied first, after its error
      // text has been saved.
      db = QSqlDatabase();
      QSqlDatabase::removeDatabase(name_);
      throw EZSQLException(message);
    }
    // Without AutoCommit every statement runs inside a transaction that only
    // Commit ends; with it each statement commits on its own.
    if (!AutoCommit && !db.transaction()) throw EZSQLException(db.lastError().text().toStdString());
  }
}

void TZConnection::Commit() {
  if (AutoCommit || !Connected()) return;
  QSqlDatabase db = Handle();
  // A new transaction starts at once, so later statements again wait for the next Commit.
  if (!db.commit() || !db.transaction()) throw EZSQLException(db.lastError().text().toStdString());
}

QSqlDatabase TZConnection::Handle() const { return QSqlDatabase::database(name_, false); }
