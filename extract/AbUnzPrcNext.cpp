#include "extract/AbUnzPrcNext.h"

#include "archive/AbSpanSt.h"
#include "archive/AbZipTyp.h"
#include "extract/AbUnzPrc.h"
#include "extract/AbUnzPrcDecode.h"
#include "platform/Drives.h"
#include "platform/OutputFolder.h"
#include "platform/Process.h"
#include "support/AbUtils.h"

bool TAbNextEntry::StandsFor(const TAbArchiveItem* ForItem, const std::string& Name,
                             const TOutputFolder& Folder) const {
  return Pending != nullptr && ForItem == Item && Name == Target && Folder.Generation() == FolderGeneration;
}

// The threads take turns with the calling thread in short steps, and wait
// for each other spinning at first: without a processor each, they only
// slow the run down (measured: twice as long on two processors).
TAbNextEntryDecoder::TAbNextEntryDecoder() : enabled_(UsableProcessors() > kWorkers) {}

TAbNextEntryDecoder::~TAbNextEntryDecoder() { Drop(); }

int TAbNextEntryDecoder::IndexOf(TAbZipArchive& Archive, TAbArchiveItem* Item) {
  // Entries come in order as a rule: the search starts after the last one.
  const int count = Archive.ItemCount();
  for (int step = 1; step <= count; ++step) {
    const int index = (lastIndex_ + step) % count;
    if (Archive.ItemAt(index) == Item) return lastIndex_ = index;
  }
  return -1;
}

bool TAbNextEntryDecoder::OpenStream(TAbZipArchive& Archive, TWorker& Worker) {
  try {
    Worker.Stream =
        std::make_unique<TAbSpanStream>(Archive.ArchiveFileName(), 0, mkLocal, fmOpenRead | fmShareDenyNone);
  } catch (const std::exception&) {
    return false;
  }
  // Each reads every other entry: a smaller read-ahead holds less memory for
  // the same reads of a small entry.
  Worker.Stream->SetReadAheadSize(kWorkerReadAhead);
  // A read at the end of the file, where the archive's own stream would ask
  // for a next volume (an event, which belongs to the calling thread), makes
  // the entry go the usual way; the stream, closed by the request, is made
  // again.
  Worker.Stream->OnVolumeRequest = [&Worker](TAbSpanStream*, int, std::string&, bool& Abort) {
    Worker.VolumeAsked = true;
    Abort = true;
  };
  return true;
}

bool TAbNextEntryDecoder::OpenStreams(TAbZipArchive& Archive) {
  if (streams_ != TStreams::NotYet) return streams_ == TStreams::Open;
  streams_ = TStreams::Open;
  for (TWorker& worker : workers_) {
    if (!OpenStream(Archive, worker)) {
      streams_ = TStreams::Refused;
      for (TWorker& opened : workers_) opened.Stream.reset();
    }
  }
  return streams_ == TStreams::Open;
}

bool TAbNextEntryDecoder::InHeldFolder(TAbZipArchive& Archive, const std::string& Name) {
  const TOutputFolder* folder = Archive.OutputFolderInUse();
  std::string path, leaf;
  return folder != nullptr &&
         TAbArchive::PlannedOutputPath(Archive.BaseDirectory(), Name, Archive.ExtractOptions(), path) &&
         folder->NameInHeld(path, leaf);
}

bool TAbNextEntryDecoder::RoomFor(int64_t Size, const std::string& Target) {
  if (Size > room_) {
    // Asked again only when what was counted on is used up: the files
    // placed meanwhile have taken their share of it.
    int64_t queued = 0;
    for (const TQueued& waiting : queue_) queued += waiting.Entry->Item->GetUnpackedSize();
    const int64_t free = FreeBytesAvailable(Target);
    room_ = free < 0 ? 0 : free / 2 - queued;
  }
  if (Size > room_) return false;
  room_ -= Size;
  return true;
}

