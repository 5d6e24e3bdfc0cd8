// The private database servers that tests/db/servers.sh started, and the
// test passwords it chose (read from the db.env file that ORVADE_DB_ENV
// names; the tests run inside the servers' network namespace).
#pragma once

#include <string>
#include <utility>
#include <vector>

struct TestServers {
  std::string firebirdPassword;
  std::string postgresPassword;
  std::string postgresHost;  // the address PostgreSQL listens on
  std::string workFolder;    // tests make their web roots below it

  // Reads the settings once; fails the calling test (QFAIL-style message in
  // `error`) when the servers were not started.
  static const TestServers& Get();
  static std::string Problem();
};

// Runs statements on a database through the server with the database's own
// command-line client (isql-fb, psql), never through the code under test.
namespace testdb {

// Creates the local Firebird database file `path` fresh with
// tb_configuracao_micro holding `rows` (each: version, patch). Returns an
// error text, empty on success.
std::string CreateFirebird(const std::string& path, const std::vector<std::pair<std::string, std::string>>& rows);
// The patch levels of every row, in co_configuracao order, joined by ','.
std::string FirebirdPatchLevels(const std::string& path);
// Drops tb_configuracao_micro, so that the version read fails.
std::string DropFirebirdTable(const std::string& path);

// Creates the PostgreSQL database `name` fresh with
// dborvade.tb_configuracao_micro holding `rows`.
std::string CreatePostgres(const std::string& name, const std::vector<std::pair<std::string, std::string>>& rows);
std::string PostgresPatchLevels(const std::string& name);

// Runs a script on an existing database; returns an error text, empty on
// success, and the client's output in `output`.
std::string FirebirdScript(const std::string& path, const std::string& script, std::string* output = nullptr);
std::string PostgresScript(const std::string& database, const std::string& script, std::string* output = nullptr);

}  // namespace testdb
