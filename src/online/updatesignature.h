// The signature of the update manifest. The maker signs "sj.txt" with an
// Ed25519 key and publishes the detached signature beside it as
// "sj.txt.sig" (the 64 signature bytes, raw or as Base64 text); the program
// acts on a manifest only when the signature verifies against the public
// key it trusts. Everything else the network sends is only ever shown or
// opened as a web page.
#pragma once

#include <QByteArray>
#include <QString>

namespace orvalo {

// The Ed25519 public key this build was made with (the CMake cache value
// ORVALO_UPDATE_PUBLIC_KEY); empty when the build has none, and then no
// manifest verifies. Any thread.
QByteArray builtInUpdateKey();

// A public key written as 64 hex digits or as Base64 of its 32 bytes (spaces
// around it ignored); empty when the text is neither.
QByteArray updateKeyFromText(const QString& text);

// The 64 signature bytes of a signature file: exactly 64 raw bytes, or
// Base64 text of them; empty for anything else.
QByteArray signatureFromFile(const QByteArray& file);

// True when `signatureFile` is a valid Ed25519 signature of exactly
// `manifest` made with the secret key of `publicKey` (32 bytes). False for
// an empty or malformed key or signature. Any thread.
bool manifestSignatureValid(const QByteArray& manifest, const QByteArray& signatureFile,
                            const QByteArray& publicKey);

} // namespace orvalo
