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
