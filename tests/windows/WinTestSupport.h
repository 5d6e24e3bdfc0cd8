// Small Windows helpers for the tests that run under Wine: scratch folders,
// file checks, listing, and running a program with a time limit.
#pragma once

#include <string>
#include <vector>

#include "tests/common/Files.h"
#include "tests/common/TempFolder.h"

// Folders (made by MakeScratchFolder, removed by RemoveTree) and whole files
// come from the common test helpers.
using testcommon::RemoveTree;
using testcommon::TryReadFile;
using testcommon::TryWriteFile;

// A new, empty folder below the system's temporary folder, written with '\';
// removed by RemoveTree. Its name holds `label`.
inline std::string MakeScratchFolder(const std::string& label) {
  return testcommon::MakeTempFolder(label, testcommon::TempFolder::Separators::Host);
}

bool IsFile(const std::string& path);
bool IsFolder(const std::string& path);

// The names (not paths) of the entries of a folder matching a wildcard pattern.
std::vector<std::string> NamesIn(const std::string& folder, const std::string& pattern = "*");

// A path of the build machine as this system sees it: under Wine the host's
// root is drive Z:, and '/' becomes '\'.
std::string NativePath(const std::string& hostPath);

// Runs a program with the given arguments (each quoted), standard output and
// error going to `outputFile`, standard input empty. Returns the exit code,
// or -1 when it could not be started or was stopped after `timeoutSeconds`.
long RunProgram(const std::vector<std::string>& arguments, const std::string& outputFile,
                unsigned timeoutSeconds = 120);
