// The pool behind the entries of a directory and their parts.
#include "archive/AbZipTypBytes.h"

#include <algorithm>

char* TAbZipBytePool::Carve(size_t Size, size_t Alignment) {
  if (Size > kLargestChunkSize / 4) {
    // A long part gets a chunk of its own; the current chunk stays in use.
    FChunks.emplace_back(new char[Size]);
    return FChunks.back().get();
  }
  // Chunks come from operator new[], aligned for any object.
  const size_t skip = (Alignment - reinterpret_cast<uintptr_t>(FNext) % Alignment) % Alignment;
  if (FNext == nullptr || skip + Size > FLeft) {
    const size_t chunkSize = std::max(FChunkSize, Size);
    FChunks.emplace_back(new char[chunkSize]);
    FNext = FChunks.back().get();
    FLeft = chunkSize;
    FChunkSize = std::min(FChunkSize * 2, kLargestChunkSize);
    return Carve(Size, Alignment);
  }
  char* block = FNext + skip;
  FNext = block + Size;
  FLeft -= skip + Size;
  return block;
}
