// The Windows critical section: a CRITICAL_SECTION placed in the object's own
// storage. It nests on the owning thread and never fails to enter (since
// Windows Vista InitializeCriticalSection cannot fail for lack of memory).
#include "platform/CriticalSection.h"

#include <windows.h>

namespace {

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(TCriticalSection),
              "TCriticalSection has no room for a CRITICAL_SECTION");
static_assert(alignof(CRITICAL_SECTION) <= alignof(TCriticalSection),
              "TCriticalSection is aligned more loosely than a CRITICAL_SECTION");

CRITICAL_SECTION* Section(unsigned char* storage) { return reinterpret_cast<CRITICAL_SECTION*>(storage); }

}  // namespace

TCriticalSection::TCriticalSection() { InitializeCriticalSection(Section(section_)); }

TCriticalSection::~TCriticalSection() { DeleteCriticalSection(Section(section_)); }

void TCriticalSection::Enter() { EnterCriticalSection(Section(section_)); }

void TCriticalSection::Leave() { LeaveCriticalSection(Section(section_)); }
