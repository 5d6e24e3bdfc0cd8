// Where the patch level lives and how the run reaches it: the connection of
// each edition, the statements that read and write the level, and the note
// that the journal keeps of the database being marked, so that the next start
// can ask that database whether an interrupted update completed.
#pragma once

#include <string>

#include "updater/Edition.h"
#include "updater/Settings.h"
#include "database/ZConnection.h"
#include "transaction/UpdateTransaction.h"

// The patch level that the update writes.
inline constexpr const char* NewPatchLevel = "3201";

// Connects to the edition's database with the settings' passwords (the state
// servers take one of two: only the second failure is raised). Raises the
// client's or server's error.
void ConnectDatabase(TZConnection& connection, Edition edition, const std::string& database, const std::string& host,
                     const UpdateSettings& settings);

// "select nu_versao, nu_versao_patch, co_configuracao from ..." of the edition.
std::string SelectVersionStatement(Edition edition);
// The statement that writes the new patch level.
std::string PatchMarkStatement(Edition edition);

// The journal's note of the database being marked: edition, database and
// server, never a password.
std::string PatchMarkNote(Edition edition, const std::string& database, const std::string& host);

// Reads the patch level of the database that `note` names, with the
// passwords of the settings beside the program: Written at the new level,
// NotWritten at any other, Unknown (with `problem`) when it cannot be read.
PatchMarkState ReadPatchMark(const std::string& programFolder, const std::string& note, std::string& problem);
