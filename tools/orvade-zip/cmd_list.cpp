// orvade-zip list [--json] ARCHIVE
#include <cstdio>
#include <string>
#include <vector>

#include "archive/AbZipTyp.h"
#include "cipher/AbAesCry.h"
#include "support/AbUtils.h"
#include "tools/orvade-zip/Commands.h"
#include "tools/orvade-zip/cli_display.h"
#include "tools/orvade-zip/cli_help.h"
#include "tools/orvade-zip/cli_session.h"

namespace {

std::string DateTimeOf(TAbZipItem& Item) {
  TAbDosDateTime when{};
  // UnpackDosDateTime takes one 32-bit value, with the date in the high 16 bits and the time in
  // the low 16.
  const uint32_t packed = (static_cast<uint32_t>(Item.GetDosDate()) << 16) | Item.GetDosTime();
  // A stamp that does not unpack gives zeros in the same 19-character layout, so the columns of
  // the text listing stay aligned.
  if (!UnpackDosDateTime(packed, when)) return "0000-00-00 00:00:00";
  return Format("%04d-%02d-%02d %02d:%02d:%02d", when.Year, when.Month, when.Day, when.Hour, when.Minute, when.Second);
}

// A JSON string; bytes that are not UTF-8 are shown as the Latin-1 characters
// of the same value, so that any stored name gives valid JSON.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, because where char is signed a byte from 0x80 up would be negative and pass the c
    // < 0x20 test below.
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
      // The loop's own ++i takes the last byte: a sequence of three bytes moves i on by two here
      // and by one there.
      i += length - 1;
    } else {
      out += Format("\\u%04x", c);
    }
  }
  return out + "\"";
}

// How the entry is encrypted: "no", "ZipCrypto" (the traditional cipher)
// or "AES-128", "AES-192", "AES-256".
std::string EncryptionOf(TAbZipItem& Item) {
  // The method number marks an AES entry, while the key length is in its extra field. When that
  // field cannot be parsed, the answer is a plain "AES" without a length.
  if (Item.Header().Method == Ab_AesMethod) {
    TAbAesEntryInfo info;
    if (ParseAesExtra(Item.Header().ExtraSubField(Ab_AesExtraId), info)) return "AES-" + std::to_string(info.KeyBits());
    return "AES";
  }
  return Item.GetEncrypted() ? "ZipCrypto" : "no";
}

// The method of the entry's data; for an AES entry, that of the data inside.
std::string MethodOf(TAbZipItem& Item) {
  uint16_t method = Item.Header().Method;
  TAbAesEntryInfo info;
  // If the extra field does not parse, method keeps the number from the header, and that is what
  // gets shown.
  if (method == Ab_AesMethod && ParseAesExtra(Item.Header().ExtraSubField(Ab_AesExtraId), info))
    method = info.InnerMethod;
  // The range is checked before the cast, so a number above zmBestMethod is not looked up. Such a
  // number, or one without a name, is shown as "method " and its value, so the column is not left
  // empty.
  const std::string name = method <= zmBestMethod ? ZipMethodName(static_cast<TAbZipMethod>(method)) : std::string();
  return name.empty() ? "method " + std::to_string(method) : name;
}

// Prints the archive comment if there is one, then a row per entry and the totals. Comment and
// names come from the archive, so they pass through PrintableLines and Printable before they reach
// the terminal.
void PrintText(TAbZipArchive& Archive) {
  const std::string comment = PrintableLines(Archive.EndRecord().Comment());
  if (!comment.empty()) std::printf("Comment:\n%s\n\n", comment.c_str());
  // The widths here repeat those of the row format below; change both together or the headings no
  // longer stand over their columns.
  std::printf("%10s %10s  %-10s %-19s  %-8s  %-9s  %s\n", "Size", "Packed", "Method", "Date and time", "CRC-32",
              "Encrypted", "Name");
  for (int i = 0; i < Archive.ItemCount(); ++i) {
    TAbZipItem& item = *Archive.ZipItemAt(i);
    std::printf("%10llu %10llu  %-10s %-19s  %08x  %-9s  %s\n", static_cast<unsigned long long>(item.GetUnpackedSize()),
                static_cast<unsigned long long>(item.GetPackedSize()), MethodOf(item).c_str(), DateTimeOf(item).c_str(),
                item.GetCrc32(), EncryptionOf(item).c_str(), Printable(item.GetStoredName()).c_str());
  }
  // A second pass adds up the sizes in 64 bits, as totals may pass 4 GiB. An empty archive gives
  // zeros and "0 files".
  uint64_t size = 0, packed = 0;
  for (int i = 0; i < Archive.ItemCount(); ++i) {
    size += static_cast<uint64_t>(Archive.ItemAt(i)->GetUnpackedSize());
    packed += static_cast<uint64_t>(Archive.ItemAt(i)->GetPackedSize());
  }
  std::printf("%10s %10s\n", "----------", "----------");
  std::printf("%10llu %10llu  %d %s\n", static_cast<unsigned long long>(size), static_cast<unsigned long long>(packed),
              Archive.ItemCount(), Archive.ItemCount() == 1 ? "file" : "files");
}

// One object: the archive's comment and its entries, every text exact
// (JSON escapes what a terminal must not see raw).
void PrintJson(TAbZipArchive& Archive) {
  // The JSON is written piece by piece, so each text from the archive has to go through
  // JsonString, which adds the quotes itself; the format strings put none around those values.
  std::printf("{\"comment\": %s, \"entries\": [", JsonString(Archive.EndRecord().Comment()).c_str());
  for (int i = 0; i < Archive.ItemCount(); ++i) {
    TAbZipItem& item = *Archive.ZipItemAt(i);
    // The comma comes before each entry but the first, so none trails the last one. "methodNumber"
    // is the number in the header, so for an AES entry it can differ from "method", which names
    // the method of the data inside. The date needs no escaping, being made of digits and
    // punctuation, and the CRC is a string to keep its eight hex digits.
    std::printf(
        "%s\n  {\"name\": %s, \"size\": %llu, \"packedSize\": %llu, \"method\": %s, "
        "\"methodNumber\": %u, \"dateTime\": \"%s\", \"crc32\": \"%08x\", \"encrypted\": %s, \"encryption\": %s}",
        i == 0 ? "" : ",", JsonString(item.GetStoredName()).c_str(),
        static_cast<unsigned long long>(item.GetUnpackedSize()), static_cast<unsigned long long>(item.GetPackedSize()),
        JsonString(MethodOf(item)).c_str(), item.Header().Method, DateTimeOf(item).c_str(), item.GetCrc32(),
        item.GetEncrypted() ? "true" : "false", JsonString(EncryptionOf(item)).c_str());
  }
  // With no entries the array closes on the same line, as "entries": []}.
  std::printf("%s]}\n", Archive.ItemCount() == 0 ? "" : "\n");
}

}  // namespace

// Reads the arguments, opens the archive and prints it in one of the two forms. The result is 0
// after a listing and 2 for bad usage or an archive that cannot be opened.
int RunList(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool json = false;
  SessionOptions options;
  // Arguments are taken from left to right and the first help option or error ends the command. A
  // lone "-" counts as a name, so that the refusal below can explain it. The shared password
  // options are not taken here, so -p is an unknown option.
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
  // Open prints the reason itself, and it has to succeed before the archive is listed.
  if (!session.Open()) return 2;
  if (json)
    PrintJson(session.Archive());
  else
    PrintText(session.Archive());
  return 0;
}
