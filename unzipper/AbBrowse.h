// TAbBaseBrowser: the part of the archive components that holds the settings,
// opens an archive object, forwards its events with the component as Sender
// and feeds the progress meters.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "archive/AbArcTyp.h"
#include "unzipper/AbBase.h"

// A progress meter a component can drive: show a percentage, reset.
class TAbMeterLink : public TAbBaseComponent {
public:
  virtual void DoProgress(uint8_t Progress) = 0;
  virtual void Reset() = 0;
};

class TAbBaseBrowser;

// The component's events: like the archive's, with the component as Sender.
using TAbBrowserItemFailureEvent = std::function<void(
    TAbBaseBrowser* Sender, TAbArchiveItem* Item, TAbProcessType ProcessType, TAbErrorClass ErrorClass, int ErrorCode)>;
using TAbBrowserProgressEvent = std::function<void(TAbBaseBrowser* Sender, uint8_t Progress, bool& Abort)>;
using TAbBrowserItemProgressEvent =
    std::function<void(TAbBaseBrowser* Sender, TAbArchiveItem* Item, uint8_t Progress, bool& Abort)>;
using TAbBrowserItemConfirmEvent =
    std::function<void(TAbBaseBrowser* Sender, TAbArchiveItem* Item, TAbProcessType ProcessType, bool& Confirm)>;
using TAbBrowserEvent = std::function<void(TAbBaseBrowser* Sender)>;

// The kind of the archive file FileName: by content for the extensions that
// name an archive kind, by extension alone for a missing or empty file.
TAbArchiveType DetectArchiveType(const std::string& FileName, TAbArchiveType ForcedKind = TAbArchiveType::atUnknown);

class TAbBaseBrowser : public TAbBaseComponent {
public:
  TAbBaseBrowser();
  ~TAbBaseBrowser() override;

  virtual void ResetMeters();
  virtual void HandleArchiveItemProgress(TAbArchive* Sender, TAbArchiveItem* Item, uint8_t Progress, bool& Abort);
  virtual void HandleArchiveProgress(TAbArchive* Sender, uint8_t Progress, bool& Abort);
  virtual void HandleChange();
  virtual void HandleConfirmProcessItem(TAbArchive* Sender, TAbArchiveItem* Item, TAbProcessType ProcessType,
                                        bool& Confirm);
  virtual void HandleLoad(TAbArchive* Sender);
  virtual void HandleProcessItemFailure(TAbArchive* Sender, TAbArchiveItem* Item, TAbProcessType ProcessType,
                                        TAbErrorClass ErrorClass, int ErrorCode);
  virtual void SetOnRequestImage(const TAbRequestImageEvent& Value);
  // Copies the settings and handlers into a newly created archive.
  virtual void ConnectArchive();
  // Opens the named archive, or closes the open one for an empty name.
  virtual void SetFileName(const std::string& Value) = 0;

  void Loaded() override;
  void Notification(TAbBaseComponent* AComponent, TOperation Operation) override;

  // The open archive, or null.
  TAbArchive* Archive() const { return FArchive.get(); }
  TAbArchiveType ArchiveKind() const { return FArchiveType; }
  // The failure that OnProcessItemFailure is reporting (see
  // TAbArchive::ItemFailure); null outside the event.
  const TAbItemFailure* ItemFailure() const { return FArchive ? FArchive->ItemFailure() : nullptr; }
  // Makes the next opening take Kind instead of detecting it (atUnknown
  // returns to detection by name and content).
  void ForceArchiveKind(TAbArchiveType Kind) {
    FForceType = Kind != TAbArchiveType::atUnknown;
    FArchiveType = Kind;
  }
  const std::string& FileName() const { return FFileName; }

  TAbMeterLink* ArchiveProgressMeter() const { return FArchiveProgressMeter; }
  void SetArchiveProgressMeter(TAbMeterLink* Value);
  TAbMeterLink* ItemProgressMeter() const { return FItemProgressMeter; }
  void SetItemProgressMeter(TAbMeterLink* Value);
  const std::string& BaseDirectory() const { return FBaseDirectory; }
  void SetBaseDirectory(const std::string& Value);
  const std::string& LogFile() const { return FLogFile; }
  void SetLogFile(const std::string& Value);
  bool Logging() const { return FLogging; }
  void SetLogging(bool Value);
  const std::string& TempDirectory() const { return FTempDirectory; }
  void SetTempDirectory(const std::string& Value);
  const TAbRequestImageEvent& OnRequestImage() const { return FOnRequestImage; }

  TAbBrowserProgressEvent OnArchiveProgress;
  TAbBrowserItemProgressEvent OnArchiveItemProgress;
  TAbBrowserEvent OnChange;
  TAbBrowserItemConfirmEvent OnConfirmProcessItem;
  TAbBrowserEvent OnLoad;
  TAbBrowserItemFailureEvent OnProcessItemFailure;

protected:
  std::unique_ptr<TAbArchive> FArchive;
  TAbArchiveType FArchiveType = TAbArchiveType::atUnknown;
  bool FForceType = false;
  int32_t FSpanningThreshold = 0;
  bool FTarAutoHandle = false;
  TAbMeterLink* FArchiveProgressMeter = nullptr;
  TAbMeterLink* FItemProgressMeter = nullptr;
  std::string FBaseDirectory;
  std::string FFileName;
  std::string FLogFile;
  bool FLogging = false;
  std::string FTempDirectory;
  TAbRequestImageEvent FOnRequestImage;
};
