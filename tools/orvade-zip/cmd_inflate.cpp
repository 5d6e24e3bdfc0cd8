// orvade-zip inflate [--deflate64]: raw Deflate (or Deflate64) from standard
// input to standard output.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "inflate/AbDfBase.h"
#include "inflate/AbDfDec.h"
#include "tools/orvade-zip/Commands.h"
#include "tools/orvade-zip/cli_display.h"
#include "tools/orvade-zip/cli_help.h"

namespace {

// Standard input as a forward-only source. The inflate moves it back to just
// after the last byte used when it ends; nothing is read after that, so the
// move only has to be remembered, not carried out.
class StdinStream : public TStream {
public:
  int32_t Read(void* buffer, int32_t count) override {
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(count), stdin);
    position_ += static_cast<int64_t>(got);
    return static_cast<int32_t>(got);
  }
  int32_t Write(const void*, int32_t) override { return 0; }
  int64_t Seek(int64_t offset, int origin) override {
    if (origin == soFromBeginning)
      position_ = offset;
    else if (origin == soFromCurrent)
      position_ += offset;
    else
      return -1;
    return position_;
  }
  int64_t Size() override { return -1; }

private:
  int64_t position_ = 0;
};

// Standard output as a write-only destination.
class StdoutStream : public TStream {
public:
  int32_t Read(void*, int32_t) override { return 0; }
  int32_t Write(const void* buffer, int32_t count) override {
    const size_t put = std::fwrite(buffer, 1, static_cast<size_t>(count), stdout);
    position_ += static_cast<int64_t>(put);
    return static_cast<int32_t>(put);
  }
  int64_t Seek(int64_t offset, int origin) override {
    if (offset == 0 && origin != soFromBeginning) return position_;
    return -1;
  }

private:
  int64_t position_ = 0;
};

int Usage(std::FILE* to) {
  std::fputs(CommandUsage("inflate"), to);
  return to == stdout ? 0 : 2;
}

}  // namespace

int RunInflate(int argc, char** argv) {
  bool deflate64 = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--deflate64") == 0) {
      deflate64 = true;
    } else if (IsHelpOption(argv[i])) {
      return Usage(stdout);
    } else {
      std::fprintf(stderr, "orvade-zip inflate: unknown option '%s'\n", Printable(argv[i]).c_str());
      return Usage(stderr);
    }
  }
  // Few system calls: the decoder reads 16 KiB at a time, served from a
  // large input buffer; it writes blocks of several hundred KiB, which go
  // to the output as they are rather than through a smaller buffer.
  static char inputBuffer[1 << 18];
  std::setvbuf(stdin, inputBuffer, _IOFBF, sizeof inputBuffer);
  std::setvbuf(stdout, nullptr, _IONBF, 0);

  StdinStream in;
  StdoutStream out;
  TAbDeflateHelper helper;
  if (deflate64) helper.SetOptionBits(helper.OptionBits() | Deflate64Bit);
  int status = 0;
  try {
    Inflate(&in, &out, &helper);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "orvade-zip inflate: %s\n", e.what());
    status = 1;
  }
  if (std::fflush(stdout) != 0 && status == 0) {
    std::fputs("orvade-zip inflate: cannot write the output\n", stderr);
    status = 1;
  }
  return status;
}
