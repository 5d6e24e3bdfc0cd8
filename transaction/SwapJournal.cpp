/*
 * Keeps the swap's journal as a text file of five header lines followed by one line per record.
 * Create writes the header and Append adds records, both through WriteLine, which flushes before
 * it returns; a caller may therefore start a change once Append is back. Open parses the same
 * format after an interruption and rebuilds the header and records that an undo works from. The
 * file is opened exclusively and stays held through handle_ until the object is destroyed or
 * Remove is called.
 */
#include "transaction/SwapJournal.h"

#include <cstdio>

#include "platform/DurableFiles.h"
#include "platform/FileSystem.h"
#include "platform/SysUtils.h"

namespace {

// Version 2 writes the whole swap before its first change and may add the
// patch mark; its records mean what version 1's do (a change that may or may
// not have happened), so a journal of either is undone alike. Any other
// first line is refused, never guessed at.
constexpr const char* Signature = "ORVADE-SWAP-JOURNAL 2";
// Accepted when reading only; Create writes the current signature.
constexpr const char* SignatureVersion1 = "ORVADE-SWAP-JOURNAL 1";

// Paths are written one per line: the bytes that would break a line, and the
// escape character itself, are written as %XX.
std::string Escape(const std::string& text) {
  std::string out;
  // As unsigned values, bytes from 0x80 up are not below 0x20 and pass through unescaped. "50%"
  // followed by a line feed becomes "50%25%0A".
  for (unsigned char c : text) {
    if (c < 0x20 || c == '%' || c == 0x7F) {
      // Room for '%', two digits and the terminating zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Lower-case digits are read as well, although Escape writes upper case. -1 marks a character that
// is no hex digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(const std::string& text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two characters must follow the '%'. In "%41" at i = 0, 2 is below the size 3, and 4 * 16 + 1
    // gives 65, "A"; "%4" is refused.
    if (i + 2 >= text.size()) return false;
    const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return true;
}

const char* KindWord(JournalRecordKind kind) {
  switch (kind) {
    case JournalRecordKind::Folder: return "folder";
    case JournalRecordKind::ReplacedFile: return "replace";
    case JournalRecordKind::NewFile: return "new";
    case JournalRecordKind::PatchMark: return "patch-mark";
    case JournalRecordKind::Committed: return "committed";
    case JournalRecordKind::Undoing: return "undoing";
    case JournalRecordKind::RestoreFailed: return "restore-failed";
  }
  return "?";
}

// Searches the words of KindWord, so writing and reading share one table. A new kind must be added
// to this list too, or Open takes a journal containing it for damaged.
bool KindOfWord(const std::string& word, JournalRecordKind& kind) {
  for (JournalRecordKind candidate :
       {JournalRecordKind::Folder, JournalRecordKind::ReplacedFile, JournalRecordKind::NewFile,
        JournalRecordKind::PatchMark, JournalRecordKind::Committed, JournalRecordKind::Undoing,
        JournalRecordKind::RestoreFailed}) {
    if (word == KindWord(candidate)) {
      kind = candidate;
      return true;
    }
  }
  return false;
}

std::string FolderOf(const std::string& path) {
  const std::size_t last = path.find_last_of("/\\");
  // A bare file name lies in the current folder, which still needs a name for FlushFolder.
  return last == std::string::npos ? std::string(".") : path.substr(0, last);
}

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  // Fetched first, before building the message can replace the system's last error.
  const int error = GetLastOSError();
  throw Exception(what + " " + path + ": " + SysErrorMessage(error));
}

// "key value" header lines.
bool TakeValue(const std::string& line, const std::string& key, std::string& value) {
  // The comparison includes the space after the key: for "mode rename" it covers five characters,
  // and the value starts at index 5.
  if (line.compare(0, key.size() + 1, key + " ") != 0) return false;
  return Unescape(line.substr(key.size() + 1), value);
}

}  // namespace

// Takes over the handle; from here on the object closes it.
SwapJournal::SwapJournal(std::string path, TFileHandle handle) : path_(std::move(path)), handle_(handle) {}

SwapJournal::~SwapJournal() { FileClose(handle_); }

bool SwapJournal::Has(JournalRecordKind kind) const {
  for (const JournalRecord& record : records_)
    if (record.kind == kind) return true;
  return false;
}

void SwapJournal::WriteLine(const std::string& line) {
  const std::string bytes = line + "\n";
  // Moves to the end first, wherever reading left the position. A short write counts as a failure
  // like any other.
  if (FileSeek(handle_, 0, 2) < 0 ||
      FileWrite(handle_, bytes.data(), static_cast<int32_t>(bytes.size())) != static_cast<int32_t>(bytes.size()))
    Fail("Cannot write the journal", path_);
  if (!FileFlush(handle_)) Fail("Cannot flush the journal", path_);
}

std::unique_ptr<SwapJournal> SwapJournal::Create(const std::string& path, const JournalHeader& header) {
  if (KindOfPath(path) != PathKind::Missing)
    throw Exception("An interrupted update of this installation is still recorded in " + path);
  bool held = false;
  const TFileHandle handle = OpenExclusiveFile(path, true, held);
  if (handle == InvalidFileHandle) Fail("Cannot create the journal", path);
  // The object owns the handle before anything is written, so a throw below also closes the file.
  std::unique_ptr<SwapJournal> journal(new SwapJournal(path, handle));
  journal->header_ = header;
  // Five lines go out in one write: signature, installation, staging, backup and mode. Open relies
  // on this count and order.
  const std::string text = std::string(Signature) + "\ninstallation " + Escape(header.installation) + "\nstaging " +
                           Escape(header.staging) + "\nbackup " + Escape(header.backup) + "\nmode " +
                           (header.renames ? "rename" : "copy");
  journal->WriteLine(text);
  // Flushing the file alone need not make its directory entry durable; without this, a crash could
  // lose the journal's name while changes to the installation remain.
  if (!FlushFolder(FolderOf(path))) Fail("Cannot flush the folder of", path);
  return journal;
}

std::unique_ptr<SwapJournal> SwapJournal::Open(const std::string& path, bool& heldElsewhere) {
  heldElsewhere = false;
  if (KindOfPath(path) == PathKind::Missing) return nullptr;
  const TFileHandle handle = OpenExclusiveFile(path, false, heldElsewhere);
  if (handle == InvalidFileHandle) {
    // Null has two meanings: with heldElsewhere set another process has the journal, otherwise
    // there is none to undo. Callers must look at both.
    if (heldElsewhere) return nullptr;
    Fail("Cannot open the journal", path);
  }
  std::unique_ptr<SwapJournal> journal(new SwapJournal(path, handle));
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const int32_t got = FileRead(handle, buffer, sizeof buffer);
    if (got < 0) Fail("Cannot read the journal", path);
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  // Only lines ended by a line feed were written whole.
  std::vector<std::string> lines;
  // Text after the last line feed is dropped, as the record it belongs to was not fully written.
  for (std::size_t start = 0;;) {
    const std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  // A header cut short: the process ended while creating the journal, before
  // any change; there is nothing to undo. Anything else is not ours to remove.
  const std::string first = bytes.substr(0, bytes.find('\n'));
  const bool ours = first == Signature || first == SignatureVersion1;
  // An empty file or the start of the signature, such as "ORVADE-SW", counts as a header cut short
  // and is removed. A file holding "hello" falls through to the exception and stays on disk.
  if (lines.size() < 5 && (ours || (lines.empty() && std::string(Signature).compare(0, first.size(), first) == 0))) {
    journal->Remove();
    return nullptr;
  }
  JournalHeader& header = journal->header_;
  std::string mode;
  // The count is tested first, which keeps lines[1] to lines[4] within range.
  if (lines.size() < 5 || !ours || !TakeValue(lines[1], "installation", header.installation) ||
      !TakeValue(lines[2], "staging", header.staging) || !TakeValue(lines[3], "backup", header.backup) ||
      !TakeValue(lines[4], "mode", mode) || (mode != "rename" && mode != "copy"))
    throw Exception("The journal " + path + " is damaged");
  header.renames = mode == "rename";
  for (std::size_t i = 5; i < lines.size(); ++i) {
    // Only the first space separates, so paths may contain spaces: "new My Files/a" gives "new"
    // and "My Files/a". Without a space the whole line is the word.
    const std::size_t space = lines[i].find(' ');
    JournalRecord record{};
    // One unreadable record rejects the whole journal; skipping it would leave its change out of
    // the undo.
    if (!KindOfWord(lines[i].substr(0, space), record.kind) ||
        (space != std::string::npos && !Unescape(lines[i].substr(space + 1), record.relative)))
      throw Exception("The journal " + path + " is damaged");
    journal->records_.push_back(record);
  }
  return journal;
}

void SwapJournal::Append(const JournalRecord& record) { Append(std::vector<JournalRecord>{record}); }

void SwapJournal::Append(const std::vector<JournalRecord>& records) {
  // An empty write would add a blank line, which Open could not match to a kind and would report
  // as damage.
  if (records.empty()) return;
  std::string lines;
  for (const JournalRecord& record : records) {
    // Line feeds go between records only; WriteLine adds the last one.
    if (!lines.empty()) lines += '\n';
    lines += KindWord(record.kind);
    if (!record.relative.empty()) {
      lines += ' ';
      lines += Escape(record.relative);
    }
  }
  WriteLine(lines);
  // Memory follows the disk: if WriteLine throws, Records and Has do not show the new records.
  records_.insert(records_.end(), records.begin(), records.end());
}

bool SwapJournal::Remove() {
#ifdef _WIN32
  // A file open without sharing cannot be deleted: close it first.
  FileClose(handle_);
  // Marks the handle as gone for the destructor. The journal takes no more records after this.
  handle_ = InvalidFileHandle;
  return RemoveFileForced(path_) && FlushFolder(FolderOf(path_));
#else
  // The name goes while the file is still held, so no other process can take hold of the journal
  // in between. The folder is flushed only if the deletion worked, to make it last through a
  // crash.
  const bool removed = RemoveFileForced(path_) && FlushFolder(FolderOf(path_));
  FileClose(handle_);
  handle_ = InvalidFileHandle;
  return removed;
#endif
}
