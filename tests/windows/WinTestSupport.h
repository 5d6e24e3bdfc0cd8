// Small Windows helpers for the tests that run under Wine: scratch folders,
// file reads, listing, and running a program with a time limit.
#pragma once

#include <string>
#include <vector>

// A new, empty folder below the system's temporary folder; removed by
// RemoveTree. Its name starts with `label`.
std::string MakeScratchFolder(const std::string& label);

// Removes a folder with everything in it, read-only files included.
void RemoveTree(const std::string& folder);

bool IsFile(const std::string& path);
bool IsFolder(const std::string& path);
bool ReadWholeFile(const std::string& path, std::string& bytes);
bool WriteWholeFile(const std::string& path, const std::string& bytes);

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
