// The registry stand-in for systems without one: a ".reg" export file, read
// afresh by each registry object when it first opens a key.
#include "platform/Registry.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

#include "platform/ByteOrder.h"

namespace {

// Value types, numbered as the Windows API numbers them.
constexpr int RegNone = 0;
constexpr int RegSz = 1;
constexpr int RegExpandSz = 2;
constexpr int RegBinary = 3;
constexpr int RegDword = 4;

// A value holds its content in one of two forms, chosen by `type`, so a reader must look at `type`
// before it picks `text` or `data`.
struct RegValue {
  int type = RegNone;
  std::string text;                 // RegSz: the text itself
  std::vector<unsigned char> data;  // every other type: the raw bytes
};

using ValueMap = std::map<std::string, RegValue>;  // lower-case name -> value

// Key paths and value names pass through here both when the file is parsed and when a caller looks
// them up, which is what makes lookups ignore case. The lambda takes an unsigned char because
// tolower is undefined for negative values.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Picks the sequence length from the size of the code point, then spreads its bits six at a time
// over the trailing bytes. U+20AC takes the three-byte branch: 0xE0|2, 0x80|0x02, 0x80|0x2C gives
// E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16LE bytes to UTF-8 text; an unpaired surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(const unsigned char* p, std::size_t size) {
  std::string out;
  // Stops before an odd last byte, which is dropped.
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    std::uint32_t u = LoadLE16(p + i);
    // The bound i + 3 keeps the read of the second unit inside the buffer.
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < size) {
      std::uint32_t low = LoadLE16(p + i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUtf8(out, (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u);
  }
  return out;
}

// Windows Registry Editor 5 files are UTF-16LE (with a byte-order mark) when
// regedit writes them, UTF-8 or plain 8-bit text when people do.
std::string DecodeFile(const std::string& raw) {
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE)
    return Utf16LeToUtf8(reinterpret_cast<const unsigned char*>(raw.data()) + 2, raw.size() - 2);
  // Comparing from offset 0 is valid for texts shorter than three bytes too; they simply differ.
  if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0) return raw.substr(3);
  return raw;
}

// Reads a quoted text starting at s[pos] == '"', undoing \\ and \" escapes.
// Leaves pos after the closing quote; false when there is none.
bool ReadQuoted(const std::string& s, std::size_t& pos, std::string& out) {
  out.clear();
  for (std::size_t i = pos + 1; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      // Whatever follows a backslash is taken literally, so an escaped quote does not end the
      // text.
      out += s[++i];
    } else if (s[i] == '"') {
      pos = i + 1;
      return true;
    } else {
      out += s[i];
    }
  }
  // No closing quote: pos is unchanged and out holds the partial text, so callers drop the line.
  return false;
}

// Reads bytes of one or two hex digits parted by commas or blanks: "31,0" gives 0x31 0x00. Empty
// items are skipped and an empty text gives no bytes, both as success. A third digit or a foreign
// character fails, with out left half filled.
bool ParseHexBytes(const std::string& text, std::vector<unsigned char>& out) {
  out.clear();
  std::string digits;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits += c;
    } else if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
      if (!digits.empty()) {
        if (digits.size() > 2) return false;
        out.push_back(static_cast<unsigned char>(std::strtoul(digits.c_str(), nullptr, 16)));
        digits.clear();
      }
    } else {
      return false;
    }
  }
  // The last byte has no separator after it, so it is stored here.
  if (!digits.empty()) {
    if (digits.size() > 2) return false;
    out.push_back(static_cast<unsigned char>(std::strtoul(digits.c_str(), nullptr, 16)));
  }
  return true;
}

// "HKEY_LOCAL_MACHINE\Software\X" -> the root and the lower-case sub path
// ("software\x"); false for an unknown root.
bool SplitKeyPath(const std::string& full, TRegistryRootKey& root, std::string& sub) {
  static const std::pair<const char*, TRegistryRootKey> roots[] = {
      {"hkey_local_machine", TRegistryRootKey::LocalMachine},
      {"hklm", TRegistryRootKey::LocalMachine},
      {"hkey_current_user", TRegistryRootKey::CurrentUser},
      {"hkcu", TRegistryRootKey::CurrentUser},
      {"hkey_classes_root", TRegistryRootKey::ClassesRoot},
      {"hkcr", TRegistryRootKey::ClassesRoot},
      {"hkey_users", TRegistryRootKey::Users},
      {"hku", TRegistryRootKey::Users},
      {"hkey_current_config", TRegistryRootKey::CurrentConfig},
      {"hkcc", TRegistryRootKey::CurrentConfig},
  };
  std::string lower = Lower(full);
  std::size_t slash = lower.find('\\');
  // Without a backslash, slash is npos and head becomes the whole text: a bare root name is valid
  // and gives an empty sub path.
  std::string head = lower.substr(0, slash);
  for (const auto& [name, value] : roots) {
    if (head == name) {
      root = value;
      sub = slash == std::string::npos ? std::string() : lower.substr(slash + 1);
      while (!sub.empty() && sub.back() == '\\') sub.pop_back();
      return true;
    }
  }
  return false;
}

