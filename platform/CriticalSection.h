#pragma once
// A critical section that the same thread may enter again (entries nest).
// Windows: the system's CRITICAL_SECTION; elsewhere a recursive mutex. Only
// the thread that entered may leave.
#ifndef _WIN32
#include <mutex>
#endif

class TCriticalSection {
public:
#ifdef _WIN32
  TCriticalSection();   // InitializeCriticalSection
  ~TCriticalSection();  // DeleteCriticalSection
  void Enter();         // EnterCriticalSection
  void Leave();         // LeaveCriticalSection
#else
  TCriticalSection() = default;
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }
#endif
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

private:
#ifdef _WIN32
  // Room for a CRITICAL_SECTION (24 bytes on 32-bit, 40 on 64-bit Windows),
  // kept here so that this header needs no <windows.h>; the size is checked
  // where the system header is included.
  alignas(void*) unsigned char section_[4 * sizeof(void*) + 8];
#else
  std::recursive_mutex mutex_;
#endif
};
