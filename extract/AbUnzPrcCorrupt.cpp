#include "extract/AbUnzPrcCorrupt.h"

EAbZipCorruptData::EAbZipCorruptData(const std::string& Detail)
    : EAbZipException("Cannot extract file - corrupted compressed data (" + Detail + ")") {}
