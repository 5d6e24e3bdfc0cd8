/*
 * Builds the error texts for damaged entries and undecodable methods, turning a method number into
 * a name for the message.
 */
#include "extract/AbUnzPrcCorrupt.h"

#include "archive/AbZipTyp.h"

EAbZipCorruptData::EAbZipCorruptData(const std::string& Detail)
    : EAbZipException("Cannot extract file - corrupted compressed data (" + Detail + ")") {}

std::string MethodNameOf(unsigned Method) {
  if (Method <= zmBestMethod) return ZipMethodName(static_cast<TAbZipMethod>(Method));
  switch (Method) {
    case 12: return "bzip2";
    case 14: return "LZMA";
    case 18: return "IBM TERSE";
    case 19: return "IBM LZ77";
    case 20:
    // Both numbers share one name; the number appended by the constructor below tells them apart.
    case 93: return "Zstandard";
    case 94: return "MP3";
    case 95: return "XZ";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    case 99: return "AES";
    // An unlisted number still identifies itself: 50 ends up as "method (50)".
    default: return "method";
  }
}

EAbZipUnsupportedMethod::EAbZipUnsupportedMethod(unsigned Method)
    : EAbZipUnsupportedMethod(MethodNameOf(Method) + " (" + std::to_string(Method) + ")") {}

// Appends, so the base class's text stays in front.
EAbZipUnsupportedMethod::EAbZipUnsupportedMethod(const std::string& Name) { Message += ": " + Name; }
