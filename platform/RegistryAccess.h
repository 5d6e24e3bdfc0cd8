#pragma once
// The rights that the Windows registry object asks for when it opens a key.
#include <cstdint>

#ifdef _WIN32
// The object only reads, so whatever access it was created with, keys are
// opened for reading (KEY_READ): a program without administrator rights may
// read HKEY_LOCAL_MACHINE but not open it for writing. The 64-bit view is
// asked for unless the caller chose a view, so that a 32-bit build reads the
// keys 64-bit IIS writes (Software\Microsoft\INetStp) rather than their
// redirected copies under Wow6432Node.
std::uint32_t RegistryOpenAccess(std::uint32_t requested);
#endif
