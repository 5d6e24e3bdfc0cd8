// The publisher's detached signature of an update package: "file.zip.sig"
// beside "file.zip", ECDSA P-256 over SHA-256 of the whole package, DER.
// The package is opened once and held: the bytes checked here are the bytes
// the extraction then decodes.
#pragma once

#include <memory>
#include <string>

#include "platform/CryptoSignature.h"
#include "platform/Stream.h"

// The signature file of a package.
inline std::string SignatureFileOf(const std::string& package) { return package + ".sig"; }

// The package opened for reading, others kept from writing to it where the
// system allows; the errors of a package that cannot be opened are the
// extraction's own (EAbFileNotFound for a missing one, EFOpenError).
std::unique_ptr<TStream> OpenHeldPackage(const std::string& package);

// The box text when `package` (held, read here from its start) is not let
// through by the signature in `signatureFile`; empty when the signature is
// the publisher's. A failure of the system's cryptography raises.
std::string SignatureRefusal(const TP256PublicKey& publisherKey, TStream& package, const std::string& packageName,
                             const std::string& signatureFile);
