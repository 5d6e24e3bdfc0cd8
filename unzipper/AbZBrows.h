// TAbCustomZipBrowser: the archive component's ZIP level: the password and the
// disk requests of spanned sets, and the opening of an archive by name.
#pragma once

#include <string>

#include "unzipper/AbBrowse.h"
#include "archive/AbZipTyp.h"

class TAbCustomZipBrowser : public TAbBaseBrowser {
public:
  TAbCustomZipBrowser() = default;

  // The open archive's entry at Index; EAbNoArchive when none is open.
  virtual TAbZipItem* ItemAt(int Index);
  void SetOnRequestImage(const TAbRequestImageEvent& Value) override;
  void ConnectArchive() override;
  void SetFileName(const std::string& Value) override;
  // Opens the ZIP archive in Stream, an open file the caller holds (and
  // keeps) until the archive is released, so that what is extracted are the
  // very bytes the caller has already looked at; Name stands for it in
  // messages. Nothing is opened by name: a set of several volumes fails
  // once it needs another volume. Errors as SetFileName's.
  void OpenStream(TStream& Stream, const std::string& Name);

  TAbZipArchive* ZipArchive() const { return dynamic_cast<TAbZipArchive*>(FArchive.get()); }
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& Value);
  const TAbRequestDiskEvent& OnRequestLastDisk() const { return FOnRequestLastDisk; }
  void SetOnRequestLastDisk(const TAbRequestDiskEvent& Value);
  const TAbRequestNthDiskEvent& OnRequestNthDisk() const { return FOnRequestNthDisk; }
  void SetOnRequestNthDisk(const TAbRequestNthDiskEvent& Value);

protected:
  std::string FPassword;
  TAbRequestDiskEvent FOnRequestLastDisk;
  TAbRequestNthDiskEvent FOnRequestNthDisk;
};
