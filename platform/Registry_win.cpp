// The registry through the Windows API. Keys are opened for reading in the
// 64-bit view (platform/RegistryAccess.h); a key the caller may not read
// reads as missing.
#include "platform/Registry.h"

#include "platform/RegistryAccess.h"

#include <windows.h>

#include <vector>

struct TRegistry::Impl {
  REGSAM access = KEY_READ | KEY_WOW64_64KEY;
  TRegistryRootKey root = TRegistryRootKey::CurrentUser;
  HKEY current = nullptr;
};

namespace {

constexpr REGSAM kViews = KEY_WOW64_32KEY | KEY_WOW64_64KEY;

HKEY AsHandle(TRegistryRootKey root) {
  return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<std::uint32_t>(root)));
}

}  // namespace

std::uint32_t RegistryOpenAccess(std::uint32_t requested) {
  const REGSAM view = (requested & kViews) != 0 ? (requested & kViews) : KEY_WOW64_64KEY;
  return KEY_READ | view;
}

TRegistry::TRegistry(std::uint32_t access) : impl_(std::make_unique<Impl>()) {
  impl_->access = static_cast<REGSAM>(RegistryOpenAccess(access));
}

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(TRegistryRootKey root) {
  CloseKey();
  impl_->root = root;
}

TRegistryRootKey TRegistry::RootKey() const { return impl_->root; }

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  std::string path = key;
  const bool relative = path.empty() || path[0] != '\\';
  while (!path.empty() && path[0] == '\\') path.erase(0, 1);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  HKEY parent = (relative && impl_->current) ? impl_->current : AsHandle(impl_->root);

  HKEY opened = nullptr;
  LONG status;
  if (canCreate) {
    status = RegCreateKeyExA(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, impl_->access, nullptr, &opened,
                             nullptr);
  } else {
    status = RegOpenKeyExA(parent, path.c_str(), 0, impl_->access, &opened);
  }
  if (status != ERROR_SUCCESS) return false;
  CloseKey();
  impl_->current = opened;
  return true;
}

void TRegistry::CloseKey() {
  if (impl_->current) RegCloseKey(impl_->current);
  impl_->current = nullptr;
}

bool TRegistry::ValueExists(const std::string& name) const {
  if (!impl_->current) return false;
  return RegQueryValueExA(impl_->current, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::string TRegistry::ReadString(const std::string& name) const {
  if (!impl_->current) return {};
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExA(impl_->current, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
  // An empty value of any type reads as an empty text.
  if (size == 0) return {};
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw ERegistryException(Format("Invalid data type for '%s'", name.c_str()));
  // RegQueryValueExA leaves REG_EXPAND_SZ unexpanded, which is what is wanted.
  std::vector<char> data(size + 1, '\0');
  for (;;) {
    DWORD got = static_cast<DWORD>(data.size() - 1);
    const LONG status =
        RegQueryValueExA(impl_->current, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
    if (status == ERROR_MORE_DATA) {  // the value grew between the two calls
      data.assign(got + 1, '\0');
      continue;
    }
    if (status != ERROR_SUCCESS) return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ)
      throw ERegistryException(Format("Invalid data type for '%s'", name.c_str()));
    // The stored text ends with its terminating NUL; the text stops at the first one.
    const std::string text(data.data(), got);
    return text.substr(0, text.find('\0'));
  }
}
