#include "inflate/AbDfDec.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "inflate/AbDfHufD.h"
#include "inflate/AbDfOutW.h"
#include "inflate/AbDfSource.h"
#include "inflate/AbDfStrm.h"
#include "platform/ByteOrder.h"
#include "platform/SysUtils.h"

namespace {

constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr int32_t kTransferSize = 16384;

// Every data error of the decoder is raised here, by its name.
[[noreturn]] void RaiseFault(TAbDfFault fault) {
  const char* text = "unknown inflate error";
  switch (fault) {
    case TAbDfFault::None: break;
    case TAbDfFault::InvalidLengthSymbol:
      text = "decoded an invalid length symbol: greater than 285 [DecodeData]";
      break;
    case TAbDfFault::InvalidDistanceSymbol:
      text = "decoded an invalid distance symbol: greater than 29 [DecodeData]";
      break;
    case TAbDfFault::DistanceBitCount:
      // A Deflate64 distance pattern without a code has no bit count.
      text = "count of bits must be between 1 and 32 inclusive [TAbDfInBitStream.DiscardBits]";
      break;
    case TAbDfFault::CodeLengthSymbol: text = "decoded a symbol not between 0 and 18 {ReadLitDistCodeLengths}"; break;
    case TAbDfFault::RepeatWithoutLength:
      text = "decoded a repeat code (16) with no previous code length {ReadLitDistCodeLengths}";
      break;
    case TAbDfFault::CopyBeforeStart:
      text = "a copy reaches back before the first byte of output [TAbDfOutputWindow.CopyMatch]";
      break;
    case TAbDfFault::BlockType: text = "starting new block, but invalid block type [Inflate]"; break;
    case TAbDfFault::StoredLength:
      text = "invalid stored block (length and NOT length do not match) [InflateStoredBlock]";
      break;
    case TAbDfFault::TooManyLiteralCodes:
      text = "count of literal codes in dynamic block is greater than 286 [InflateDynamicBlock]";
      break;
    case TAbDfFault::TooManyDistanceCodes:
      text = "count of distance codes in dynamic block is greater than 30 [InflateDynamicBlock]";
      break;
  }
  throw EAbInternalInflateError(text);
}

}  // namespace

#if defined(__GNUC__) || defined(__clang__)
#define ORVADE_ALWAYS_INLINE __attribute__((always_inline)) inline
#define ORVADE_ALWAYS_INLINE_LAMBDA __attribute__((always_inline))
#else
#define ORVADE_ALWAYS_INLINE inline
#define ORVADE_ALWAYS_INLINE_LAMBDA
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORVADE_FAST_LOOP_BMI2 1
#if defined(_WIN32)
// MinGW's GCC cannot keep the stack aligned for 32-byte registers.
#define ORVADE_FAST_LOOP_WIDE 0
#define ORVADE_FAST_LOOP_TARGET "bmi2"
#else
#define ORVADE_FAST_LOOP_WIDE 1
#define ORVADE_FAST_LOOP_TARGET "bmi2,avx2"
#endif
#else
#define ORVADE_FAST_LOOP_BMI2 0
#endif

// The decoding loop for the bulk of a block. It runs while the input block
// holds at least 24 more bytes of whole words (so that none of the up to
// three refills between two checks can need the source) and while the output
// stays at least six bytes below its stop (the slide point, the partial
// limit or the first byte past the output limit), so that literals, one or
// two per entry and stored two bytes at a time, never reach the stop and only
// a copy can; everything near those edges goes through the step-by-step path
// below, which decodes the same entries the same way, one literal at a time.
// Reader and window state live in locals inside the loop so that output
// stores cannot force them back to memory.
//
// After a refill the accumulator holds at least 56 bits: enough for three
// literal codes of up to 15 bits, or for a length with its extra bits (31
// bits at most) and the root lookup of the distance code. A copy refills
// beside the distance lookup and again beside the lookup of the entry after
// it, which is made before the copy so that the table load overlaps the copy:
// no table load waits for a refill.
struct InflateFastLoop {
  enum class Stop { BlockEnd, Edge };

  static constexpr std::ptrdiff_t kInputMargin = 24;
  // Three root entries of up to two literals each.
  static constexpr int32_t kLiteralBytesPerRound = 6;

