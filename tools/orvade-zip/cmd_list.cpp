// orvade-zip list [--json] ARCHIVE
#include <cstdio>
#include <string>
#include <vector>

#include "support/AbUtils.h"
#include "tools/orvade-zip/Commands.h"
#include "tools/orvade-zip/cli_display.h"
#include "tools/orvade-zip/cli_help.h"
#include "tools/orvade-zip/cli_session.h"

namespace {

std::string DateTimeOf(TAbZipItem& Item) {
  TAbDosDateTime when{};
  const uint32_t packed = (static_cast<uint32_t>(Item.GetDosDate()) << 16) | Item.GetDosTime();
  if (!UnpackDosDateTime(packed, when)) return "0000-00-00 00:00:00";
  return Format("%04d-%02d-%02d %02d:%02d:%02d", when.Year, when.Month, when.Day, when.Hour, when.Minute, when.Second);
}

// A JSON string; bytes that are not UTF-8 are shown as the Latin-1 characters
// of the same value, so that any stored name gives valid JSON.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      out += Format("\\u%04x", c);
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (const size_t length = Utf8SequenceAt(text, i)) {
      // C1 controls (U+0080-U+009F) escaped too: the same text, and no
      // terminal control even when the JSON is printed raw.
      if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
        out += Format("\\u%04x", static_cast<unsigned char>(text[i + 1]));
      else
        out.append(text, i, length);
      i += length - 1;
    } else {
      out += Format("\\u%04x", c);
    }
  }
  return out + "\"";
}

void PrintText(TAbZipArchive& Archive) {
  const std::string comment = PrintableLines(Archive.EndRecord().Comment());
  if (!comment.empty()) std::printf("Comment:\n%s\n\n", comment.c_str());
  std::printf("%10s %10s  %-10s %-19s  %-8s  %-3s  %s\n", "Size", "Packed", "Method", "Date and time", "CRC-32", "Enc",
              "Name");
  for (int i = 0; i < Archive.ItemCount(); ++i) {
    TAbZipItem& item = *Archive.ZipItemAt(i);
    std::printf("%10u %10u  %-10s %-19s  %08x  %-3s  %s\n", static_cast<uint32_t>(item.GetUnpackedSize()),
                static_cast<uint32_t>(item.GetPackedSize()), ZipMethodName(item.Method()).c_str(),
                DateTimeOf(item).c_str(), item.GetCrc32(), item.GetEncrypted() ? "yes" : "no",
                Printable(item.GetStoredName()).c_str());
  }
  // Sizes are 32-bit per entry; their sum is not.
  uint64_t size = 0, packed = 0;
  for (int i = 0; i < Archive.ItemCount(); ++i) {
    size += static_cast<uint32_t>(Archive.ItemAt(i)->GetUnpackedSize());
    packed += static_cast<uint32_t>(Archive.ItemAt(i)->GetPackedSize());
  }
  std::printf("%10s %10s\n", "----------", "----------");
  std::printf("%10llu %10llu  %d %s\n", static_cast<unsigned long long>(size), static_cast<unsigned long long>(packed),
              Archive.ItemCount(), Archive.ItemCount() == 1 ? "file" : "files");
}

// One object: the archive's comment and its entries, every text exact
// (JSON escapes what a terminal must not see raw).
void PrintJson(TAbZipArchive& Archive) {
  std::printf("{\"comment\": %s, \"entries\": [", JsonString(Archive.EndRecord().Comment()).c_str());
  for (int i = 0; i < Archive.ItemCount(); ++i) {
    TAbZipItem& item = *Archive.ZipItemAt(i);
    std::printf(
        "%s\n  {\"name\": %s, \"size\": %u, \"packedSize\": %u, \"method\": %s, "
        "\"methodNumber\": %u, \"dateTime\": \"%s\", \"crc32\": \"%08x\", \"encrypted\": %s}",
        i == 0 ? "" : ",", JsonString(item.GetStoredName()).c_str(), static_cast<uint32_t>(item.GetUnpackedSize()),
        static_cast<uint32_t>(item.GetPackedSize()), JsonString(ZipMethodName(item.Method())).c_str(),
        item.Header().Method, DateTimeOf(item).c_str(), item.GetCrc32(), item.GetEncrypted() ? "true" : "false");
  }
  std::printf("%s]}\n", Archive.ItemCount() == 0 ? "" : "\n");
}

}  // namespace

int RunList(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool json = false;
  SessionOptions options;
  for (const std::string& arg : args) {
    if (IsHelpOption(arg))
      return PrintCommandHelp("list");
    else if (arg == "--json")
      json = true;
    else if (!arg.empty() && arg[0] == '-' && arg != "-")
      return UsageError("list: unknown option '" + arg + "'");
    else if (options.ArchiveName.empty())
      options.ArchiveName = arg;
    else
      return UsageError("list: only one ARCHIVE may be given");
  }
  if (options.ArchiveName.empty()) return UsageError("list: ARCHIVE missing");
  if (const std::string refusal = StandardInputRefusal("list", options.ArchiveName); !refusal.empty())
    return UsageError(refusal);

  ArchiveSession session(options);
  if (!session.Open()) return 2;
  if (json)
    PrintJson(session.Archive());
  else
    PrintText(session.Archive());
  return 0;
}
