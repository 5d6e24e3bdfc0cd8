/*
 * Connects to an edition's database, supplies the SQL that reads and writes its patch level, and
 * later tells from a saved note whether that write took effect. PatchMarkNote and ReadPatchMark
 * are two halves of one format: what the first joins with tabs, the second splits, then reloads
 * the passwords, reconnects and compares the level.
 */
#include "updater/PatchMark.h"

#include <exception>

#include "database/ZQuery.h"

namespace {

// The note's fields are separated by a byte that no database name, file
// name or host name holds; the journal keeps it escaped on its own line.
constexpr char NoteSeparator = '\t';

}  // namespace

void ConnectDatabase(TZConnection& connection, Edition edition, const std::string& database, const std::string& host,
                     const UpdateSettings& settings) {
  const bool local = edition == Edition::Local;
  connection.SetConnected(false);
  connection.AutoCommit = true;
  connection.User = local ? "SYSDBA" : "postgres";
  connection.Password = local ? settings.senhaBancoLocal : settings.senhaBancoEstado;
  connection.Database = database;
  connection.Protocol = local ? "firebird-1.5" : "postgresql-8";
  connection.HostName = host;
  connection.Port = local ? 3050 : 5432;
  try {
    connection.SetConnected(true);
    return;
  } catch (const std::exception&) {
    // Local has a single password, so its error goes straight to the caller. For the state edition
    // any failure, not just a refused password, leads to the second attempt.
    if (local) throw;
  }
  connection.SetConnected(false);
  connection.Password = settings.senhaBancoEstadoAlternativa;
  connection.SetConnected(true);
}

std::string SelectVersionStatement(Edition edition) {
  return edition == Edition::Local ? "select nu_versao, nu_versao_patch, co_configuracao from tb_configuracao_micro"
                                   : "select nu_versao, nu_versao_patch, co_configuracao from "
                                     "dborvade.tb_configuracao_micro";
}

std::string PatchMarkStatement(Edition edition) {
  // The literal has to stay equal to NewPatchLevel, which ReadPatchMark compares against; if they
  // differed, a completed update would read as NotWritten.
  return edition == Edition::Local ? "update tb_configuracao_micro set nu_versao_patch = '3201'"
                                   : "update dborvade.tb_configuracao_micro set nu_versao_patch = '3201'";
}

std::string PatchMarkNote(Edition edition, const std::string& database, const std::string& host) {
  return std::string(edition == Edition::Local ? "local" : "estado") + NoteSeparator + database + NoteSeparator + host;
}

PatchMarkState ReadPatchMark(const std::string& programFolder, const std::string& note, std::string& problem) {
  const std::size_t first = note.find(NoteSeparator);
  // With no first tab, second is npos as well, so the test below covers both. In "estado", tab,
  // "db", tab, "srv" the tabs are at 6 and 9: the database is the 2 characters from 7, the host
  // everything from 10.
  const std::size_t second = first == std::string::npos ? first : note.find(NoteSeparator, first + 1);
  const std::string editionWord = note.substr(0, first);
  if (second == std::string::npos || (editionWord != "local" && editionWord != "estado")) {
    // A note that cannot be split is itself handed back as the problem text.
    problem = note;
    return PatchMarkState::Unknown;
  }
  const Edition edition = editionWord == "local" ? Edition::Local : Edition::Estado;
  UpdateSettings settings;
  if (!LoadSettings(programFolder, edition, settings, problem)) return PatchMarkState::Unknown;
  // Queries go before the connection they run on.
  TZConnection connection;
  TZQuery query;
  try {
    ConnectDatabase(connection, edition, note.substr(first + 1, second - first - 1), note.substr(second + 1), settings);
    query.Connection = &connection;
    query.SQL = SelectVersionStatement(edition);
    query.Open();
    // Only the first row decides, as at the gate.
    const bool written = !query.Eof() && query.FieldAsString("nu_versao_patch") == NewPatchLevel;
    query.Close();
    return written ? PatchMarkState::Written : PatchMarkState::NotWritten;
  } catch (const std::exception& e) {
    problem = e.what();
    return PatchMarkState::Unknown;
  }
}