// Puts root and sub path into one map key: LocalMachine with "software\x" becomes
// "2147483650\software\x". The sub path must already be lower-case, since the map compares
// exactly.
std::string KeyId(TRegistryRootKey root, const std::string& sub) {
  return std::to_string(static_cast<std::uint32_t>(root)) + "\\" + sub;
}

// The constructor does all the parsing; afterwards the object answers lookups from memory and does
// not change.
class RegFile {
public:
  // Parses the file; an unreadable file or one without the export header
  // leaves the registry without keys.
  explicit RegFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    // The whole file is decoded before it is split, because in UTF-16 a line end is two bytes and
    // getline would cut through it.
    std::string text = DecodeFile(std::string(std::istreambuf_iterator<char>(in), {}));
    std::istringstream lines(text);
    std::string line, logical;
    bool headerSeen = false;
    // The section that value lines go into. It is null before the first section, after a deleted
    // one and under an unknown root, and values met then are ignored. The pointer survives later
    // insertions because std::map does not move its elements.
    ValueMap* current = nullptr;
    while (std::getline(lines, line)) {
      line = Trim(line);
      // A trailing '\' continues long hex data on the next line.
      bool continuing = !logical.empty();
      // A join starts on a line with '=' and then runs on: `"a"=hex:01,\` followed by `02` is
      // parsed as `"a"=hex:01,02`.
      if (!line.empty() && line.back() == '\\' && (continuing || line.find('=') != std::string::npos)) {
        logical += line.substr(0, line.size() - 1);
        continue;
      }
      if (continuing) {
        line = logical + line;
        logical.clear();
      }
      if (line.empty() || line[0] == ';') continue;
      if (!headerSeen) {
        // The header also fixes how expandable text is stored in hex data: UTF-16LE under this
        // one, 8-bit under REGEDIT4. ReadString relies on the flag.
        if (line == "Windows Registry Editor Version 5.00") {
          unicode_ = true;
        } else if (line != "REGEDIT4") {
          return;
        }
        headerSeen = true;
        continue;
      }
      if (line.front() == '[' && line.back() == ']') {
        current = OpenSection(line.substr(1, line.size() - 2));
        continue;
      }
      if (current) ParseValue(line, *current);
    }
  }

  bool KeyExists(TRegistryRootKey root, const std::string& sub) const {
    if (sub.empty()) return true;  // the root keys always exist
    return keys_.count(KeyId(root, sub)) > 0;
  }

  // Null when the key has no entry. That includes a root key without a section of its own,
  // although KeyExists accepts it, so callers must test the result. The map stays owned by this
  // object.
  const ValueMap* Values(TRegistryRootKey root, const std::string& sub) const {
    auto it = keys_.find(KeyId(root, sub));
    return it == keys_.end() ? nullptr : &it->second;
  }

  bool Unicode() const { return unicode_; }

private:
  // Returns the map that the following value lines fill, or null when they are to be skipped. A
  // leading '-' deletes the key with all below it. A section named twice adds to the same map.
  ValueMap* OpenSection(const std::string& name) {
    bool remove = !name.empty() && name[0] == '-';
    TRegistryRootKey root;
    std::string sub;
    if (!SplitKeyPath(remove ? name.substr(1) : name, root, sub)) return nullptr;
    if (remove) {
      std::string id = KeyId(root, sub);
      for (auto it = keys_.begin(); it != keys_.end();) {
        // The added backslash limits the match to real sub keys: deleting "software\a" takes
        // "software\a\b" but leaves "software\ab".
        bool below = it->first == id || it->first.compare(0, id.size() + 1, id + "\\") == 0;
        // erase returns the next iterator; advancing the erased one would be undefined.
        it = below ? keys_.erase(it) : std::next(it);
      }
      return nullptr;
    }
    // A key implies its parents.
    for (std::size_t p = sub.find('\\'); p != std::string::npos; p = sub.find('\\', p + 1))
      keys_[KeyId(root, sub.substr(0, p))];
    return &keys_[KeyId(root, sub)];
  }

  // Stores or deletes one value. A line that cannot be parsed returns before the map is touched,
  // so an earlier value of that name stays.
  void ParseValue(const std::string& line, ValueMap& values) {
    std::string name;
    std::size_t pos = 0;
    // '@' stands for the key's default value, which is kept under the empty name.
    if (line[0] == '@') {
      pos = 1;
    } else if (line[0] != '"' || !ReadQuoted(line, pos, name)) {
      return;
    }
    std::size_t eq = line.find_first_not_of(" \t", pos);
    if (eq == std::string::npos || line[eq] != '=') return;
    std::string data = Trim(line.substr(eq + 1));
    std::string key = Lower(name);
    RegValue value;
    if (data == "-") {
      values.erase(key);
      return;
    }
    if (!data.empty() && data[0] == '"') {
      std::size_t p = 0;
      if (!ReadQuoted(data, p, value.text)) return;
      value.type = RegSz;
    } else if (Lower(data.substr(0, 6)) == "dword:") {
      std::uint32_t v = static_cast<std::uint32_t>(std::strtoul(data.c_str() + 6, nullptr, 16));
      value.type = RegDword;
      // Lowest byte first: dword:00000102 is stored as 02 01 00 00.
      for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<unsigned char>(v >> (8 * i)));
    } else if (Lower(data.substr(0, 4)) == "hex:") {
      value.type = RegBinary;
      if (!ParseHexBytes(data.substr(4), value.data)) return;
    } else if (Lower(data.substr(0, 4)) == "hex(") {
      std::size_t close = data.find("):");
      if (close == std::string::npos) return;
      // The type number in the brackets is hexadecimal: hex(2) is RegExpandSz, hex(b) is type 11.
      value.type = static_cast<int>(std::strtoul(data.substr(4, close - 4).c_str(), nullptr, 16));
      if (!ParseHexBytes(data.substr(close + 2), value.data)) return;
    } else {
      return;
    }
    // A later line with the same name replaces the earlier value.
    values[key] = std::move(value);
  }

  std::map<std::string, ValueMap> keys_;
  bool unicode_ = false;
};

