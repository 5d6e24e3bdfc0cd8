// A stream wrapper whose reads return fewer bytes than asked only at the real
// end of the data (each read is a ReadFully of the source). The span stream
// stops each read at the end of a volume; the inflate engine's bit reader
// takes any short read for the end of the data.
#pragma once

#include "platform/Stream.h"

class TAbWholeReadStream : public TStream {
public:
  explicit TAbWholeReadStream(TStream& Source) : source_(Source) {}

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override { return source_.Write(Buffer, Count); }
  int64_t Seek(int64_t Offset, int Origin) override { return source_.Seek(Offset, Origin); }
  int64_t Size() override { return source_.Size(); }

private:
  TStream& source_;  // not owned
};
