// The stream abstraction every reader and writer of the engine works through,
// with a file stream and a memory stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : int { soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2 };

// Reading contract. `Read` returns between 0 and `count` bytes. A plain stream
// (file, memory) returns fewer than asked only at the end of its data. A
// stream made of pieces may also stop at the end of a piece: a span stream
// (archive/AbSpanSt.h) returns at most the bytes left in its open volume and
// moves to the next volume only on the following read, and the sliding window
// stream returns at most one window's worth. So a short read proves nothing;
// only a read of 0 bytes (for a count above 0) is the end of the data. Whoever
// needs the whole count reads through `ReadFully` (or `ReadBuffer`, which
// raises on a short read instead).
class TStream {
public:
  virtual ~TStream() = default;

  // Reads up to `count` bytes; see the reading contract above.
  virtual int32_t Read(void* buffer, int32_t count) = 0;
  // Writes up to `count` bytes and returns how many were written.
  virtual int32_t Write(const void* buffer, int32_t count) = 0;
  // Moves the position; `origin` is soFromBeginning, soFromCurrent or soFromEnd.
  // Returns the new position, or -1 when the stream refuses the move.
  virtual int64_t Seek(int64_t offset, int origin) = 0;

  virtual int64_t Size();
  virtual void SetSize(int64_t newSize);

  int64_t Position() { return Seek(0, soFromCurrent); }
  void SetPosition(int64_t position) { Seek(position, soFromBeginning); }

  // Reads until `count` bytes have come or a read gives none (the end of the
  // data); returns the bytes read. Over a span stream it goes on into the
  // next volumes.
  int32_t ReadFully(void* buffer, int32_t count);

  // Whole transfers: a short read raises EReadError, a short write EWriteError.
  // ReadBuffer makes one read, so over a span stream it must not straddle the
  // end of a volume.
  void ReadBuffer(void* buffer, int32_t count);
  void WriteBuffer(const void* buffer, int32_t count);

  // Copies `count` bytes from the source's position; a count of 0 copies the
  // whole source from its start. Returns the bytes copied.
  int64_t CopyFrom(TStream& source, int64_t count);
};

// File open modes: one access mode or'ed with one sharing mode, or fmCreate.
enum : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

// A stream over a file on disk. fmCreate creates or empties the file and opens
// it for reading and writing. Failures raise EFCreateError or EFOpenError.
class TFileStream : public TStream {
public:
  TFileStream(const std::string& fileName, uint16_t mode);
  // Takes over a handle that is already open; the stream closes it.
  struct OpenHandle {
    intptr_t Value;
    int64_t Position = -1;  // where the file stands, when the caller knows it
  };
  TFileStream(const std::string& fileName, OpenHandle handle)
      : fileName_(fileName), handle_(handle.Value), position_(handle.Position), positionKnown_(handle.Position >= 0) {}
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  void SetSize(int64_t newSize) override;
#ifndef _WIN32
  int64_t Size() override;  // asks the file system; the position stays
#endif

  const std::string& FileName() const { return fileName_; }
  // The system's handle: a file descriptor on POSIX, a HANDLE on Windows. Its
  // holder may move the file position behind the stream's back, so from now on
  // the stream asks the system for the position instead of keeping it.
  intptr_t Handle() const {
    handleShared_ = true;
    return handle_;
  }

private:
  std::string fileName_;
  intptr_t handle_;
  // On POSIX the stream keeps the file position itself while nobody else holds
  // the handle: position queries and seeks to where the file already stands,
  // which the archive readers make many times per entry, then cost no system
  // call. Windows asks the system every time.
  int64_t position_ = 0;
  bool positionKnown_ = true;
  mutable bool handleShared_ = false;
};

// A stream held in one growable block of memory.
class TMemoryStream : public TStream {
public:
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  int64_t Size() override { return size_; }
  void SetSize(int64_t newSize) override;

  uint8_t* Memory() { return data_.data(); }
  const uint8_t* Memory() const { return data_.data(); }
  void Clear();
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);

private:
  void Reserve(int64_t capacity);
  std::vector<uint8_t> data_;  // capacity; bytes past size_ are not part of the stream
  int64_t size_ = 0;
  int64_t position_ = 0;
};
