// Archive entries, mask matching and the entry list with its name hash.
#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "archive/AbArcTyp.h"
#include "archive/AbArcTypNames.h"

// Stores an entry's values in a block allocated by the first setter; until then the getters answer
// zero, false or empty text. The list owns its entries through FList, while FBuckets chains the
// same entries by plain pointers for lookup by name. Add, Delete and the name searches all pick
// the chain by hashing a name, so an entry's stored name must keep hashing to the same bucket
// while it is listed.
TAbArchiveItem::TValues& TAbArchiveItem::Values() {
  if (!FValues) FValues = std::make_unique<TValues>();
  return *FValues;
}

int64_t TAbArchiveItem::GetPackedSize() { return FValues ? FValues->PackedSize : 0; }
uint32_t TAbArchiveItem::GetCrc32() { return FValues ? FValues->Crc32 : 0; }
uint32_t TAbArchiveItem::GetHostAttributes() { return FValues ? FValues->HostAttributes : 0; }
std::string TAbArchiveItem::GetStoredName() { return FValues ? FValues->StoredName : std::string(); }
bool TAbArchiveItem::GetEncrypted() { return FValues && FValues->Encrypted; }
uint16_t TAbArchiveItem::GetDosDate() { return FValues ? FValues->DosDate : 0; }
uint16_t TAbArchiveItem::GetDosTime() { return FValues ? FValues->DosTime : 0; }
int64_t TAbArchiveItem::GetUnpackedSize() { return FValues ? FValues->UnpackedSize : 0; }
void TAbArchiveItem::SetPackedSize(int64_t Value) { Values().PackedSize = Value; }
void TAbArchiveItem::SetCrc32(uint32_t Value) { Values().Crc32 = Value; }
void TAbArchiveItem::SetHostAttributes(uint32_t Value) { Values().HostAttributes = Value; }
void TAbArchiveItem::SetStoredName(const std::string& Value) { Values().StoredName = Value; }
void TAbArchiveItem::SetEncrypted(bool Value) { Values().Encrypted = Value; }
void TAbArchiveItem::SetDosDate(uint16_t Value) { Values().DosDate = Value; }
void TAbArchiveItem::SetDosTime(uint16_t Value) { Values().DosTime = Value; }
void TAbArchiveItem::SetUnpackedSize(int64_t Value) { Values().UnpackedSize = Value; }

std::string TAbArchiveItem::LocalPath() const {
  // GetStoredName is not const only because archive kinds cache the name.
  if (FLocalPathFromName) return ArchiveNameToDiskSeparators(const_cast<TAbArchiveItem*>(this)->GetStoredName());
  return FValues ? FValues->LocalPath : std::string();
}

// From here on LocalPath returns this text, even an empty one, and no longer follows the stored
// name.
void TAbArchiveItem::SetLocalPath(const std::string& Value) {
  Values().LocalPath = Value;
  FLocalPathFromName = false;
}

bool TAbArchiveItem::MatchesMask(const std::string& Mask) {
  // A drive or UNC prefix of the mask is ignored: only folder and file name count.
  std::string drive, folder, fileName;
  SplitPath(ArchiveNameToDiskSeparators(Mask), drive, folder, fileName);
  return NameMatchesMask(ArchiveNameToDiskSeparators(GetStoredName()), folder + fileName);
}

namespace {
// Without the cast, bytes from 0x80 up would be negative where char is signed and would count as
// blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

// Masks are split at semicolons and trimmed, and the first match ends the search: "*.txt; *.doc"
// tries "*.txt", then "*.doc". An empty list matches nothing.
bool TAbArchiveItem::MatchesMaskList(const std::string& MaskList) {
  size_t start = 0;
  while (start < MaskList.size()) {
    size_t end = MaskList.find(';', start);
    if (end == std::string::npos) end = MaskList.size();
    size_t first = start, last = end;
    while (first < last && IsBlankOrControl(MaskList[first])) ++first;
    while (last > first && IsBlankOrControl(MaskList[last - 1])) --last;
    if (MatchesMask(MaskList.substr(first, last - first))) return true;
    start = end + 1;
  }
  return false;
}

TAbArchiveList::TAbArchiveList() { std::fill(std::begin(FBuckets), std::end(FBuckets), nullptr); }

int TAbArchiveList::BucketOf(const std::string& Name) {
  // The PJW ("ELF") hash of the upper-cased name; equal names by the
  // case-insensitive rule below always share a bucket.
  uint32_t h = 0;
  for (unsigned char c : UpperCaseAnsiForHash(Name)) {
    h = (h << 4) + c;
    // The top four bits are folded into bits 4 to 7 and then cleared, so the next shift by four
    // loses none. "AB" gives 0x41, then 0x410 + 0x42 = 0x452.
    uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return static_cast<int>(h % BucketCount);
}

int TAbArchiveList::Add(std::unique_ptr<TAbArchiveItem> Item) {
  const int bucket = BucketOf(Item->GetStoredName());
  TAbArchiveItem* item = Item.get();
  // Linked into its bucket only once the list holds it.
  FList.push_back(std::move(Item));
  // New entries go to the head of the chain, so among equal names IndexOfName finds the one added
  // last.
  item->FNextInBucket = FBuckets[bucket];
  FBuckets[bucket] = item;
  return Count() - 1;
}

void TAbArchiveList::Clear() {
  // Emptied first, so that no bucket points at an entry already destroyed.
  std::fill(std::begin(FBuckets), std::end(FBuckets), nullptr);
  while (!FList.empty()) FList.pop_back();
}

void TAbArchiveList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
}

TAbArchiveItem* TAbArchiveList::Get(int Index) const {
  CheckIndex(Index);
  return FList[Index].get();
}

void TAbArchiveList::Delete(int Index) {
  CheckIndex(Index);
  TAbArchiveItem* item = FList[Index].get();
  // Walks the links rather than the entries, so unlinking the head of a chain needs no special
  // case.
  TAbArchiveItem** link = &FBuckets[BucketOf(item->GetStoredName())];
  while (*link != nullptr && *link != item) link = &(*link)->FNextInBucket;
  if (*link == item) *link = item->FNextInBucket;
  // Destroys the entry, hence only after unlinking; later entries move down one index.
  FList.erase(FList.begin() + Index);
}

int TAbArchiveList::IndexOfName(const std::string& Name) {
  for (TAbArchiveItem* item = FBuckets[BucketOf(Name)]; item; item = item->FNextInBucket) {
    if (SameArchiveName(item->GetStoredName(), Name)) {
      // Entries don't know their index, so a hit in the chain is located by a linear scan.
      auto found = std::find_if(FList.begin(), FList.end(),
                                [item](const std::unique_ptr<TAbArchiveItem>& Entry) { return Entry.get() == item; });
      return found == FList.end() ? -1 : static_cast<int>(found - FList.begin());
    }
  }
  return -1;
}

bool TAbArchiveList::HasLiveName(const std::string& Name) {
  for (TAbArchiveItem* item = FBuckets[BucketOf(Name)]; item; item = item->FNextInBucket) {
    // A match marked for deletion does not end the search, as a live entry of the same name may
    // follow it.
    if (SameArchiveName(item->GetStoredName(), Name) && item->Action() != iaDelete) return true;
  }
  return false;
}
