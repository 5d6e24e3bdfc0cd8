/*
 * Keeps a stream's content in a limited number of fixed-size memory pages and moves the least
 * recently used ones to a temporary swap file when the limit is reached. Read and Write walk their
 * range page by page through PageAt, which answers from the last page used or asks GetPage to
 * find, load or replace one. pages_ stays sorted by offset, and the stamps record the order of
 * use. The swap file is made when the first changed page has to leave memory, and is removed with
 * the stream. A page reference holds only until the next page request, which may evict that page.
 */
#include "support/AbVMStrm.h"

#include <algorithm>
#include <cstring>

#include "platform/FileSystem.h"
#include "platform/TempFiles.h"
#include "support/AbExcept.h"
#include "support/AbUtils.h"

TAbVirtualMemoryStream::TAbVirtualMemoryStream() {
  auto first = std::make_unique<Page>();
  std::memset(first->Data, 0, kPageSize);
  first->Stamp = NextStamp();
  cached_ = first.get();
  pages_.push_back(std::move(first));
  SetMemoryLimit(kDefaultMemoryLimit);
}

// Changed pages still in memory are not written out, as the content ends with the stream.
TAbVirtualMemoryStream::~TAbVirtualMemoryStream() { CloseSwapFile(); }

// When the counter runs out, the pages all drop to 0 and counting restarts at 1. Their order among
// themselves is lost, but later uses still rank as newer.
uint32_t TAbVirtualMemoryStream::NextStamp() {
  if (stampCounter_ >= 2147483647u) {
    for (auto& page : pages_) page->Stamp = 0;
    stampCounter_ = 0;
  }
  return ++stampCounter_;
}

// Needs at least one page. Equal stamps give the page with the lowest offset.
size_t TAbVirtualMemoryStream::OldestPageIndex() const {
  size_t oldest = 0;
  for (size_t k = 1; k < pages_.size(); ++k)
    if (pages_[k]->Stamp < pages_[oldest]->Stamp) oldest = k;
  return oldest;
}

void TAbVirtualMemoryStream::SetMemoryLimit(int32_t bytes) {
  // Rounds up to whole pages, and the clamp turns zero or negative limits into one page, so that
  // there is room for the page in use.
  const int64_t wanted = (static_cast<int64_t>(bytes) + kPageSize - 1) / kPageSize;
  const auto pages = static_cast<int32_t>(std::clamp<int64_t>(wanted, 1, kMaxPages));
  while (static_cast<int32_t>(pages_.size()) > pages) {
    const size_t oldest = OldestPageIndex();
    // Written before it is erased, so if the write fails the page and its data stay in memory.
    if (pages_[oldest]->Dirty) WritePageOut(*pages_[oldest]);
    if (cached_ == pages_[oldest].get()) cached_ = nullptr;
    pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(oldest));
  }
  pageMax_ = pages;
}

TAbVirtualMemoryStream::Page& TAbVirtualMemoryStream::GetPage(int64_t pageOffset) {
  // Find the page, or the index where it belongs in offset order.
  size_t index = 0;
  if (pages_.size() > 3) {
    index = static_cast<size_t>(
        std::lower_bound(pages_.begin(), pages_.end(), pageOffset,
                         [](const std::unique_ptr<Page>& p, int64_t offset) { return p->Offset < offset; }) -
        pages_.begin());
  } else {
    while (index < pages_.size() && pages_[index]->Offset < pageOffset) ++index;
  }
  if (index < pages_.size() && pages_[index]->Offset == pageOffset) {
    Page& found = *pages_[index];
    found.Stamp = NextStamp();
    cached_ = &found;
    return found;
  }

  std::unique_ptr<Page> page;
  if (static_cast<int32_t>(pages_.size()) < pageMax_) {
    page = std::make_unique<Page>();
  } else {
    const size_t oldest = OldestPageIndex();
    if (pages_[oldest]->Dirty) WritePageOut(*pages_[oldest]);
    // If the read below fails, this page is freed, and a cached_ still pointing to it would
    // dangle.
    if (cached_ == pages_[oldest].get()) cached_ = nullptr;
    page = std::move(pages_[oldest]);
    pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(oldest));
    // Removing an earlier page shifts the insertion point: with index 2 and the page at 0 evicted,
    // the new one belongs at 1.
    if (oldest < index) --index;
  }
  page->Offset = pageOffset;
  page->Stamp = NextStamp();
  page->Dirty = false;
  ReadPageIn(*page);  // on failure the page is freed here and the error passes on
  // The vector holds pointers, so the page itself stays put when the insertion moves them.
  Page& result = *page;
  pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(index), std::move(page));
  cached_ = &result;
  return result;
}

// Needs an offset of 0 or more, which Read and Write check. A hit on cached_ takes no new stamp,
// because that page already holds the newest one.
TAbVirtualMemoryStream::Page& TAbVirtualMemoryStream::PageAt(int64_t offset) {
  const int64_t pageOffset = offset - offset % kPageSize;
  if (cached_ && cached_->Offset == pageOffset) return *cached_;
  return GetPage(pageOffset);
}

void TAbVirtualMemoryStream::ReadPageIn(Page& page) {
  // A page at or past swapSize_ is filled with zeros without touching the file.
  if (swapHandle_ == InvalidFileHandle || page.Offset >= swapSize_) {
    std::memset(page.Data, 0, kPageSize);
    return;
  }
  if (FileSeek(swapHandle_, page.Offset, soFromBeginning) == -1) throw EAbVMSSeekFail(swapFileName_);
  // WritePageOut stores whole pages, so fewer bytes than a page is an error, not the end of the
  // data.
  if (FileRead(swapHandle_, page.Data, kPageSize) < kPageSize) throw EAbVMSReadFail(kPageSize, swapFileName_);
}

