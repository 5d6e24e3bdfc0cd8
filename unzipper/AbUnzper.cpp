/*
 * Adds to the ZIP component what extraction needs: options, password retries, questions to the
 * user and the functions that unpack or test an entry. ConnectArchive installs these in each newly
 * opened archive, and ExtractMatching then only hands the mask on.
 */
#include "unzipper/AbUnzper.h"

#include "extract/AbUnzPrc.h"
#include "platform/FileSystem.h"
#include "support/AbExcept.h"
#include "support/AbUtils.h"

TAbCustomUnZipper::TAbCustomUnZipper() {
  SetExtractOptions(eoCreateDirs);
  SetPasswordRetries(3);
}

void TAbCustomUnZipper::HandleConfirmOverwrite(std::string& Name, bool& Confirm) {
  Confirm = true;
  if (OnConfirmOverwrite) OnConfirmOverwrite(Name, Confirm);
}

void TAbCustomUnZipper::HandleNeedPassword(TAbArchive*, std::string& NewPassword) {
  if (!OnNeedPassword) return;
  OnNeedPassword(this, NewPassword);
  // Kept in the component too, so that ConnectArchive gives it to the next archive opened.
  SetPassword(NewPassword);
}

void TAbCustomUnZipper::ConnectArchive() {
  TAbCustomZipBrowser::ConnectArchive();
  if (!FArchive) return;
  FArchive->SetExtractOptions(FExtractOptions);
  if (TAbZipArchive* zip = ZipArchive()) {
    zip->SetPasswordRetries(FPasswordRetries);
    zip->OnConfirmOverwrite = [this](std::string& name, bool& confirm) { HandleConfirmOverwrite(name, confirm); };
    zip->OnNeedPassword = [this](TAbArchive* sender, std::string& password) { HandleNeedPassword(sender, password); };
    zip->OnTestItem = VerifyZipItem;
    zip->OnExtractItem = ExtractZipItem;
    zip->OnExtractItemToStream = ExtractZipItemToStream;
  }
}

void TAbCustomUnZipper::SetFileName(const std::string& Value) {
  if (!Value.empty()) {
    // Checked before the inherited method closes anything, so a missing or empty file leaves the
    // open archive and its name as they were.
    if (!FileExists(Value)) throw EAbFileNotFound();
    if (SizeOfFile(Value) <= 0) throw EAbBadStream();
  }
  TAbCustomZipBrowser::SetFileName(Value);
}

void TAbCustomUnZipper::ExtractMatching(const std::string& Mask) {
  if (!FArchive) throw EAbNoArchive();
  FArchive->ExtractMatching(Mask);
}

void TAbCustomUnZipper::ReleaseArchive() {
  // The name is tested, not the archive, because a failed opening can leave a name without an
  // archive.
  if (!FFileName.empty()) SetFileName("");
}

void TAbCustomUnZipper::SetExtractOptions(TAbExtractOptions Value) {
  FExtractOptions = Value;
  if (FArchive) FArchive->SetExtractOptions(Value);
}

void TAbCustomUnZipper::SetPasswordRetries(uint8_t Value) {
  FPasswordRetries = Value;
  if (TAbZipArchive* zip = ZipArchive()) zip->SetPasswordRetries(Value);
}
