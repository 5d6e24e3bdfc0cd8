#include "platform/Process.h"

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <memory>
#include <thread>
#include <vector>

#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#define ORVADE_HAVE_SINGLE_THREADED_FLAG 1
#else
#define ORVADE_HAVE_SINGLE_THREADED_FLAG 0
#endif

std::string ProgramFileName() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string ProgramFolder() {
  const std::string name = ProgramFileName();
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? "/" : name.substr(0, slash);
}

#if !ORVADE_HAVE_SINGLE_THREADED_FLAG
namespace {

// Counts the entries of /proc/self/task: one per thread of the process.
int CountThreads() {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/proc/self/task"), closedir);
  if (!dir) return 0;
  int count = 0;
  while (const dirent* item = readdir(dir.get()))
    if (item->d_name[0] != '.') ++count;
  return count;
}

}  // namespace
#endif

bool IsMultiThreaded() {
  static std::atomic<bool> seen{false};
  if (seen.load(std::memory_order_relaxed)) return true;
#if ORVADE_HAVE_SINGLE_THREADED_FLAG
  // The C library clears this flag as soon as a second thread is started: one
  // load instead of a folder scan per lock, which the archive takes for every
  // entry it extracts. `seen` keeps the answer once it was true.
  if (__libc_single_threaded) return false;
#else
  // Unknown (no /proc) counts as multi-threaded: locking then is merely slower.
  if (CountThreads() == 1) return false;
#endif
  seen.store(true, std::memory_order_relaxed);
  return true;
}

int UsableProcessors() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
#endif
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int>(count) : 1;
}
