/*
 * Runs the SQL text on the linked connection and reads the result by field name. Open and ExecSQL
 * both start through Prepared, which drops the previous result and demands an open connection.
 * Open then steps onto the first row, which FieldAsString needs.
 */
#include "app/ZQuery.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QVariant>

TZQuery::TZQuery() = default;

TZQuery::~TZQuery() { Close(); }

QSqlQuery& TZQuery::Prepared() {
  Close();
  if (!Connection || !Connection->Connected()) throw EZSQLException("Database connection is not open");
  query_ = std::make_unique<QSqlQuery>(Connection->Handle());
  query_->setForwardOnly(true);
  return *query_;
}

void TZQuery::Open() {
  QSqlQuery& query = Prepared();
  if (!query.exec(QString::fromStdString(SQL))) {
    // The text is copied before Close frees the query that holds it.
    std::string message = query.lastError().text().toStdString();
    Close();
    throw EZSQLException(message);
  }
  if (!query.isSelect()) {
    Close();
    throw EZSQLException("The statement returned no result set");
  }
  // An empty result is no error here: Eof answers true and FieldAsString raises.
  eof_ = !query.next();
}

bool TZQuery::Eof() const { return !query_ || eof_; }

std::string TZQuery::FieldAsString(const std::string& name) const {
  if (Eof()) throw EZSQLException("No current row");
  const int index = query_->record().indexOf(QString::fromStdString(name));
  if (index < 0) throw EZSQLException("Field " + name + " not found");
  return query_->value(index).toString().toStdString();
}

void TZQuery::ExecSQL() {
  QSqlQuery& query = Prepared();
  if (!query.exec(QString::fromStdString(SQL))) {
    std::string message = query.lastError().text().toStdString();
    Close();
    throw EZSQLException(message);
  }
}

void TZQuery::Close() {
  query_.reset();
  eof_ = true;
}