bool TAbNextEntryDecoder::Queue(TAbZipArchive& Archive, TAbArchiveItem* Current, bool WithCurrent) {
  TOutputFolder* folder = Archive.OutputFolderInUse();
  if (!enabled_ || folder == nullptr || Archive.IsSpanned() || !Archive.OwnsStream() || Archive.HearsItemProgress())
    return false;
  const int current = IndexOf(Archive, Current);
  if (current < 0) return false;
  // Queued are the entries from the current one on (or after those queued
  // already) while each qualifies: an entry that does not ends the run,
  // since the rule may let go of the held folder for it.
  const int first = WithCurrent ? current : current + 1;
  int index = queue_.empty() ? first : std::max(first, queuedUpTo_ + 1);
  const int start = index;
  for (; index < Archive.ItemCount() && queue_.size() < kWorkers * TAbJobQueue::kCapacity; ++index) {
    auto* item = dynamic_cast<TAbZipItem*>(Archive.ItemAt(index));
    if (item == nullptr || item->GetEncrypted() || item->GetUnpackedSize() >= kWriteBehindFrom) break;
    if (item->Method() != zmStored && item->Method() != zmDeflated && item->Method() != zmDeflate64) break;
    // The path the rule will give it, which must be right in the held
    // folder: the rule then takes that folder as it is, and the thread makes
    // the file there.
    std::string path, leaf;
    if (!TAbArchive::PlannedOutputPath(Archive.BaseDirectory(), item->GetStoredName(), Archive.ExtractOptions(),
                                       path) ||
        !folder->NameInHeld(path, leaf) || !OpenStreams(Archive))
      break;
    // The files decoded ahead hold space that a run of one entry at a time
    // would not hold yet: they are made only while the file system has room
    // to spare for them and for the entry in hand, so that no entry fails
    // for want of space it would have had.
    if (index == first && !WithCurrent && !RoomFor(Current->GetUnpackedSize(), path)) break;
    if (!RoomFor(item->GetUnpackedSize(), path)) break;
    auto entry = std::make_unique<TAbNextEntry>();
    entry->Item = item;
    entry->Target = std::move(path);
    entry->FolderGeneration = folder->Generation();
    TAbNextEntry* work = entry.get();
    TWorker& worker = workers_[posted_ % kWorkers];
    if (!worker.Jobs.Post([this, &Archive, &worker, work, folder] { Decode(Archive, worker, *work, *folder); })) break;
    ++posted_;
    queue_.push_back(TQueued{std::move(entry), &worker, worker.Jobs.Posted() - 1});
    queuedUpTo_ = index;
  }
  return WithCurrent && start == current && index > current;
}

std::unique_ptr<TAbNextEntry> TAbNextEntryDecoder::Take(const TAbArchiveItem* Item) {
  while (!queue_.empty()) {
    TQueued first = std::move(queue_.front());
    queue_.pop_front();
    first.Worker->Jobs.WaitFor(first.Job);
    if (first.Entry->Item == Item) return std::move(first.Entry);
  }
  return nullptr;
}

// On the thread. Reads only what the calling thread leaves alone meanwhile:
// the entry's central values, the archive's kind, the held folder's handle.
void TAbNextEntryDecoder::Decode(TAbZipArchive& Archive, TWorker& Worker, TAbNextEntry& Entry,
                                 const TOutputFolder& Folder) {
  Worker.VolumeAsked = false;
  if (!Worker.Stream) return;
  std::unique_ptr<TPendingFile> pending = TPendingFile::Create(Entry.Target, &Folder);
  if (!pending) return;  // the folder refuses a nameless file: the usual way copies
  try {
    const TAbEntryInput input{Worker.Stream.get(), false, kWorkerStoredBlock};
    Entry.Produced = DecodeZipItemToStream(&Archive, Entry.Item, &pending->Stream(), false, &input);
    CheckAllWritten(pending->Stream(), Entry.Produced);
  } catch (const EAbNotDecodableAhead&) {
    return;
  } catch (...) {
    if (Worker.VolumeAsked) {
      // Made again for the next entry; should that fail, that entry fails
      // here to read and goes the usual way too.
      if (!OpenStream(Archive, Worker)) Worker.Stream.reset();
      return;
    }
    Entry.Failure = std::current_exception();
  }
  Entry.Pending = std::move(pending);
}