  // The root widths of the tables the loop reads (TAbDfDecodeHuffmanTree
  // gives every table of an alphabet its root width): constant masks.
  static constexpr uint32_t kLiteralRootBits = TAbDfDecodeHuffmanTree::LiteralRootBitsLimit;
  static constexpr uint32_t kDistanceRootBits = TAbDfDecodeHuffmanTree::RootBitsLimit;

  static Stop Run(TAbDfInBitStream& in, TAbDfOutputWindow& out, const TAbDfDecodeHuffmanTree& lit,
                  const TAbDfDecodeHuffmanTree& dist, bool deflate64) {
    if (static_cast<uint32_t>(lit.RootBits()) != kLiteralRootBits ||
        static_cast<uint32_t>(dist.RootBits()) != kDistanceRootBits)
      return Stop::Edge;  // not tables of these alphabets: the step-by-step path decodes
#if ORVADE_FAST_LOOP_BMI2
    // Shifts by a register count are the loop's critical path: with BMI2
    // they take one simple instruction each instead of a flag-merging one.
    // The same processors have AVX2, whose three-operand instructions save
    // register moves and whose 32-byte moves serve the copies.
    static const bool bmi2 =
        __builtin_cpu_supports("bmi2") && (!ORVADE_FAST_LOOP_WIDE || __builtin_cpu_supports("avx2"));
    if (bmi2) return RunBmi2(in, out, lit, dist, deflate64);
#endif
    return deflate64 ? Body<true, false>(in, out, lit, dist) : Body<false, false>(in, out, lit, dist);
  }

#if ORVADE_FAST_LOOP_BMI2
  __attribute__((target(ORVADE_FAST_LOOP_TARGET))) static Stop RunBmi2(TAbDfInBitStream& in, TAbDfOutputWindow& out,
                                                                       const TAbDfDecodeHuffmanTree& lit,
                                                                       const TAbDfDecodeHuffmanTree& dist,
                                                                       bool deflate64) {
    return deflate64 ? Body<true, true>(in, out, lit, dist) : Body<false, true>(in, out, lit, dist);
  }
#endif

  // The value of a length or distance entry plus its extra bits (see
  // TAbDfEntry::ValueWithExtra). With BMI2 the mask of the entry's bits is
  // one instruction.
  template <bool bmi2> ORVADE_ALWAYS_INLINE static uint32_t ValueWithExtra(uint32_t entry, uint64_t bits) {
#if ORVADE_FAST_LOOP_BMI2
    if constexpr (bmi2) {
      uint64_t used;
      __asm__("bzhiq %2, %1, %0" : "=r"(used) : "r"(bits), "r"(static_cast<uint64_t>(entry)));
      return TAbDfEntry::Value(entry) + static_cast<uint32_t>(used >> ((entry >> 8) & 63));
    }
#endif
    return TAbDfEntry::ValueWithExtra(entry, bits);
  }

