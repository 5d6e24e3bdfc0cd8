// A statement run on a TZConnection, with the operations of the query
// component the updater was designed with: open a result and read its rows
// as text, or execute a command.
#pragma once

#include <memory>
#include <string>

#include "database/ZConnection.h"

class TZQuery {
public:
  TZQuery() = default;
  ~TZQuery() { Close(); }
  TZQuery(const TZQuery&) = delete;
  TZQuery& operator=(const TZQuery&) = delete;

  TZConnection* Connection = nullptr;
  std::string SQL;  // the statement text

  // Runs SQL and stands on the first row; raises EZSQLException on failure.
  void Open();
  // True when the open result has no current row.
  bool Eof() const { return !result_ || eof_; }
  // Moves to the next row.
  void Next();
  // The named column of the current row as text (NULL reads as empty).
  std::string FieldAsString(const std::string& name) const;
  // Runs SQL as a command that returns no rows; raises EZSQLException.
  void ExecSQL();
  // Releases the result; harmless when nothing is open.
  void Close();

private:
  ZSession& OpenSession();

  std::unique_ptr<ZResult> result_;
  bool eof_ = true;
};
