// Extraction of a whole archive to files, as the unzipper runs it, for tests
// that look at what lands on disk.
#pragma once

#include <string>

#include "archive/AbZipTyp.h"
#include "extract/AbUnzPrc.h"

namespace testextract {

// Extracts every entry of the archive at `path` into `base` (one run of
// entries); returns how many entries failed.
inline int ExtractAll(const std::string& path, const std::string& base, TAbExtractOptions options = 0) {
  TAbZipArchive archive(path, fmOpenRead | fmShareDenyNone);
  archive.Load();
  archive.SetBaseDirectory(base);
  archive.SetExtractOptions(options);
  archive.OnExtractItem = [](TAbArchive* Sender, TAbArchiveItem* Item, const std::string& NewName) {
    ExtractZipItem(Sender, Item, NewName);
  };
  int failures = 0;
  archive.OnProcessItemFailure = [&](TAbArchive*, TAbArchiveItem*, TAbProcessType, TAbErrorClass, int) { ++failures; };
  archive.ExtractMatching("*.*");
  return failures;
}

}  // namespace testextract
