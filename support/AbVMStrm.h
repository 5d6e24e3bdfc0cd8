#pragma once
// A stream held in memory as pages of 4096 bytes, of which at most a set
// number stay in memory; the least recently used pages move to a swap file and
// come back when they are touched again.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileHandle.h"
#include "platform/Stream.h"

class TAbVirtualMemoryStream : public TStream {
public:
  static constexpr int32_t kPageSize = 4096;
  static constexpr int32_t kMaxPages = 256;
  static constexpr int32_t kDefaultMemoryLimit = 102400;

  TAbVirtualMemoryStream();
  // Closes and deletes the swap file.
  ~TAbVirtualMemoryStream() override;
  TAbVirtualMemoryStream(const TAbVirtualMemoryStream&) = delete;
  TAbVirtualMemoryStream& operator=(const TAbVirtualMemoryStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;
  // Writing beyond the size is allowed; the gap reads as zeros.
  int32_t Write(const void* buffer, int32_t count) override;
  // No range check; an origin other than 0, 1, 2 raises EAbVMSInvalidOrigin.
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Size() override { return size_; }
  void SetSize(int64_t newSize) override;

  // Bytes kept in memory, in whole pages: 1 to 256 pages.
  int32_t MemoryLimit() const { return pageMax_ * kPageSize; }
  void SetMemoryLimit(int32_t bytes);

  // Where the swap file is made; empty (or not a folder): the system's
  // temporary folder.
  std::string SwapFolder;

  // For inspection: pages in memory, the swap file's name ("" before it
  // exists) and the bytes of it that hold pages.
  int32_t PageCount() const { return static_cast<int32_t>(pages_.size()); }
  const std::string& SwapFileName() const { return swapFileName_; }
  int64_t SwapSize() const { return swapSize_; }

private:
  struct Page {
    int64_t Offset = 0;
    uint32_t Stamp = 0;
    bool Dirty = false;
    uint8_t Data[kPageSize];
  };

  Page& GetPage(int64_t pageOffset);
  Page& PageAt(int64_t offset);  // the cached page when it holds offset, else GetPage
  uint32_t NextStamp();
  size_t OldestPageIndex() const;
  void ReadPageIn(Page& page);
  void WritePageOut(const Page& page);
  void OpenSwapFile();
  void CloseSwapFile();

  std::vector<std::unique_ptr<Page>> pages_;  // ordered by offset, ascending
  Page* cached_ = nullptr;
  uint32_t stampCounter_ = 0;
  int32_t pageMax_ = 0;
  // 64-bit so that positions near the 2 GiB mark cannot overflow.
  int64_t position_ = 0;
  int64_t size_ = 0;
  std::string swapFileName_;
  TFileHandle swapHandle_ = InvalidFileHandle;
  int64_t swapSize_ = 0;
};