std::string RegistryFileName() {
  // A variable set to an empty text counts as not set.
  const char* name = std::getenv("ORVADE_REGISTRY");
  return name && *name ? std::string(name) : std::string("/etc/orvade/registry.reg");
}

}  // namespace

struct TRegistry::Impl {
  std::uint32_t access;
  TRegistryRootKey root = TRegistryRootKey::CurrentUser;
  std::unique_ptr<RegFile> file;
  // Needed beside currentKey, because an open root key has an empty path as well.
  bool keyOpen = false;
  std::string currentKey;  // lower-case path below the root

  // Parses on the first call and keeps the result, so later changes to the file are not seen by
  // this object.
  const RegFile& File() {
    if (!file) file = std::make_unique<RegFile>(RegistryFileName());
    return *file;
  }
};

TRegistry::TRegistry(std::uint32_t access) : impl_(std::make_unique<Impl>()) { impl_->access = access; }

// Defined here because unique_ptr needs the complete Impl to delete it.
TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(TRegistryRootKey root) {
  // The open path belongs to the old root and would otherwise be looked up under the new one.
  CloseKey();
  impl_->root = root;
}

TRegistryRootKey TRegistry::RootKey() const { return impl_->root; }

// Builds the full lower-case path, then checks it against the file. State changes after that
// check, so a failed call leaves the previous key open.
bool TRegistry::OpenKey(const std::string& key, bool /*canCreate*/) {
  std::string path = Lower(key);
  // Must be decided before the leading backslashes are stripped. With "software\x" open, "Y" leads
  // to "software\x\y" and "\Y" to "y".
  bool relative = path.empty() || path[0] != '\\';
  while (!path.empty() && path[0] == '\\') path.erase(0, 1);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  if (relative && impl_->keyOpen && !impl_->currentKey.empty())
    path = path.empty() ? impl_->currentKey : impl_->currentKey + "\\" + path;
  if (!impl_->File().KeyExists(impl_->root, path)) return false;
  impl_->keyOpen = true;
  impl_->currentKey = path;
  return true;
}

void TRegistry::CloseKey() {
  impl_->keyOpen = false;
  impl_->currentKey.clear();
}

bool TRegistry::ValueExists(const std::string& name) const {
  if (!impl_->keyOpen) return false;
  const ValueMap* values = impl_->File().Values(impl_->root, impl_->currentKey);
  return values && values->count(Lower(name)) > 0;
}

std::string TRegistry::ReadString(const std::string& name) const {
  if (!impl_->keyOpen) return {};
  const ValueMap* values = impl_->File().Values(impl_->root, impl_->currentKey);
  if (!values) return {};
  auto it = values->find(Lower(name));
  if (it == values->end()) return {};
  const RegValue& value = it->second;
  if (value.type == RegSz) return value.text;
  // An empty value of any type reads as an empty text, as on Windows.
  if (value.data.empty()) return {};
  if (value.type != RegExpandSz) throw ERegistryException(Format("Invalid data type for '%s'", name.c_str()));
  // Decodes by the file's header, since the bytes alone do not tell their encoding.
  std::string text = impl_->File().Unicode() ? Utf16LeToUtf8(value.data.data(), value.data.size())
                                             : std::string(value.data.begin(), value.data.end());
  // Stored text ends with its terminating NUL; the text stops at the first one.
  return text.substr(0, text.find('\0'));
}
