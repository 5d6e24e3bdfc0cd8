// TAbUnZipper: the component through which an archive is opened and its
// entries extracted or tested.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "unzipper/AbZBrows.h"

class TAbCustomUnZipper;

using TAbUnzipperNeedPasswordEvent = std::function<void(TAbCustomUnZipper* Sender, std::string& NewPassword)>;

class TAbCustomUnZipper : public TAbCustomZipBrowser {
public:
  TAbCustomUnZipper();

  virtual void HandleConfirmOverwrite(std::string& Name, bool& Confirm);
  virtual void HandleNeedPassword(TAbArchive* Sender, std::string& NewPassword);
  void ConnectArchive() override;
  void SetFileName(const std::string& Value) override;

  // Extracts every entry matching Mask (a ';'-separated list); EAbNoArchive
  // when no archive is open.
  void ExtractMatching(const std::string& Mask);
  // Closes the open archive (or forgets a name that failed to open).
  void ReleaseArchive();

  TAbExtractOptions ExtractOptions() const { return FExtractOptions; }
  void SetExtractOptions(TAbExtractOptions Value);
  uint8_t PasswordRetries() const { return FPasswordRetries; }
  void SetPasswordRetries(uint8_t Value);

  TAbConfirmOverwriteEvent OnConfirmOverwrite;
  TAbUnzipperNeedPasswordEvent OnNeedPassword;

protected:
  TAbExtractOptions FExtractOptions = 0;
  uint8_t FPasswordRetries = 0;
};

class TAbUnZipper : public TAbCustomUnZipper {
public:
  TAbUnZipper() = default;
  // The component's version; assigning it does nothing.
  std::string Version() const { return "3.05"; }
  void SetVersion(const std::string&) {}
};
