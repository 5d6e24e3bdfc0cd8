#pragma once
// Existence checks and simple changes of files and folders. Failures leave the
// system's error number for GetLastOSError().
#include <string>

// The separator of folders on disk.
#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

// True when name is an existing file (not a folder).
bool FileExists(const std::string& name);
// True when name is an existing folder.
bool DirectoryExists(const std::string& name);
// Creates one folder (its parent must exist). False on failure.
bool CreateDir(const std::string& name);
// Deletes a file. False on failure.
bool RemoveFile(const std::string& name);
// The absolute form of name, relative names taken from the current folder;
// "." and ".." components are resolved textually.
std::string ExpandFileName(const std::string& name);
// The current folder, without a trailing separator (except for the root).
std::string CurrentFolder();
// What stands at a name, the name itself not followed: nothing, a link (a
// symbolic link on POSIX; on Windows a reparse point: symbolic links and
// junctions), a folder (POSIX; Windows tells Other for it), or anything else.
// One look-up.
enum class TNameKind { Missing, Link, Other, Folder };
TNameKind NameKindOf(const std::string& name);
// True when name itself, not followed, is a link.
inline bool IsLink(const std::string& name) { return NameKindOf(name) == TNameKind::Link; }
// The first folder of `folder` below `base` (base itself is not looked at)
// that is a link, as base followed by the components up to it; empty when
// there is none. The walk stops at the first component that does not exist.
// `folder` is expected to start with `base`; with an empty base every
// component of a relative folder is looked at.
std::string FirstLinkBelow(const std::string& base, const std::string& folder);
// What FirstLinkBelow learnt about `folder` itself on its way: that it is an
// existing folder, that it (or a folder above it) does not exist, or nothing
// for sure.
enum class TFolderFound { Unknown, Existing, Missing };
// FirstLinkBelow that also tells what it found at `folder`, so that its caller
// need not look at the folder again.
std::string FirstLinkBelow(const std::string& base, const std::string& folder, TFolderFound& found);
#ifndef _WIN32
// Looks `folder` up in one system call that refuses to go through any symbolic
// link, the base folder's own path included: Existing when it is a folder
// reached without any link, Missing when a component is missing and none
// before it is a link, Unknown otherwise (a link on the way, a component that
// is a file, or a system without that call).
TFolderFound LookUpFolderWithoutLinks(const std::string& folder);
#endif