// Dirty is left set; the callers either erase the page or reset the flag when they reuse it.
void TAbVirtualMemoryStream::WritePageOut(const Page& page) {
  if (swapHandle_ == InvalidFileHandle) OpenSwapFile();
  if (FileSeek(swapHandle_, page.Offset, soFromBeginning) == -1) throw EAbVMSSeekFail(swapFileName_);
  if (FileWrite(swapHandle_, page.Data, kPageSize) < kPageSize) throw EAbVMSWriteFail(kPageSize, swapFileName_);
  swapSize_ = std::max(swapSize_, page.Offset + kPageSize);
}

void TAbVirtualMemoryStream::OpenSwapFile() {
  if (swapHandle_ != InvalidFileHandle) return;
  std::string name = CreateTempFile(SwapFolder);
  if (name.empty()) {
    // Nothing was created: name the place that refused, so the message says where.
    const std::string folder = !SwapFolder.empty() && IsExistingFolder(SwapFolder) ? SwapFolder : SystemTempFolder();
    throw EAbVMSErrorOpenSwap(folder + AbPathDelim + "VMS*.TMP");
  }
  const TFileHandle handle = FileOpen(name, fmOpenReadWrite);
  if (handle == InvalidFileHandle) {
    // No member knows this name yet, so CloseSwapFile could not remove the file later.
    RemoveFile(name);
    throw EAbVMSErrorOpenSwap(name);
  }
  swapHandle_ = handle;
  swapFileName_ = name;
  swapSize_ = 0;
}

void TAbVirtualMemoryStream::CloseSwapFile() {
  if (swapHandle_ == InvalidFileHandle) return;
  // Closed before it is removed, since Windows normally refuses to delete an open file.
  FileClose(swapHandle_);
  RemoveFile(swapFileName_);
  swapHandle_ = InvalidFileHandle;
  swapSize_ = 0;  // a later swap file starts empty
}

int32_t TAbVirtualMemoryStream::Read(void* buffer, int32_t count) {
  // Nothing lies before offset 0: a position set there reads nothing.
  if (position_ < 0) return 0;
  // The inner max keeps the upper bound from falling below 0, as std::clamp requires. A position
  // past the end or a negative count thus reads nothing.
  const auto n = static_cast<int32_t>(std::clamp<int64_t>(count, 0, std::max<int64_t>(size_ - position_, 0)));
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < n) {
    const int64_t offset = position_ + done;
    Page& page = PageAt(offset);
    const auto inPage = static_cast<int32_t>(offset - page.Offset);
    // Stops at the page's end: 100 bytes starting 40 before it are copied as 40 and then 60.
    const int32_t part = std::min(n - done, kPageSize - inPage);
    std::memcpy(out + done, page.Data + inPage, static_cast<size_t>(part));
    done += part;
  }
  position_ += n;
  return n;
}

int32_t TAbVirtualMemoryStream::Write(const void* buffer, int32_t count) {
  // Nothing can be stored before offset 0: such a write takes no bytes.
  if (position_ < 0 || count <= 0) return 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    const int64_t offset = position_ + done;
    Page& page = PageAt(offset);
    const auto inPage = static_cast<int32_t>(offset - page.Offset);
    const int32_t part = std::min(count - done, kPageSize - inPage);
    std::memcpy(page.Data + inPage, in + done, static_cast<size_t>(part));
    // Without this mark, eviction would drop the page and lose the new bytes.
    page.Dirty = true;
    done += part;
  }
  // Moved only after the last page, so an error on the way leaves position and size as they were,
  // though earlier pages already hold new bytes.
  position_ += count;
  size_ = std::max(size_, position_);
  return count;
}

// The position is not limited to the content: Read and Write deal with one before the start or
// past the end, and size_ changes only when something is written.
int64_t TAbVirtualMemoryStream::Seek(int64_t offset, int origin) {
  switch (origin) {
    case soFromBeginning: position_ = offset; break;
    case soFromCurrent: position_ += offset; break;
    case soFromEnd: position_ = size_ + offset; break;
    default: throw EAbVMSInvalidOrigin(origin);
  }
  return position_;
}

void TAbVirtualMemoryStream::SetSize(int64_t newSize) {
  newSize = std::max<int64_t>(newSize, 0);
  if (newSize < size_) {
    const auto cut = std::remove_if(pages_.begin(), pages_.end(), [&](const std::unique_ptr<Page>& p) {
      if (p->Offset < newSize) return false;
      // The page is about to be freed, so the shortcut to it must go first.
      if (cached_ == p.get()) cached_ = nullptr;
      return true;
    });
    pages_.erase(cut, pages_.end());
    // Rounded up so that the page holding the new end still counts as stored: one byte more than
    // three pages keeps four. PageAt below may have to load that page from the swap file.
    const int64_t rounded = (newSize + kPageSize - 1) / kPageSize * kPageSize;
    swapSize_ = std::min(swapSize_, rounded);
    // The page that now holds the end keeps bytes past it; clear them so that
    // a later growth reads zeros there, as it does everywhere else.
    if (newSize % kPageSize != 0) {
      Page& last = PageAt(newSize);
      const auto keep = static_cast<size_t>(newSize - last.Offset);
      std::memset(last.Data + keep, 0, kPageSize - keep);
      // The swap file may hold the old bytes, so the cleared page has to replace them when it is
      // evicted.
      last.Dirty = true;
    }
  }
  // Growth only moves the end; no page is made until one is used.
  size_ = newSize;
  position_ = std::min(position_, newSize);
}
