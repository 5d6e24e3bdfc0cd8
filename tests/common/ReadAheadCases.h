// The reads that a read-ahead stream must answer as the stream it stands in
// for does (the plain read-ahead and the decrypting one): the same counts,
// bytes, errors and positions, whatever the ring's size, the read-ahead limit,
// the end of the data or a failing source.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "platform/Stream.h"
#include "platform/SysUtils.h"

namespace readahead {

// A memory stream that raises EReadError for any read reaching byte
// `FailAt`, and notes how far reads went.
class FailingStream : public TMemoryStream {
public:
  int64_t FailAt = INT64_MAX;
  int64_t Reached = 0;  // the end of the furthest read
  // The threads whose reads found the end of the data (a span stream asks
  // for the next volume there).
  std::vector<std::thread::id> EndFoundBy;
  int32_t Read(void* Buffer, int32_t Count) override {
    if (Position() + Count > FailAt) throw EReadError("read error at the damaged spot");
    const int32_t got = TMemoryStream::Read(Buffer, Count);
    Reached = std::max(Reached, Position());
    if (got < Count) EndFoundBy.push_back(std::this_thread::get_id());
    return got;
  }
};

// What one run of reads gave.
struct Trace {
  std::vector<int32_t> Counts;
  std::vector<uint8_t> Data;
  std::string Error;               // class and message of the error that ended the reads, if any
  int64_t Position = -1;           // the stream's answer after the last read
  int64_t SourceAfter = -1;        // the source's position once the stream is gone
  int64_t Reached = 0;             // how far the source was read
  bool EndFoundElsewhere = false;  // a read on another thread found the end of the data
};

struct ReadCase {
  const char* Name;
  std::vector<int32_t> Pieces;  // read sizes, used in turn until a read gives 0
  int64_t Limit;                // read-ahead bytes (-1: the entry's data)
  int32_t SlotSize;
  int SlotCount;
  int64_t SourceSize;  // cut the source here (-1: whole)
  int64_t FailAt;      // reads reaching this source byte raise (-1: never)
  int64_t SeekAfter;   // after this many bytes read, seek to where the reader stands (-1: never)
};

inline void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.Name; }
inline std::string CaseName(const testing::TestParamInfo<ReadCase>& info) { return info.param.Name; }

// Where a source's entry data starts and how long it is.
struct Geometry {
  int64_t DataStart;
  int64_t Whole;
  int64_t Limit(const ReadCase& c) const { return c.Limit >= 0 ? c.Limit : Whole; }
};

// The cases, for entry data of `g.Whole` bytes (some 300 KB) that starts at
// `g.DataStart` and is followed by more bytes.
inline std::vector<ReadCase> Cases(const Geometry& g) {
  const int64_t data = g.DataStart;
  return {
      // Reads of every size over rings of every shape, on past the limit.
      ReadCase{"bytewise_two_small_slots", {1}, -1, 1000, 2, -1, -1, -1},
      ReadCase{"odd_pieces", {777, 5, 16384}, -1, 4096, 3, -1, -1, -1},
      ReadCase{"inflate_blocks", {16384}, -1, 65536, 4, -1, -1, -1},
      ReadCase{"one_large_read", {1 << 20}, -1, 65536, 4, -1, -1, -1},
      ReadCase{"slot_sized_reads", {4096}, -1, 4096, 2, -1, -1, -1},
      ReadCase{"many_slots", {3000}, -1, 4096, 8, -1, -1, -1},
      // The worker stops early; the reader goes on from the same byte.
      ReadCase{"limit_inside_a_slot", {1000}, 12345, 4096, 2, -1, -1, -1},
      ReadCase{"limit_zero", {1000}, 0, 4096, 2, -1, -1, -1},
      // The data ends before the limit (a truncated archive), inside a slot
      // and on a slot's edge.
      ReadCase{"cut_inside_a_slot", {16384}, -1, 65536, 4, data + 100001, -1, -1},
      ReadCase{"cut_on_a_slot_edge", {16384}, -1, 65536, 4, data + 3 * 65536, -1, -1},
      ReadCase{"cut_at_the_data_start", {16384}, -1, 65536, 4, data, -1, -1},
      // A read error: raised by the read that reaches it, as without read-ahead.
      ReadCase{"error_inside_a_slot", {16384}, -1, 65536, 4, -1, data + 150000, -1},
      ReadCase{"error_in_the_first_slot", {1000}, -1, 65536, 4, -1, data + 10, -1},
      ReadCase{"error_past_the_limit", {16384}, -1, 65536, 4, -1, data + g.Whole + 2000, -1},
      // A seek ends the read-ahead at the reader's byte.
      ReadCase{"seek_inside_a_slot", {1000}, -1, 4096, 3, -1, -1, 50500},
      ReadCase{"seek_on_a_slot_edge", {4096}, -1, 4096, 3, -1, -1, 4096 * 5},
  };
}

// Opens the stream under test on a source that stands at `Geometry::DataStart`
// less whatever the opener reads first (an encryption header).
using Opener = std::function<std::unique_ptr<TStream>(TStream& source)>;

// Runs the reads of `c` through the stream `open` opens on `bytes`, from
// byte `start` on.
inline Trace Run(const ReadCase& c, const std::vector<uint8_t>& bytes, int64_t start, const Opener& open) {
  FailingStream source;
  source.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  if (c.SourceSize >= 0) source.SetSize(c.SourceSize);
  source.SetPosition(start);
  if (c.FailAt >= 0) source.FailAt = c.FailAt;
  Trace trace;
  {
    std::unique_ptr<TStream> stream = open(source);
    bool sought = false;
    try {
      for (size_t i = 0;; ++i) {
        if (!sought && c.SeekAfter >= 0 && static_cast<int64_t>(trace.Data.size()) >= c.SeekAfter) {
          sought = true;
          stream->Seek(stream->Position(), soFromBeginning);
        }
        const int32_t piece = c.Pieces[i % c.Pieces.size()];
        std::vector<uint8_t> buffer(static_cast<size_t>(piece));
        const int32_t got = stream->Read(buffer.data(), piece);
        trace.Counts.push_back(got);
        trace.Data.insert(trace.Data.end(), buffer.begin(), buffer.begin() + got);
        if (got == 0) break;
      }
    } catch (const EReadError& e) {
      trace.Error = std::string(typeid(e).name()) + ": " + e.what();
    }
    trace.Position = stream->Position();
  }
  trace.SourceAfter = source.Position();
  trace.Reached = source.Reached;
  for (std::thread::id id : source.EndFoundBy) trace.EndFoundElsewhere |= id != std::this_thread::get_id();
  return trace;
}

// The read-ahead stream's trace against the reference stream's.
inline void ExpectSame(const Trace& ahead, const Trace& reference, const ReadCase& c, const Geometry& g) {
  EXPECT_EQ(ahead.Counts, reference.Counts);
  EXPECT_TRUE(ahead.Data == reference.Data) << "the bytes differ";
  EXPECT_EQ(ahead.Error, reference.Error);
  // After a read that raised, the read-ahead stream stands after the bytes
  // the ring had given that read (nothing reads on after a read error).
  if (reference.Error.empty()) {
    EXPECT_EQ(ahead.Position, reference.Position);
    EXPECT_EQ(ahead.SourceAfter, reference.SourceAfter);
  }
  EXPECT_FALSE(ahead.EndFoundElsewhere) << "the worker met the end of the data";
  // The worker reads nothing past its limit that the reader did not ask for.
  EXPECT_LE(ahead.Reached, std::max(reference.Reached, g.DataStart + g.Limit(c)));
}

}  // namespace readahead
