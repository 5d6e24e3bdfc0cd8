#pragma once
// The variable parts of ZIP records (names, extra fields, comments) as
// compact byte buffers: one pointer per part, so that an archive with
// millions of entries does not pay a vector's three words and a heap block
// of its own for each. The parts of a directory's entries are carved from a
// pool that the archive owns; any change gives a part a heap block of its own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

// Bump storage for the entries of one archive's directory and their parts;
// freed as a whole with the archive, after its entries.
class TAbZipBytePool {
public:
  // Room for a part of Size bytes plus its 4-byte length, 4-byte aligned.
  char* Allocate(size_t Size) { return Carve(sizeof(uint32_t) + Size, 4); }
  // Room for an object of Size bytes and the given alignment (at most that of
  // any object).
  void* AllocateObject(size_t Size, size_t Alignment) { return Carve(Size, Alignment); }

private:
  char* Carve(size_t Size, size_t Alignment);

  // Chunks grow from small (a directory of a few entries stays small) to
  // the largest size.
  static constexpr size_t kFirstChunkSize = 4 * 1024;
  static constexpr size_t kLargestChunkSize = 256 * 1024;
  size_t FChunkSize = kFirstChunkSize;
  std::vector<std::unique_ptr<char[]>> FChunks;
  char* FNext = nullptr;
  size_t FLeft = 0;
};

class TAbZipBytes {
public:
  TAbZipBytes() = default;
  TAbZipBytes(const TAbZipBytes& Other) { CopyFrom(Other.data(), Other.size()); }
  TAbZipBytes(TAbZipBytes&& Other) noexcept : FBlock(Other.FBlock) { Other.FBlock = 0; }
  TAbZipBytes(std::initializer_list<char> Bytes) { CopyFrom(Bytes.begin(), Bytes.size()); }
  ~TAbZipBytes() { Release(); }
  TAbZipBytes& operator=(const TAbZipBytes& Other) {
    if (this != &Other) assign(Other.begin(), Other.end());
    return *this;
  }
  TAbZipBytes& operator=(TAbZipBytes&& Other) noexcept {
    if (this != &Other) {
      Release();
      FBlock = Other.FBlock;
      Other.FBlock = 0;
    }
    return *this;
  }
  TAbZipBytes& operator=(std::initializer_list<char> Bytes) {
    assign(Bytes.begin(), Bytes.end());
    return *this;
  }

  size_t size() const {
    if (FBlock == 0) return 0;
    uint32_t length;
    std::memcpy(&length, Block(), sizeof length);
    return length;
  }
  bool empty() const { return FBlock == 0; }
  char* data() { return FBlock == 0 ? nullptr : Block() + kLengthSize; }
  const char* data() const { return FBlock == 0 ? nullptr : Block() + kLengthSize; }
  char& operator[](size_t Index) { return data()[Index]; }
  const char& operator[](size_t Index) const { return data()[Index]; }
  char* begin() { return data(); }
  char* end() { return data() + size(); }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size(); }

  void clear() { Release(); }
  void assign(size_t Count, char Value) {
    Release();
    if (Count == 0) return;
    Own(Count);
    std::memset(data(), Value, Count);
  }
  void assign(const char* First, const char* Last) {
    // The source may be this buffer's own bytes: copy before releasing.
    TAbZipBytes copy;
    copy.CopyFrom(First, static_cast<size_t>(Last - First));
    *this = std::move(copy);
  }
  // Replaces the content by Count bytes for the caller to fill, in storage
  // from Pool (on the heap without a pool); returns where they lie.
  char* Reserve(size_t Count, TAbZipBytePool* Pool) {
    Release();
    if (Count == 0) return nullptr;
    if (Pool == nullptr)
      Own(Count);
    else
      Attach(Pool->Allocate(Count), Count, true);
    return data();
  }

private:
  static constexpr size_t kLengthSize = sizeof(uint32_t);
  static constexpr uintptr_t kBorrowed = 1;  // the block belongs to a pool

  char* Block() const { return reinterpret_cast<char*>(FBlock & ~kBorrowed); }
  void Attach(char* Block, size_t Count, bool Borrowed) {
    // A header part: its length is a 16-bit field of the record.
    const auto length = static_cast<uint32_t>(Count);
    std::memcpy(Block, &length, sizeof length);
    FBlock = reinterpret_cast<uintptr_t>(Block) | (Borrowed ? kBorrowed : 0);
  }
  void Own(size_t Count) { Attach(new char[kLengthSize + Count], Count, false); }
  void CopyFrom(const char* Bytes, size_t Count) {
    Release();
    if (Count == 0) return;
    Own(Count);
    std::memcpy(data(), Bytes, Count);
  }
  void Release() {
    if (FBlock != 0 && (FBlock & kBorrowed) == 0) delete[] Block();
    FBlock = 0;
  }

  uintptr_t FBlock = 0;
};
