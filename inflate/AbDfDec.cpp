#include "inflate/AbDfDec.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "cipher/AbDfCryS.h"
#include "inflate/AbDfHufD.h"
#include "inflate/AbDfOutW.h"
#include "inflate/AbDfStrm.h"
#include "platform/SysUtils.h"

namespace {

// Base lengths of symbols 257..285 (285: the Deflate64 base; plain Deflate
// gives it 258) and base distances of symbols 0..31.
constexpr uint16_t LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr uint32_t DistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                       49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                       2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr int32_t kTransferSize = 16384;

[[noreturn]] void Raise(const char* text) { throw EAbInternalInflateError(text); }

constexpr const char* kInvalidLengthSymbol = "decoded an invalid length symbol: greater than 285 [DecodeData]";
constexpr const char* kInvalidDistanceSymbol = "decoded an invalid distance symbol: greater than 29 [DecodeData]";
constexpr const char* kDiscardCount =
    "count of bits must be between 1 and 32 inclusive [TAbDfInBitStream.DiscardBits]";
constexpr const char* kCopyBeforeStart =
    "a copy reaches back before the first byte of output [TAbDfOutputWindow.CopyMatch]";

inline uint64_t LoadLE64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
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
#else
#define ORVADE_FAST_LOOP_BMI2 0
#endif

// The decoding loop for the bulk of a block. It runs while the input block
// holds at least 24 more bytes of whole words (so that none of the up to
// three refills of a round can need the source) and while the output stays
// at least three bytes below the window's slide point and partial limit, so
// that literals never reach that point and only a copy can; everything near
// those edges goes through the step-by-step path below, which behaves exactly
// alike. Reader and window state live in locals inside the loop so that
// output stores cannot force them back to memory.
//
// After a refill the accumulator holds at least 56 bits: enough for three
// literal codes of up to 15 bits, or for a length and a distance with their
// extra bits (48 bits at most; Deflate64 refills between the two).
struct InflateFastLoop {
  enum class Stop { BlockEnd, Edge };

  static constexpr std::ptrdiff_t kInputMargin = 24;
  static constexpr int32_t kLiteralsPerRound = 3;

  // Stored entries (see TAbDfDecodeHuffmanTree::Table) of literals are below
  // 2^24: every other symbol is at least 256, links set the top bit, the empty
  // entry has all bits set.
  static bool IsLiteral(uint32_t entry) { return entry < (1u << 24); }

  static Stop Run(TAbDfInBitStream& in, TAbDfOutputWindow& out, const TAbDfDecodeHuffmanTree& lit,
                  const TAbDfDecodeHuffmanTree& dist, bool deflate64) {
#if ORVADE_FAST_LOOP_BMI2
    // Shifts by a register count are the loop's critical path: with BMI2
    // they take one simple instruction each instead of a flag-merging one.
    static const bool bmi2 = __builtin_cpu_supports("bmi2");
    if (bmi2) return RunBmi2(in, out, lit, dist, deflate64);
#endif
    return deflate64 ? Body<true>(in, out, lit, dist) : Body<false>(in, out, lit, dist);
  }

#if ORVADE_FAST_LOOP_BMI2
  __attribute__((target("bmi2"))) static Stop RunBmi2(TAbDfInBitStream& in, TAbDfOutputWindow& out,
                                                      const TAbDfDecodeHuffmanTree& lit,
                                                      const TAbDfDecodeHuffmanTree& dist, bool deflate64) {
    return deflate64 ? Body<true>(in, out, lit, dist) : Body<false>(in, out, lit, dist);
  }
#endif

