/*
 * Gives the Windows tests file checks, folder listings, path conversion and a way to run a program
 * with its output kept in a file. It uses the ANSI Win32 calls, so names and paths are bytes in
 * the ANSI code page. Failures come back as false, an empty list or -1, not as exceptions.
 */
#include "tests/windows/WinTestSupport.h"

#include <windows.h>

#include <algorithm>

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> NamesIn(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\" + pattern).c_str(), &found);
  // A pattern that matches nothing ends here too, with an empty list.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // The system promises no order, so sorting lets callers compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string NativePath(const std::string& hostPath) {
  std::string path = hostPath;
  std::replace(path.begin(), path.end(), '/', '\\');
  // Wine maps the Unix root to drive Z:, so "/tmp/a" becomes "Z:\tmp\a". Two leading separators
  // mark a network path, which is left alone.
  if (!path.empty() && path[0] == '\\' && (path.size() < 2 || path[1] != '\\')) path = "Z:" + path;
  return path;
}

long RunProgram(const std::vector<std::string>& arguments, const std::string& outputFile, unsigned timeoutSeconds) {
  std::string commandLine;
  for (const std::string& argument : arguments) {
    if (!commandLine.empty()) commandLine += ' ';
    commandLine += '"' + argument + '"';
  }
  // The child can use the two handles only if they are inheritable and CreateProcessA is told to
  // inherit.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE output = CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  HANDLE input =
      CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  if (output == INVALID_HANDLE_VALUE || input == INVALID_HANDLE_VALUE) {
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    return -1;
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION process = {};
  const BOOL started =
      CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  // The child holds its own copies, so these are closed whether or not it started.
  CloseHandle(output);
  CloseHandle(input);
  if (!started) return -1;
  long code = -1;
  if (WaitForSingleObject(process.hProcess, timeoutSeconds * 1000) == WAIT_OBJECT_0) {
    DWORD exitCode = 0;
    if (GetExitCodeProcess(process.hProcess, &exitCode)) code = static_cast<long>(exitCode);
  } else {
    TerminateProcess(process.hProcess, 1);
    // Termination is not immediate; waiting ensures the child has ended before the caller opens
    // the output. The result stays -1.
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}
