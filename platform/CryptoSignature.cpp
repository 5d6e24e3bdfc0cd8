// The byte work of signatures, the same on every system: the PEM public key
// and the DER signature taken apart, and a stream hashed in pieces.
#include "platform/CryptoSignature.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// A P-256 SubjectPublicKeyInfo is always these 26 bytes (SEQUENCE, the
// algorithm id-ecPublicKey with the curve prime256v1, the BIT STRING's head)
// followed by the 65-byte point.
constexpr uint8_t kP256InfoPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01,
                                       0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
// The algorithm and the curve alone, to tell a damaged P-256 key from a key
// of another curve, and that from no EC key at all.
constexpr uint8_t kEcPublicKeyOid[] = {0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01};
constexpr uint8_t kP256CurveOid[] = {0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};

constexpr const char* kBegin = "-----BEGIN PUBLIC KEY-----";
constexpr const char* kEnd = "-----END PUBLIC KEY-----";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::vector<uint8_t> DecodeBase64(const std::string& Text) {
  std::vector<uint8_t> bytes;
  uint32_t bits = 0;
  int count = 0;
  bool padded = false;
  for (const char c : Text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      padded = true;
      continue;
    }
    const int value = Base64Value(c);
    if (value < 0 || padded) throw EKeyError("the key is not valid base64 text");
    bits = (bits << 6) | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return bytes;
}

bool StartsWith(const std::vector<uint8_t>& Bytes, const uint8_t* Prefix, size_t Size) {
  return Bytes.size() >= Size && std::memcmp(Bytes.data(), Prefix, Size) == 0;
}

bool Contains(const std::vector<uint8_t>& Bytes, const uint8_t* Part, size_t Size) {
  return std::search(Bytes.begin(), Bytes.end(), Part, Part + Size) != Bytes.end();
}

// One DER INTEGER at Der[At], as 32 big-endian bytes into Out; false when it
// is not a minimal positive integer below 2^256.
bool ReadInteger(const std::string& Der, size_t& At, uint8_t* Out) {
  if (At + 2 > Der.size() || static_cast<uint8_t>(Der[At]) != 0x02) return false;
  size_t length = static_cast<uint8_t>(Der[At + 1]);
  At += 2;
  if (length == 0 || length > 33 || At + length > Der.size()) return false;
  const auto* digits = reinterpret_cast<const uint8_t*>(Der.data() + At);
  if (digits[0] & 0x80) return false;                                     // negative
  if (length > 1 && digits[0] == 0 && !(digits[1] & 0x80)) return false;  // not minimal
  At += length;
  if (length == 33) {
    ++digits;  // the zero that keeps a high first bit positive
    --length;
  }
  std::memset(Out, 0, 32 - length);
  std::memcpy(Out + 32 - length, digits, length);
  return true;
}

}  // namespace

TP256PublicKey P256PublicKeyFromPem(const std::string& Pem) {
  const size_t begin = Pem.find(kBegin);
  const size_t end = begin == std::string::npos ? begin : Pem.find(kEnd, begin);
  if (end == std::string::npos) throw EKeyError("no \"PUBLIC KEY\" block (a PEM public key) in the text");
  const size_t bodyStart = begin + std::strlen(kBegin);
  const std::vector<uint8_t> info = DecodeBase64(Pem.substr(bodyStart, end - bodyStart));
  // A P-256 key cut short before its point is damaged, not foreign.
  const bool cutShort =
      info.size() < sizeof kP256InfoPrefix && std::equal(info.begin(), info.end(), std::begin(kP256InfoPrefix));
  if (!StartsWith(info, kP256InfoPrefix, sizeof kP256InfoPrefix) && !cutShort &&
      !Contains(info, kP256CurveOid, sizeof kP256CurveOid)) {
    if (Contains(info, kEcPublicKeyOid, sizeof kEcPublicKeyOid))
      throw EKeyError("the key is an ECDSA key on another curve; packages are signed with P-256 (prime256v1)");
    throw EKeyError("the key is not an ECDSA key; packages are signed with ECDSA P-256 (prime256v1)");
  }
  TP256PublicKey key;
  if (info.size() != sizeof kP256InfoPrefix + key.size() ||
      !StartsWith(info, kP256InfoPrefix, sizeof kP256InfoPrefix) || info[sizeof kP256InfoPrefix] != 0x04)
    throw EKeyError("the P-256 key is damaged or not in uncompressed form");
  std::copy(info.begin() + sizeof kP256InfoPrefix, info.end(), key.begin());
  return key;
}

bool P256SignatureFromDer(const std::string& Der, std::array<uint8_t, 64>& Raw) {
  // Two integers of at most 33 bytes keep the sequence under 128 bytes: its
  // length is one byte.
  if (Der.size() < 2 || static_cast<uint8_t>(Der[0]) != 0x30 || static_cast<uint8_t>(Der[1]) != Der.size() - 2)
    return false;
  size_t at = 2;
  return ReadInteger(Der, at, Raw.data()) && ReadInteger(Der, at, Raw.data() + 32) && at == Der.size();
}

TSha256Digest Sha256OfStream(TStream& Data) {
  TSha256 hash;
  std::vector<uint8_t> buffer(1 << 16);
  Data.Seek(0, soFromBeginning);
  for (;;) {
    const int32_t got = Data.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
    if (got <= 0) break;
    hash.Update(buffer.data(), static_cast<size_t>(got));
  }
  return hash.Final();
}
