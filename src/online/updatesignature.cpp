#include "online/updatesignature.h"

#include <sodium.h>

#ifndef ORVALO_UPDATE_PUBLIC_KEY
#define ORVALO_UPDATE_PUBLIC_KEY ""
#endif

namespace orvalo {

namespace {

bool sodiumReady()
{
    // sodium_init() is safe to call from several threads and more than once.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QByteArray base64Exactly(const QByteArray& text, qsizetype size)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return {};
    return decoded.decoded;
}

} // namespace

QByteArray builtInUpdateKey()
{
    return updateKeyFromText(QString::fromLatin1(ORVALO_UPDATE_PUBLIC_KEY));
}

QByteArray updateKeyFromText(const QString& text)
{
    const QByteArray t = text.trimmed().toLatin1();
    if (t.size() == 2 * crypto_sign_PUBLICKEYBYTES) {
        static const QByteArray hexDigits = "0123456789abcdefABCDEF";
        for (const char c : t) {
            if (!hexDigits.contains(c))
                return {};
        }
        return QByteArray::fromHex(t);
    }
    return base64Exactly(t, crypto_sign_PUBLICKEYBYTES);
}

QByteArray signatureFromFile(const QByteArray& file)
{
    if (file.size() == crypto_sign_BYTES)
        return file;
    return base64Exactly(file, crypto_sign_BYTES);
}

bool manifestSignatureValid(const QByteArray& manifest, const QByteArray& signatureFile,
                            const QByteArray& publicKey)
{
    const QByteArray signature = signatureFromFile(signatureFile);
    if (!sodiumReady() || publicKey.size() != crypto_sign_PUBLICKEYBYTES ||
        signature.size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(manifest.constData()),
               static_cast<unsigned long long>(manifest.size()),
               reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

} // namespace orvalo