  // One body for every variant: Deflate64 is a compile-time choice so that
  // plain Deflate carries no test of it, and the body is inlined into each
  // caller so that it is compiled for that caller's instruction set.
  template <bool deflate64, bool bmi2>
  ORVADE_ALWAYS_INLINE static Stop Body(TAbDfInBitStream& in, TAbDfOutputWindow& out, const TAbDfDecodeHuffmanTree& lit,
                                        const TAbDfDecodeHuffmanTree& dist) {
    using E = TAbDfEntry;
    constexpr uint64_t litMask = (uint64_t{1} << kLiteralRootBits) - 1;
    constexpr uint64_t distMask = (uint64_t{1} << kDistanceRootBits) - 1;
    const uint8_t* const block = in.buffer_.get();
    // The last position from which three refills stay inside the words.
    const std::ptrdiff_t lastRefill = in.wordEnd_ - kInputMargin;
    uint8_t* const window = out.buffer_;
    uint8_t* op = window + out.writePos_;
    uint8_t* const opStop = window + out.outputStop_;
    uint8_t* const opLiteralsEnd = window + std::max(out.outputStop_ - kLiteralBytesPerRound, 0);
    if (in.loadPos_ > lastRefill || op >= opLiteralsEnd) return Stop::Edge;
    const uint8_t* ip = block + in.loadPos_;
    const uint8_t* const ipLast = block + lastRefill;
    uint64_t bits = in.bitBuffer_;
    uint32_t count = static_cast<uint32_t>(in.bitCount_);
    const uint32_t* const litTable = lit.Table();
    const uint32_t* const distTable = dist.Table();

    Stop stop = Stop::Edge;
    TAbDfFault fault = TAbDfFault::None;

    // Only the low six bits of `count` are the count of bits held: the
    // consume subtracts whole entries (whose low byte is what they use, and
    // never more than is held), and what that leaves above bit 7 is ignored.
    auto refill = [&]() ORVADE_ALWAYS_INLINE_LAMBDA {
      bits |= LoadLE64(ip) << (count & 63);
      ip += (~count & 63) >> 3;
      count |= 56;
    };
    // Consumes what the entry codes: its code and its extra bits at once.
    auto consume = [&](uint32_t entry) ORVADE_ALWAYS_INLINE_LAMBDA {
      bits >>= entry & 63;
      count -= entry;
    };
    // One or two literals: two bytes are stored either way (with one
    // literal, the second byte lies past the output and the next output
    // writes over it), and the entry's bits are those of all its codes.
    auto putLiteral = [&](uint32_t entry) ORVADE_ALWAYS_INLINE_LAMBDA {
      StoreLE16(op, static_cast<uint16_t>(E::Value(entry)));
      op += 1 + ((entry & E::TwoLiterals) >> 12);
      consume(entry);
    };
    // Root entries: a literal is tested first; links are Special and are
    // followed only where a Special entry is handled.
    auto literalRoot = [&]() ORVADE_ALWAYS_INLINE_LAMBDA { return litTable[bits & litMask]; };

    refill();
    uint32_t entry = literalRoot();
    for (;;) {
      if (entry & E::Literal) {
        putLiteral(entry);
        entry = literalRoot();
        if (entry & E::Literal) {
          putLiteral(entry);
          entry = literalRoot();
          if (entry & E::Literal) {
            putLiteral(entry);
            if (__builtin_expect(ip > ipLast || op >= opLiteralsEnd, 0)) break;
            // Three codes of up to 15 bits leave at least the root's 11 bits:
            // the lookup need not wait for the refill.
            entry = literalRoot();
            refill();
            continue;
          }
        }
        // The entry came from bits still held; the refill only adds above them.
        refill();
      }
      if (__builtin_expect((entry & E::Special) != 0, 0)) {
        if (entry & E::Link) {
          entry = TAbDfDecodeHuffmanTree::FollowLink(litTable, entry, bits >> kLiteralRootBits);
          if (entry & E::Literal) {
            putLiteral(entry);
            if (__builtin_expect(ip > ipLast || op >= opLiteralsEnd, 0)) break;
            entry = literalRoot();  // from the 41 or more bits still held
            refill();
            continue;
          }
        }
        if (entry & E::Special) {
          if (entry & E::EndOfBlock) {
            consume(entry);
            stop = Stop::BlockEnd;
          } else {
            fault = E::Fault(entry);
          }
          break;
        }
      }
      // A copy refills twice; checking the input before it (with nothing
      // consumed yet) keeps every path between two checks within three
      // refills.
      if (__builtin_expect(ip > ipLast, 0)) break;
      const uint32_t length = ValueWithExtra<bmi2>(entry, bits);
      consume(entry);
      // The distance's root entry comes from the 25 or more bits still held
      // (at least 56 before a length of up to 31 bits); the refill that
      // follows only adds above them and runs beside the lookup, so that
      // neither the distance code nor the entry after it waits for a refill.
      uint32_t dentry = distTable[bits & distMask];
      refill();
      if (__builtin_expect((dentry & E::Special) != 0, 0)) {
        if (dentry & E::Link) dentry = TAbDfDecodeHuffmanTree::FollowLink(distTable, dentry, bits >> kDistanceRootBits);
        if (dentry & E::Special) {
          fault = E::Fault(dentry);
          break;
        }
      }
      const uint32_t distance = ValueWithExtra<bmi2>(dentry, bits);
      consume(dentry);
      if (__builtin_expect(distance > static_cast<uint32_t>(op - window), 0)) {
        fault = TAbDfFault::CopyBeforeStart;
        break;
      }
      // A distance takes at most 29 bits: 27 or more are left for the root.
      entry = literalRoot();
      refill();
      CopyWithinWindow(op, length, distance);
      op += length;  // at or past the stop, the check ends the loop
      if (__builtin_expect(op >= opLiteralsEnd, 0)) break;
    }

    in.loadPos_ = static_cast<int32_t>(ip - block);
    in.bitBuffer_ = bits;
    in.bitCount_ = static_cast<int32_t>(count & 63);
    // Bits above the count may hold bytes loaded ahead; the step-by-step path
    // expects them to be data of the stream, which they are.
    out.writePos_ = static_cast<int32_t>(op - window);
    if (fault != TAbDfFault::None) RaiseFault(fault);
    // Only a copy reaches the stop here, and its bits are already consumed.
    if (op >= opStop) out.AfterOutput();
    return stop;
  }
};

