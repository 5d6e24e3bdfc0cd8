// The two editions of the updater. The edition is fixed per built program.
#pragma once

enum class Edition {
  Local,   // "INSTALACAO_LOCAL": a single machine with a local Firebird database file
  Estado,  // "INSTALACAO_ESTADO": a state database on a PostgreSQL server the user names
};

// The edition's text in the window caption: "LOCAL" or "ESTADO".
inline const char* EditionCaption(Edition edition) { return edition == Edition::Local ? "LOCAL" : "ESTADO"; }
