// What every updater program does first: finish the undo of an update that a
// killed process left half done, and tell the user.
#pragma once

#include <string>

#include "updater/RunHost.h"

// Looks for the journals of interrupted updates of the installations under
// the registry's web root (and in the fallback place) and undoes them, one
// information box per installation put back. One stopped while its patch
// level was written is completed when its database has the new level, and
// undone when it has another. False after an error box when an installation
// could not be put back, or its database could not be asked: the program
// then ends without updating anything. What was found is recorded in the log beside the
// program (`programFolder`).
bool RecoverInterruptedUpdate(RunHost& host, const std::string& programFolder);