namespace {

struct InflateContext {
  TAbDfInBitStream& in;
  TAbDfOutputWindow& out;
  bool deflate64;
  std::unique_ptr<uint8_t[]> transfer;
};

// One symbol the step-by-step way; true at the end of the block. The same
// entries as the fast loop's, with the reader's checks on every bit count.
bool DecodeOneSymbol(InflateContext& cx, const TAbDfDecodeHuffmanTree& lit, const TAbDfDecodeHuffmanTree& dist) {
  using E = TAbDfEntry;
  TAbDfInBitStream& in = cx.in;
  const uint32_t bits = in.PeekBits(lit.LookupBitLength() + (cx.deflate64 ? 16 : 5));
  const uint32_t entry = lit.Entry(bits);
  if (entry & E::Literal) {
    // One literal, also where the entry holds two: the window checks its
    // edges after every byte.
    cx.out.PutLiteral(E::FirstLiteral(entry));
    in.DiscardBits(static_cast<int32_t>(E::CodeLength(entry)));
    return false;
  }
  if (entry & E::Special) {
    if (!(entry & E::EndOfBlock)) RaiseFault(E::Fault(entry));
    in.DiscardBits(static_cast<int32_t>(E::Bits(entry)));
    return true;
  }
  const auto length = static_cast<int32_t>(E::ValueWithExtra(entry, bits));
  in.DiscardBits(static_cast<int32_t>(E::Bits(entry)));

  const uint32_t dbits = in.PeekBits(dist.LookupBitLength() + 14);
  const uint32_t dentry = dist.Entry(dbits);
  if (dentry & E::Special) RaiseFault(E::Fault(dentry));
  const auto distance = static_cast<int32_t>(E::ValueWithExtra(dentry, dbits));
  in.DiscardBits(static_cast<int32_t>(E::Bits(dentry)));
  cx.out.CopyMatch(length, distance);
  return false;
}

void DecodeData(InflateContext& cx, const TAbDfDecodeHuffmanTree& lit, const TAbDfDecodeHuffmanTree& dist) {
  for (;;) {
    if (InflateFastLoop::Run(cx.in, cx.out, lit, dist, cx.deflate64) == InflateFastLoop::Stop::BlockEnd) return;
    if (DecodeOneSymbol(cx, lit, dist)) return;
  }
}

void InflateStoredBlock(InflateContext& cx) {
  cx.in.SkipToByteBoundary();
  uint8_t header[4];
  cx.in.ReadBuffer(header, 4);
  const uint32_t len = LoadLE16(header);
  const uint32_t nlen = LoadLE16(header + 2);
  if (nlen != (~len & 0xFFFF)) RaiseFault(TAbDfFault::StoredLength);
  if (!cx.transfer) cx.transfer = std::make_unique<uint8_t[]>(kTransferSize);
  for (int32_t left = static_cast<int32_t>(len); left > 0;) {
    const int32_t n = left < kTransferSize ? left : kTransferSize;
    cx.in.ReadBuffer(cx.transfer.get(), n);
    cx.out.PutBlock(cx.transfer.get(), n);
    left -= n;
  }
}

// Stores what one entry of the code-length code says, a length or a run of
// them, and moves `i` past it; the fault, when the entry has no symbol or
// repeats before the first length. `bits` are the stream bits the entry was
// looked up with.
TAbDfFault PutCodeLengths(uint32_t entry, uint64_t bits, int32_t (&lengths)[318], int32_t& i, int32_t count) {
  using E = TAbDfEntry;
  if (entry & E::Special) return E::Fault(entry);
  const uint32_t symbol = E::Value(entry);
  if (symbol <= 15) {
    lengths[i++] = static_cast<int32_t>(symbol);
    return TAbDfFault::None;
  }
  // Repeats: the extra bits count the run above its least. A run past the
  // count is cut there. Runs of zeros only move on: the lengths are zero
  // already.
  const auto extra = static_cast<int32_t>(E::ValueWithExtra(entry, bits) - symbol);
  if (symbol == 16) {
    if (i == 0) return TAbDfFault::RepeatWithoutLength;
    const int32_t value = lengths[i - 1];
    for (const int32_t end = std::min(i + 3 + extra, count); i < end; ++i) lengths[i] = value;
  } else {
    i = std::min(i + (symbol == 17 ? 3 : 11) + extra, count);
  }
  return TAbDfFault::None;
}

void ReadLitDistCodeLengths(TAbDfInBitStream& in, const TAbDfDecodeHuffmanTree& codeLengthTree, int32_t (&lengths)[318],
                            int32_t count) {
  using E = TAbDfEntry;
  // A code of up to 7 bits and up to 7 extra bits.
  constexpr int32_t kLongestSymbol = 14;
  std::fill(std::begin(lengths), std::end(lengths), 0);
  const int32_t lookup = codeLengthTree.LookupBitLength();
  for (int32_t i = 0; i < count;) {
    int32_t held;
    const uint64_t bits = in.PeekHeld(held);
    if (held < kLongestSymbol) {
      // The last bits of the block: one symbol at a time, refilling from the
      // source where the block ends.
      const uint32_t peeked = in.PeekBits(lookup + 7);
      const uint32_t entry = codeLengthTree.Entry(peeked);
      const TAbDfFault fault = PutCodeLengths(entry, peeked, lengths, i, count);
      if (fault != TAbDfFault::None) RaiseFault(fault);
      in.DiscardBits(static_cast<int32_t>(E::Bits(entry)));
      continue;
    }
    // Symbols from the bits held, consumed together; a fault consumes the
    // symbols before it, as one at a time would.
    int32_t used = 0;
    do {
      const uint64_t next = bits >> used;
      const uint32_t entry = codeLengthTree.Entry(static_cast<uint32_t>(next));
      const TAbDfFault fault = PutCodeLengths(entry, next, lengths, i, count);
      if (fault != TAbDfFault::None) {
        in.SkipHeld(used);
        RaiseFault(fault);
      }
      used += static_cast<int32_t>(E::Bits(entry));
    } while (held - used >= kLongestSymbol && i < count);
    in.SkipHeld(used);
  }
}

void InflateDynamicBlock(InflateContext& cx) {
  TAbDfInBitStream& in = cx.in;
  const int32_t hlit = static_cast<int32_t>(in.ReadBits(5)) + 257;
  const int32_t hdist = static_cast<int32_t>(in.ReadBits(5)) + 1;
  const int32_t hclen = static_cast<int32_t>(in.ReadBits(4)) + 4;
  if (hlit > 286) RaiseFault(TAbDfFault::TooManyLiteralCodes);
  if (!cx.deflate64 && hdist > 30) RaiseFault(TAbDfFault::TooManyDistanceCodes);

  int32_t lengths[318] = {};
  for (int32_t i = 0; i < hclen; ++i) lengths[CodeLengthOrder[i]] = static_cast<int32_t>(in.ReadBits(3));
  TAbDfDecodeHuffmanTree codeLengthTree(19, 7, DecodeOnly);
  codeLengthTree.BuildDecoding(lengths, 19, CodeLengthEntries(), CodeLengthEmptyEntry());

  ReadLitDistCodeLengths(in, codeLengthTree, lengths, hlit + hdist);
  TAbDfDecodeHuffmanTree literalTree(286, 15, DecodeOnly);
  literalTree.BuildDecoding(lengths, hlit, LiteralLengthEntries(cx.deflate64), LiteralLengthEmptyEntry());
  TAbDfDecodeHuffmanTree distanceTree(cx.deflate64 ? 32 : 30, 15, DecodeOnly);
  distanceTree.BuildDecoding(lengths + hlit, hdist, DistanceEntries(cx.deflate64), DistanceEmptyEntry(cx.deflate64));
  DecodeData(cx, literalTree, distanceTree);
}

}  // namespace

