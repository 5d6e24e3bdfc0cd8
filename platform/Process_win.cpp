#include "platform/Process.h"

#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <vector>

std::string ProgramFileName() {
  std::vector<char> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::string();
    if (length < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);  // the name was cut: ask again with more room
  }
}

std::string ProgramFolder() {
  const std::string name = ProgramFileName();
  const size_t separator = name.find_last_of("\\/");
  if (separator == std::string::npos) return std::string();
  // A program in a drive's root keeps the root's separator ("C:\").
  return separator == 2 && name[1] == ':' ? name.substr(0, 3) : name.substr(0, separator);
}

namespace {

// The threads of this process, from a snapshot of the system's threads; 0
// when the snapshot cannot be taken.
int CountThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  const DWORD self = GetCurrentProcessId();
  int count = 0;
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) ++count;
  CloseHandle(snapshot);
  return count;
}

}  // namespace

bool IsMultiThreaded() {
  static std::atomic<bool> seen{false};
  if (seen.load(std::memory_order_relaxed)) return true;
  // Unknown counts as multi-threaded: locking then is merely slower.
  if (CountThreads() == 1) return false;
  seen.store(true, std::memory_order_relaxed);
  return true;
}

int UsableProcessors() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  int count = 0;
  for (; process != 0; process &= process - 1) ++count;
  return count;
}
