// The archive's optional activity log: one text line per confirmed entry.
#include <algorithm>
#include <ctime>

#include "archive/AbArcTyp.h"
#include "support/AbConst.h"

namespace {

std::string LogKindText(int Kind) {
  if (Kind >= 0 && Kind <= 6) return MessageForCode(AbLogAdded + Kind);
  return MessageForCode(AbUnhandledEntity);
}

// The current date and time in the system's short date and long time form.
std::string LogTimeStamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  local = *std::localtime(&now);  // per-thread storage on Windows
#else
  localtime_r(&now, &local);
#endif
  char text[128];
  size_t length = std::strftime(text, sizeof text, "%x %X", &local);
  return std::string(text, length);
}

}  // namespace

void TAbArchive::SetLogging(bool Value) {
  FLogging = Value;
  FLogStream.reset();
  if (!FLogging || FLogFile.empty()) return;
  try {
    FLogStream = std::make_unique<TFileStream>(FLogFile, fmCreate);
    WriteLogLine(FArchiveFileName, 6);
  } catch (const std::exception&) {
    FLogStream.reset();
    throw EAbException("Error creating Log File");
  }
}

void TAbArchive::WriteLogLine(const std::string& Name, int Kind) {
  if (!FLogStream) return;
  const std::string line = Name + LogKindText(Kind) + LogTimeStamp() + "\r\n";
  size_t written = 0;
  while (written < line.size()) {
    // Lines of any length: written in pieces that the stream interface can take.
    const size_t piece = std::min<size_t>(line.size() - written, 0x40000000);
    FLogStream->WriteBuffer(line.data() + written, static_cast<int32_t>(piece));
    written += piece;
  }
}
