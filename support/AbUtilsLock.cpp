// The archive's busy lock.
#include "platform/Process.h"
#include "support/AbUtils.h"

void TAbPadLock::Lock() {
  if (!IsMultiThreaded()) return;
  section_.Enter();
  owner_.store(std::this_thread::get_id());
  ++count_;
}

void TAbPadLock::Unlock() {
  // Only the owner may touch the count; another thread sees a different id.
  if (owner_.load() != std::this_thread::get_id() || count_ <= 0) return;
  if (--count_ == 0) owner_.store(std::thread::id());
  section_.Leave();
}