  // One body for every variant: Deflate64 is a compile-time choice so that
  // plain Deflate carries no test of it, and the body is inlined into each
  // caller so that it is compiled for that caller's instruction set.
  template <bool deflate64>
  ORVADE_ALWAYS_INLINE static Stop Body(TAbDfInBitStream& in, TAbDfOutputWindow& out,
                                        const TAbDfDecodeHuffmanTree& lit, const TAbDfDecodeHuffmanTree& dist) {
    const uint8_t* const block = in.buffer_.get();
    const uint8_t* ip = block + in.loadPos_;
    // Index of the last position from which three refills stay inside the words.
    const std::ptrdiff_t lastRefill = in.wordEnd_ - kInputMargin;
    uint64_t bits = in.bitBuffer_;
    uint32_t count = static_cast<uint32_t>(in.bitCount_);
    uint8_t* const window = out.buffer_.get();
    uint8_t* op = window + out.writePos_;
    uint8_t* const opStop = window + out.outputStop_;
    uint8_t* const opLiteralsEnd = window + std::max(out.outputStop_ - kLiteralsPerRound, 0);

    const uint32_t* const litTable = lit.Table();
    const uint32_t litRootBits = static_cast<uint32_t>(lit.RootBits());
    const uint64_t litMask = (uint64_t{1} << litRootBits) - 1;
    const uint32_t* const distTable = dist.Table();
    const uint32_t distRootBits = static_cast<uint32_t>(dist.RootBits());
    const uint64_t distMask = (uint64_t{1} << distRootBits) - 1;

    Stop stop = Stop::Edge;
    const char* error = nullptr;

    auto refill = [&]() ORVADE_ALWAYS_INLINE_LAMBDA {
      bits |= LoadLE64(ip) << count;
      ip += (63 - count) >> 3;
      count |= 56;
    };
    auto consume = [&](uint32_t n) ORVADE_ALWAYS_INLINE_LAMBDA {
      bits >>= n;
      count -= n;
    };
    // A literal's entry holds its code length in the low byte and nothing
    // else below bit 16: the buffer shifts by the entry as it is (the shift
    // count's low six bits), one step less between two lookups.
    auto putLiteral = [&](uint32_t entry) ORVADE_ALWAYS_INLINE_LAMBDA {
      *op++ = static_cast<uint8_t>(entry >> 16);
      bits >>= entry & 63;
      count -= entry & 0xFF;
    };
    auto literalEntry = [&]() ORVADE_ALWAYS_INLINE_LAMBDA {
      uint32_t entry = litTable[bits & litMask];
      if ((entry & 0x80000000u) && TAbDfDecodeHuffmanTree::IsLink(entry))
        entry = TAbDfDecodeHuffmanTree::FollowLink(litTable, entry, bits >> litRootBits);
      return entry;
    };

    while (ip - block <= lastRefill && op < opLiteralsEnd) {
      refill();
      uint32_t entry = literalEntry();
      if (IsLiteral(entry)) {
        putLiteral(entry);
        entry = literalEntry();
        if (IsLiteral(entry)) {
          putLiteral(entry);
          entry = literalEntry();
          if (IsLiteral(entry)) {
            putLiteral(entry);
            continue;
          }
        }
        // The entry came from bits still held; the refill only adds above them.
        refill();
      }
      const uint32_t symbol = entry >> 16;
      const uint32_t codeLength = entry & 0xFF;
      if (symbol == 256) {
        consume(codeLength);
        stop = Stop::BlockEnd;
        break;
      }
      uint32_t length;
      if (symbol < 285) {
        const uint32_t extra = (entry >> 8) & 0xFF;
        length = LengthBase[symbol - 257] + static_cast<uint32_t>((bits >> codeLength) & ((uint64_t{1} << extra) - 1));
        consume(codeLength + extra);
      } else if (symbol == 285) {
        if constexpr (deflate64) {
          length = LengthBase[28] + static_cast<uint32_t>((bits >> codeLength) & 0xFFFF);
          consume(codeLength + 16);
        } else {
          length = 258;
          consume(codeLength);
        }
      } else {
        error = kInvalidLengthSymbol;
        break;
      }
      if constexpr (deflate64) refill();  // 16 extra length bits leave too few for the distance

      uint32_t dentry = distTable[bits & distMask];
      if ((dentry & 0x80000000u) && TAbDfDecodeHuffmanTree::IsLink(dentry))
        dentry = TAbDfDecodeHuffmanTree::FollowLink(distTable, dentry, bits >> distRootBits);
      const uint32_t dsymbol = dentry >> 16;
      if (dsymbol >= 30) {
        if constexpr (!deflate64) {
          error = kInvalidDistanceSymbol;
          break;
        }
        if (dsymbol > 31) {
          error = kDiscardCount;
          break;
        }
      }
      const uint32_t dlength = dentry & 0xFF;
      const uint32_t dextra = (dentry >> 8) & 0xFF;
      const uint32_t distance =
          DistanceBase[dsymbol] + static_cast<uint32_t>((bits >> dlength) & ((uint64_t{1} << dextra) - 1));
      consume(dlength + dextra);
      if (distance > static_cast<uint32_t>(op - window)) {
        error = kCopyBeforeStart;
        break;
      }
      CopyWithinWindow(op, length, distance);
      op += length;  // at or past the stop, the loop's condition ends the loop
    }

    in.loadPos_ = static_cast<int32_t>(ip - block);
    in.bitBuffer_ = bits;
    in.bitCount_ = static_cast<int32_t>(count);
    // Bits above the count may hold bytes loaded ahead; the step-by-step path
    // expects them to be data of the stream, which they are.
    out.writePos_ = static_cast<int32_t>(op - window);
    if (error) Raise(error);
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

// One symbol the step-by-step way; true at the end of the block.
bool DecodeOneSymbol(InflateContext& cx, const TAbDfDecodeHuffmanTree& lit,
                     const TAbDfDecodeHuffmanTree& dist) {
  TAbDfInBitStream& in = cx.in;
  const int32_t litBits = lit.LookupBitLength();
  const uint32_t bits = in.PeekBits(litBits + (cx.deflate64 ? 16 : 5));
  const uint32_t entry = lit.Decode(bits & BitMask(litBits));
  const uint32_t symbol = entry & 0xFFFF;
  const int32_t codeLength = static_cast<int32_t>((entry >> 16) & 0xFF);
  if (symbol < 256) {
    cx.out.PutLiteral(static_cast<uint8_t>(symbol));
    in.DiscardBits(codeLength);
    return false;
  }
  if (symbol == 256) {
    in.DiscardBits(codeLength);
    return true;
  }
  if (symbol > 285) Raise(kInvalidLengthSymbol);
  int32_t length;
  if (symbol == 285 && !cx.deflate64) {
    length = 258;
    in.DiscardBits(codeLength);
  } else {
    const int32_t extra = static_cast<int32_t>(entry >> 24);
    length = LengthBase[symbol - 257];
    if (extra > 0) length += static_cast<int32_t>((bits >> codeLength) & BitMask(extra));
    in.DiscardBits(codeLength + extra);
  }

  const int32_t distBits = dist.LookupBitLength();
  const uint32_t dbits = in.PeekBits(distBits + 14);
  const uint32_t dentry = dist.Decode(dbits & BitMask(distBits));
  const uint32_t dsymbol = dentry & 0xFFFF;
  if (!cx.deflate64 && dsymbol > 29) Raise(kInvalidDistanceSymbol);
  const int32_t dlength = static_cast<int32_t>((dentry >> 16) & 0xFF);
  const int32_t dextra = static_cast<int32_t>(dentry >> 24);
  // Deflate64 leaves the symbol unchecked: the only one above 31, the empty
  // entry, fails the bit count of the discard before any base is looked up.
  if (dsymbol > 31) in.DiscardBits(dlength + dextra);
  int32_t distance = static_cast<int32_t>(DistanceBase[dsymbol]);
  if (dextra > 0) distance += static_cast<int32_t>((dbits >> dlength) & BitMask(dextra));
  in.DiscardBits(dlength + dextra);
  cx.out.CopyMatch(length, distance);
  return false;
}

void DecodeData(InflateContext& cx, const TAbDfDecodeHuffmanTree& lit, const TAbDfDecodeHuffmanTree& dist) {
  for (;;) {
    if (InflateFastLoop::Run(cx.in, cx.out, lit, dist, cx.deflate64) == InflateFastLoop::Stop::BlockEnd)
      return;
    if (DecodeOneSymbol(cx, lit, dist)) return;
  }
}

void InflateStoredBlock(InflateContext& cx) {
  cx.in.SkipToByteBoundary();
  uint8_t header[4];
  cx.in.ReadBuffer(header, 4);
  const uint32_t len = header[0] | header[1] << 8;
  const uint32_t nlen = header[2] | header[3] << 8;
  if (nlen != (~len & 0xFFFF))
    Raise("invalid stored block (length and NOT length do not match) [InflateStoredBlock]");
  if (!cx.transfer) cx.transfer = std::make_unique<uint8_t[]>(kTransferSize);
  for (int32_t left = static_cast<int32_t>(len); left > 0;) {
    const int32_t n = left < kTransferSize ? left : kTransferSize;
    cx.in.ReadBuffer(cx.transfer.get(), n);
    cx.out.PutBlock(cx.transfer.get(), n);
    left -= n;
  }
}

void ReadLitDistCodeLengths(TAbDfInBitStream& in, const TAbDfDecodeHuffmanTree& codeLengthTree,
                            int32_t (&lengths)[318], int32_t count) {
  std::fill(std::begin(lengths), std::end(lengths), 0);
  const int32_t lookup = codeLengthTree.LookupBitLength();
  for (int32_t i = 0; i < count;) {
    const uint32_t bits = in.PeekBits(lookup + 7);
    const uint32_t entry = codeLengthTree.Decode(bits & BitMask(lookup));
    const uint32_t symbol = entry & 0xFFFF;
    const int32_t codeLength = static_cast<int32_t>((entry >> 16) & 0xFF);
    if (symbol > 18) Raise("decoded a symbol not between 0 and 18 {ReadLitDistCodeLengths}");
    if (symbol <= 15) {
      lengths[i++] = static_cast<int32_t>(symbol);
      in.DiscardBits(codeLength);
      continue;
    }
    int32_t run, value = 0, used;
    if (symbol == 16) {
      if (i == 0) Raise("decoded a repeat code (16) with no previous code length {ReadLitDistCodeLengths}");
      run = 3 + static_cast<int32_t>((bits >> codeLength) & 3);
      value = lengths[i - 1];
      used = codeLength + 2;
    } else if (symbol == 17) {
      run = 3 + static_cast<int32_t>((bits >> codeLength) & 7);
      used = codeLength + 3;
    } else {
      run = 11 + static_cast<int32_t>((bits >> codeLength) & 127);
      used = codeLength + 7;
    }
    // A run past the count is cut there.
    for (const int32_t end = std::min(i + run, count); i < end; ++i) lengths[i] = value;
    in.DiscardBits(used);
  }
}

void InflateDynamicBlock(InflateContext& cx) {
  TAbDfInBitStream& in = cx.in;
  const int32_t hlit = static_cast<int32_t>(in.ReadBits(5)) + 257;
  const int32_t hdist = static_cast<int32_t>(in.ReadBits(5)) + 1;
  const int32_t hclen = static_cast<int32_t>(in.ReadBits(4)) + 4;
  if (hlit > 286) Raise("count of literal codes in dynamic block is greater than 286 [InflateDynamicBlock]");
  if (!cx.deflate64 && hdist > 30)
    Raise("count of distance codes in dynamic block is greater than 30 [InflateDynamicBlock]");

  int32_t lengths[318] = {};
  for (int32_t i = 0; i < hclen; ++i) lengths[CodeLengthOrder[i]] = static_cast<int32_t>(in.ReadBits(3));
  TAbDfDecodeHuffmanTree codeLengthTree(19, 7, DecodeOnly);
  codeLengthTree.Build(lengths, 0, 19, nullptr, 65535);

  ReadLitDistCodeLengths(in, codeLengthTree, lengths, hlit + hdist);
  TAbDfDecodeHuffmanTree literalTree(286, 15, DecodeOnly);
  literalTree.Build(lengths, 0, hlit, LengthExtraBits, 257);
  TAbDfDecodeHuffmanTree distanceTree(cx.deflate64 ? 32 : 30, 15, DecodeOnly);
  distanceTree.Build(lengths, hlit, hdist, DistanceExtraBits, 0);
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
    helper.SourceSize = static_cast<int32_t>(aSource->Size());
  }
  const bool deflate64 = (helper.OptionBits() & Deflate64Bit) != 0;
  const bool countOnly = (helper.OptionBits() & CountOnlyBit) != 0;

  std::unique_ptr<TAbLogger> log;
  std::unique_ptr<TAbDfDecryptStream> decrypted;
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
    TStream* source = aSource;
    if (!helper.PasswordText().empty()) {
      decrypted = std::make_unique<TAbDfDecryptStream>(aSource, static_cast<int32_t>(helper.PasswordCheck()),
                                                       helper.PasswordText());
      if (!decrypted->CheckHeader()) throw EAbInflatePasswordError();
      source = decrypted.get();
    }
    in = std::make_unique<TAbDfInBitStream>(source, helper.ProgressHandler(), helper.SourceSize);
    out = std::make_unique<TAbDfOutputWindow>(aDest, deflate64, (helper.OptionBits() & Adler32Bit) == 0,
                                              helper.PartialLimit, countOnly, helper.OutputLimit);
    InflateContext cx{*in, *out, deflate64, nullptr};
    bool final;
    do {
      final = in->ReadBit() == 1;
      switch (in->ReadBits(2)) {
        case 0: InflateStoredBlock(cx); break;
        case 1: DecodeData(cx, FixedLiteralTree(), FixedDistanceTree()); break;
        case 2: InflateDynamicBlock(cx); break;
        default: Raise("starting new block, but invalid block type [Inflate]");
      }
    } while (!final);
    result = out->FinalChecksum();
    if (countOnly && aHelper) aHelper->UncompressedCount = static_cast<int32_t>(out->BytesProduced());
  } catch (const EAbPartSizedInflate&) {
    result = 0;
  } catch (const EAbAbortProgress&) {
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
  decrypted.reset();
  log.reset();
  if (failure) std::rethrow_exception(failure);

  if (aHelper) {
    if (!countOnly) aHelper->UncompressedCount = static_cast<int32_t>(aDest->Position() - destStart);
    aHelper->CompressedCount = static_cast<int32_t>(aSource->Position() - sourceStart);
  }
  return result;
}
