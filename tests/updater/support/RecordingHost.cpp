/*
 * Finds a state's index by its exact text, leaving -1 when nothing matches, and gives box icons a
 * printable name.
 */
#include "RecordingHost.h"

#include "updater/StateList.h"

void RecordingHost::SelectState(const std::string& item) {
  stateIndex = -1;
  for (int i = 0; i < StateCount; ++i)
    if (item == States[i]) stateIndex = i;
  state = item;
}

const char* IconName(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Information: return "information";
    case BoxIcon::Warning: return "warning";
    case BoxIcon::Error: return "error";
  }
  return "?";
}
