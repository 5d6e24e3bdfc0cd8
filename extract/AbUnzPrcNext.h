// The entries after the one being put in place, decoded meanwhile on two
// other threads, in turn: while the calling thread finishes an entry (the
// check of its folder, its link, the events and lines that follow it), the
// next few are decoded into their nameless files in the same held folder.
//
// Nothing of it can be seen before the calling thread takes it: the file has
// no name, each thread reads the archive through a stream of its own and
// raises no event (a read that would ask for another volume sends the entry
// the usual way). The calling thread then asks and answers everything for
// that entry in the usual order, and uses what was decoded only when it was
// decoded for exactly the path and held folder that the rule gives then; a
// failure found ahead is raised there, as decoding it then would have raised
// it. Everything else (the entry was not asked for, another path, a folder
// let go of) drops the decoded file, and the entry goes the usual way.
//
// Decoded ahead are only the entries that need nothing of the calling thread:
// stored or Deflate, not encrypted, smaller than the write-behind size, in
// the held folder, of a one-file archive opened by name, while nobody
// listens to the entries' step progress; and only where the process has a
// processor for each thread and the file system room to spare.
#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>

#include "platform/PendingFile.h"
#include "support/AbJobQueue.h"

class TAbArchiveItem;
class TAbSpanStream;
class TAbZipArchive;
class TOutputFolder;

// What was decoded ahead for one entry.
struct TAbNextEntry {
  TAbArchiveItem* Item = nullptr;
  std::string Target;  // the path it was decoded for
  uint64_t FolderGeneration = 0;
  // The decoded and checked file (its date, time and attributes are given
  // by the calling thread, which has time to spare); with Failure, the file
  // of the failed entry, which goes with it.
  std::unique_ptr<TPendingFile> Pending;
  int64_t Produced = 0;
  std::exception_ptr Failure;  // the entry's failure, as decoding it raises it

  // True when this is what the entry `Item`, to be written at `Name` in the
  // folder held now, would have given.
  bool StandsFor(const TAbArchiveItem* Item, const std::string& Name, const TOutputFolder& Folder) const;
};

class TAbNextEntryDecoder {
public:
  TAbNextEntryDecoder();
  // Waits for the decodings in work; their files go.
  ~TAbNextEntryDecoder();
  TAbNextEntryDecoder(const TAbNextEntryDecoder&) = delete;
  TAbNextEntryDecoder& operator=(const TAbNextEntryDecoder&) = delete;

  // True when the rule puts `Name` right in the folder held now (and so
  // keeps holding it for Name).
  static bool InHeldFolder(TAbZipArchive& Archive, const std::string& Name);
  // Queues the entries that follow `Current` in the archive (WithCurrent:
  // from Current itself on) for decoding, as far as they qualify one after
  // the other, up to the queue's size. True when Current was queued now.
  bool Queue(TAbZipArchive& Archive, TAbArchiveItem* Current, bool WithCurrent);
  // What was decoded for Item (waiting for it); the entries queued before it
  // are dropped. Null, and every queued entry dropped, when Item is not
  // queued or nothing of it is to be taken.
  std::unique_ptr<TAbNextEntry> Take(const TAbArchiveItem* Item);
  // Waits for every decoding in work and drops them, before the held folder
  // is let go of.
  void Drop() { Take(nullptr); }

private:
  // One thread of decoding, with the stream it reads the archive through.
  struct TWorker {
    std::unique_ptr<TAbSpanStream> Stream;
    bool VolumeAsked = false;  // the stream reached the end of the archive file (thread)
    // Last: its thread ends before what it works on goes.
    TAbJobQueue Jobs;
  };
  struct TQueued {
    std::unique_ptr<TAbNextEntry> Entry;
    TWorker* Worker;
    uint64_t Job;
  };
  int IndexOf(TAbZipArchive& Archive, TAbArchiveItem* Item);
  // Counts Size bytes against the room the file system of Target has to
  // spare (half its free space, less what is queued); false when they do
  // not fit.
  bool RoomFor(int64_t Size, const std::string& Target);
  bool OpenStreams(TAbZipArchive& Archive);
  static bool OpenStream(TAbZipArchive& Archive, TWorker& Worker);
  void Decode(TAbZipArchive& Archive, TWorker& Worker, TAbNextEntry& Entry, const TOutputFolder& Folder);

  int lastIndex_ = -1;  // the index of the entry found last
  int64_t room_ = 0;    // bytes still to spare for decoding ahead, as last counted
  bool enabled_;
  int queuedUpTo_ = -1;  // the index of the entry queued last
  // The workers' streams, opened by the first entry queued; from then on
  // each worker alone touches its own.
  enum class TStreams { NotYet, Open, Refused } streams_ = TStreams::NotYet;
  std::deque<TQueued> queue_;  // in the order of the entries
  unsigned posted_ = 0;        // entries handed to the workers, in turn
  static constexpr int kWorkers = 2;
  static constexpr int32_t kWorkerReadAhead = 32 * 1024;
  static constexpr int64_t kWorkerStoredBlock = 32 * 1024;
  TWorker workers_[kWorkers];
};
