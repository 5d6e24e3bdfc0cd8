// The database client libraries are loaded when the first connection needs
// them, not linked: a computer with only one of the two databases (or with a
// client of another version) still runs the updater, and a missing library is
// an ordinary connection error.
#pragma once

#include <string>
#include <vector>

class ClientLibrary {
public:
  // Loads the first of `names` that the system can load and keeps it for the
  // life of the process (the clients start threads and register exit
  // handlers, so they are never unloaded). Returns nullptr when none loads;
  // `error` then names each library tried with the system's reason.
  static ClientLibrary* LoadFirst(const std::vector<std::string>& names, std::string& error);

  // The named function, or nullptr when the library lacks it.
  void* Symbol(const char* name) const;
  const std::string& Name() const { return name_; }

private:
  ClientLibrary(void* handle, std::string name) : handle_(handle), name_(std::move(name)) {}

  void* handle_;
  std::string name_;
};
