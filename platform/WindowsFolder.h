// The Windows folder and the system drive it lies on.
//
// On Windows these come from the system. Elsewhere there is no drive: the
// "system drive" is the environment variable ORVADE_SYSTEM_DRIVE (empty, i.e.
// the root, by default), so that "%SystemDrive%\inetpub\wwwroot" can be
// pointed at a test folder.
#pragma once

#include <string>

// The Windows folder, for example C:\WINDOWS ($ORVADE_SYSTEM_DRIVE/WINDOWS
// elsewhere).
std::string GetWindowsFolder();

// The drive of the Windows folder, for example "C:" (the first two characters
// of the Windows folder); elsewhere the value of ORVADE_SYSTEM_DRIVE.
std::string GetSystemDrive();
