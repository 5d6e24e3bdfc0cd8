#pragma once
// How the system's file functions read one component of a path (a file or
// folder name without separators): which names they take as a plain name,
// what they store for it, and which names lead to the same file.
#include <string>

// True when the system creates `component` as an ordinary file or folder of
// that name. Windows refuses the characters < > : " | ? * and control
// characters (a ':' would name a stream of another file), and takes the
// device names (CON, NUL, COM1, ...) with any extension as devices.
// Elsewhere only a NUL is refused. "." and ".." are the caller's to handle.
bool IsPlainFileName(const std::string& component);

// The name the system stores for `component`: Windows drops trailing dots
// and spaces; elsewhere the name is kept as it is.
std::string StoredFileName(const std::string& component);

// Equal for two stored names exactly when the system finds one file under
// both: Windows compares names without regard to case, as its file systems
// do; elsewhere names are compared byte for byte.
std::string FileNameKey(const std::string& storedName);
