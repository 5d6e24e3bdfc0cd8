#pragma once
// A file stream on a new temporary file.
#include <memory>
#include <string>

#include "platform/Stream.h"

// Opens a new, uniquely named "VMS" temporary file for reading and writing
// with exclusive sharing. Close() (or destruction) flushes a kept file to disk,
// closes it, and deletes it when DeleteOnClose is set.
//
// A file made with DeleteOnClose must not outlive its process, even one that
// is killed: on POSIX its name is removed right after it is opened (the data
// lives on in the open descriptor); on Windows the system deletes it when its
// last handle closes (FILE_FLAG_DELETE_ON_CLOSE). FileName() still tells the
// name it was created under, for messages.
class TAbTempFileStream : public TStream {
public:
  // Creates the file in folder when that is an existing folder, else in the
  // system's temporary folder. Raises EFCreateError when no file can be made.
  explicit TAbTempFileStream(bool deleteOnClose, const std::string& folder = std::string());
  // Closes as Close() does; a flush failure cannot be reported from here, so
  // owners that keep the file call Close() themselves to see it.
  ~TAbTempFileStream() override;
  TAbTempFileStream(const TAbTempFileStream&) = delete;
  TAbTempFileStream& operator=(const TAbTempFileStream&) = delete;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  // The file's size as this stream made it (every file of this kind is new
  // and its own), kept as it changes instead of asked from the system.
  int64_t Size() override;
  void SetSize(int64_t newSize) override;

  // Flushes the file to disk when it is kept (raising EOSError when that
  // fails, after the file was closed), closes it, and deletes it when
  // DeleteOnClose is set. Later calls do nothing; reads and writes then fail.
  void Close();

  // Starts the open file over for new content, as if it were new: its size
  // counts from nothing again and reads and seeks from the end keep within
  // the new content. The bytes it held stay allocated until overwritten, so
  // that one file serves many uses without being made and freed for each;
  // they are never read back nor copied, since nothing reaches past Size().
  // False when the file cannot be rewound (it is then as before).
  bool Restart();

  const std::string& FileName() const { return fileName_; }
  // The system's handle of the open file (-1 once closed), for work at
  // explicit offsets (copies, flushes): the stream keeps the file position
  // itself, so whoever uses the handle must leave that position where it was.
  intptr_t Handle() const;

  bool DeleteOnClose;

private:
  TFileStream& Open();  // the open file stream; raises once closed

  std::string fileName_;
  std::unique_ptr<TFileStream> file_;
  intptr_t handle_ = -1;  // file_'s handle, taken without making file_ ask the system for its position
  bool named_ = true;     // the file can still be found under fileName_
  int64_t position_ = 0;
  int64_t size_ = 0;
};
