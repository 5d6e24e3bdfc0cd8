// Small text rules shared by the two database clients.
#pragma once

#include <string>

// A client's message without the line break and spaces it ends with; a null
// text reads as a general failure.
std::string ClientText(const char* message);

// Column names compared as the databases do for unquoted names: ASCII letters
// without regard to case.
bool SameName(const char* columnName, const std::string& wanted);

// The name of the program's own code page as the clients call it ("UTF8" on
// Linux, "WIN1252" and the like on Windows); nullptr when the client has no
// name for it, and the database's own encoding then stays.
const char* PostgresEncodingName();
