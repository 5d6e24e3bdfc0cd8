// The pool behind the entries of a directory and their parts.
#include "archive/AbZipTypBytes.h"

char* TAbZipBytePool::Carve(size_t Size, size_t Alignment) {
  if (Size > kChunkSize / 4) {
    // A long part gets a chunk of its own; the current chunk stays in use.
    FChunks.emplace_back(new char[Size]);
    return FChunks.back().get();
  }
  // Chunks come from operator new[], aligned for any object.
  const size_t skip = (Alignment - reinterpret_cast<uintptr_t>(FNext) % Alignment) % Alignment;
  if (FNext == nullptr || skip + Size > FLeft) {
    FChunks.emplace_back(new char[kChunkSize]);
    FNext = FChunks.back().get();
    FLeft = kChunkSize;
    return Carve(Size, Alignment);
  }
  char* block = FNext + skip;
  FNext = block + Size;
  FLeft -= skip + Size;
  return block;
}