uint32_t Inflate(TStream* aSource, TStream* aDest, TAbDeflateHelper* aHelper) {
  AbAssert(aSource != nullptr, "Deflate: aSource stream cannot be nil");
  AbAssert(aDest != nullptr, "Deflate: aDest stream cannot be nil");

  TAbDeflateHelper helper;
  if (aHelper) helper.Assign(*aHelper);
  const int64_t sourceStart = aSource->Position();
  const int64_t destStart = aDest->Position();
  if (!helper.ProgressHandler()) {
    helper.SourceSize = 0;
  } else if (helper.SourceSize == -1) {
    helper.SourceSize = aSource->Size();
  }
  const bool deflate64 = (helper.OptionBits() & Deflate64Bit) != 0;
  const bool countOnly = (helper.OptionBits() & CountOnlyBit) != 0;

  std::unique_ptr<TAbLogger> log;
  // Its read-ahead is ended by the reader's closing seek.
  std::unique_ptr<TAbInflateSource> source;
  std::unique_ptr<TAbDfInBitStream> in;
  std::unique_ptr<TAbDfOutputWindow> out;
  std::exception_ptr failure;
  uint32_t result = 0;
  try {
    if (!helper.LogFileName.empty()) {
      log = std::make_unique<TAbLogger>(helper.LogFileName);
      log->WriteLogLine("INFLATING STREAM...");
      log->WriteLogLine("Need to recompile the app with UseLogging turned on");
    }
    source = std::make_unique<TAbInflateSource>(*aSource, helper);
    in = std::make_unique<TAbDfInBitStream>(&source->Stream(), helper.ProgressHandler(), helper.SourceSize);
    out = std::make_unique<TAbDfOutputWindow>(aDest, deflate64, (helper.OptionBits() & Adler32Bit) == 0,
                                              helper.PartialLimit, countOnly, helper.OutputLimit);
    InflateContext cx{*in, *out, deflate64, nullptr};
    bool final;
    do {
      final = in->ReadBit() == 1;
      switch (in->ReadBits(2)) {
        case 0: InflateStoredBlock(cx); break;
        case 1: DecodeData(cx, FixedLiteralLengthDecoding(deflate64), FixedDistanceDecoding(deflate64)); break;
        case 2: InflateDynamicBlock(cx); break;
        default: RaiseFault(TAbDfFault::BlockType);
      }
    } while (!final);
    result = out->FinalChecksum();
    if (countOnly && aHelper) aHelper->UncompressedCount = out->BytesProduced();
  } catch (const EAbPartSizedInflate&) {
    result = 0;
  } catch (const EAbInternalInflateError& e) {
    if (log) log->WriteLogLine(Format("Internal exception raised: %s", e.Message.c_str()));
    failure = std::make_exception_ptr(EAbInflateError(e));
  } catch (...) {
    failure = std::current_exception();
  }

  // Clean-up in this order: the window hands every decoded byte to aDest,
  // the reader moves the source back to just after the last byte used. An
  // error here replaces the one being reported.
  auto closing = [&failure](auto&& step) {
    try {
      step();
    } catch (...) {
      failure = std::current_exception();
    }
  };
  if (out) closing([&] { out->Close(); });
  out.reset();
  if (in) closing([&] { in->Close(); });
  in.reset();
  // The reader's closing seek has ended the read-ahead; this only reports a
  // failure of that.
  if (source) closing([&] { source->Finish(); });
  source.reset();
  log.reset();
  if (failure) std::rethrow_exception(failure);

  if (aHelper) {
    if (!countOnly) aHelper->UncompressedCount = aDest->Position() - destStart;
    aHelper->CompressedCount = aSource->Position() - sourceStart;
  }
  return result;
}
