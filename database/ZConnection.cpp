/*
 * Turns connecting and disconnecting into opening and closing one session, picked by the exact
 * protocol name. A failed open throws and leaves session_ null.
 */
#include "database/ZConnection.h"

TZConnection::~TZConnection() { SetConnected(false); }

void TZConnection::SetConnected(bool value) {
  if (!value) {
    // Closed explicitly because a query result may still share the session, which reset alone
    // would keep attached.
    if (session_) session_->Close();
    session_.reset();
    return;
  }
  if (session_) return;
  ZConnectSettings settings;
  settings.host = HostName;
  settings.port = Port;
  settings.database = Database;
  settings.user = User;
  settings.password = Password;
  settings.autoCommit = AutoCommit;
  if (Protocol == "postgresql-8") {
    session_ = OpenPostgresSession(settings);
  } else if (Protocol == "firebird-1.5") {
    session_ = OpenFirebirdSession(settings);
  } else {
    throw EZSQLException("Requested database driver was not found: \"" + Protocol + "\"");
  }
}

void TZConnection::Commit() {
  if (session_) session_->Commit();
}
