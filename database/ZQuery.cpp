/*
 * Runs SQL on the connection's session and walks the rows through result_ and eof_. Each new
 * statement drops the previous result first, and Open fetches the first row at once, so fields are
 * readable without calling Next.
 */
#include "database/ZQuery.h"

ZSession& TZQuery::OpenSession() {
  Close();
  if (!Connection || !Connection->Connected()) throw EZSQLException("Database connection is not open");
  return *Connection->Session();
}

void TZQuery::Open() {
  ZSession& session = OpenSession();
  result_ = session.Query(SQL);
  try {
    eof_ = !result_->Next();
  } catch (...) {
    Close();
    throw;
  }
}

void TZQuery::Next() {
  if (Eof()) return;
  try {
    eof_ = !result_->Next();
  } catch (...) {
    // After a failed fetch the result is dropped and eof_ set.
    Close();
    throw;
  }
}

std::string TZQuery::FieldAsString(const std::string& name) const {
  if (Eof()) throw EZSQLException("No current row");
  const int index = result_->ColumnIndex(name);
  if (index < 0) throw EZSQLException("Field " + name + " not found");
  return result_->Text(index);
}

void TZQuery::ExecSQL() { OpenSession().Execute(SQL); }

void TZQuery::Close() {
  result_.reset();
  eof_ = true;
}
