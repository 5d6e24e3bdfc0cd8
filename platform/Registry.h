// Read access to the system registry, shaped like the desktop class library's
// registry object: choose a root key, open a key, read text values.
//
// On Windows this is the registry itself. Elsewhere the registry is a file in
// the Windows ".reg" export format, named by the environment variable
// ORVADE_REGISTRY (default /etc/orvade/registry.reg); a missing or unreadable
// file reads as a registry without keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/SysUtils.h"

// The predefined root keys, numbered as the Windows API numbers them.
enum class TRegistryRootKey : std::uint32_t {
  ClassesRoot = 0x80000000u,
  CurrentUser = 0x80000001u,
  LocalMachine = 0x80000002u,
  Users = 0x80000003u,
  CurrentConfig = 0x80000005u,
};

// Access rights asked for when a key is opened (Windows values).
constexpr std::uint32_t RegistryKeyRead = 0x20019u;
constexpr std::uint32_t RegistryKeyAllAccess = 0xF003Fu;

// A registry operation failed, for example a value read with the wrong type.
class ERegistryException : public Exception {
public:
  using Exception::Exception;
};

class TRegistry {
public:
  // Access defaults to all rights, as the class library's registry object
  // does. The object only reads: on Windows keys are opened for reading in
  // the 64-bit view whatever is asked (platform/RegistryAccess.h).
  explicit TRegistry(std::uint32_t access = RegistryKeyAllAccess);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // Changing the root closes the open key. Default: CurrentUser.
  void SetRootKey(TRegistryRootKey root);
  TRegistryRootKey RootKey() const;

  // Opens `key` (a leading '\' makes it relative to the root, otherwise it is
  // relative to the open key). True when the key exists and may be opened with
  // the access asked for. `canCreate` creates a missing key where the registry
  // is writable; the file stand-in is read-only and answers false instead.
  bool OpenKey(const std::string& key, bool canCreate);
  void CloseKey();

  // Whether the open key holds a value of that name (names ignore case).
  bool ValueExists(const std::string& name) const;

  // The text of a plain or expandable text value, as stored (no expansion).
  // An empty text when there is no open key or no such value. Raises
  // ERegistryException "Invalid data type for '<name>'" for a value of any
  // other type.
  std::string ReadString(const std::string& name) const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
