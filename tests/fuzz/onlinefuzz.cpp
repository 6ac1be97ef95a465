// Fuzz target: what the program picks out of server replies. The input is a
// reply body, read as the address page and as the update file "sj.txt" are
// read (up to the first zero byte, GBK), and as the signature file
// "sj.txt.sig" beside it. Checks, besides the sanitizers, that a picked
// field is text of the page and that version comparison is never both ways.
#include "online/httptext.h"
#include "online/updatecheck.h"
#include "online/updatesignature.h"
#include "online/weblinks.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// A field picked by TextBetween lies in the page and holds no end marker.
void checkField(const QString& page, const QString& field, const QString& endMarker)
{
    require(field.size() <= page.size());
    require(field.isEmpty() || page.contains(field));
    require(!field.contains(endMarker));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString page = orvalo::pageText(body);
    const QString end = QStringLiteral("]");

    // The address page.
    const QString base = orvalo::TextBetween(page, QStringLiteral("S_Url=["), end);
    checkField(page, base, end);
    const QUrl strict = orvalo::serverAddress(base, false);
    require(!strict.isValid() ||
            strict.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0);
    orvalo::serverAddress(base, true);

    // The update file.
    const orvalo::UpdateFile file = orvalo::parseUpdateFile(page);
    for (const QString* field :
         {&file.version, &file.notes, &file.downloadPage, &file.adPage, &file.urgent})
        checkField(page, *field, end);
    orvalo::serverAddress(file.downloadPage, false);
    orvalo::serverAddress(file.adPage, false);
    require(!(orvalo::isNewerVersion(file.version, file.notes) &&
              orvalo::isNewerVersion(file.notes, file.version)));
    require(!orvalo::isNewerVersion(file.version, file.version));

    // The signature file, and the key as text (as in the settings).
    const QByteArray signature = orvalo::signatureFromFile(body);
    require(signature.isEmpty() || signature.size() == 64);
    const QByteArray key = orvalo::updateKeyFromText(page);
    require(key.isEmpty() || key.size() == 32);
    // A signature picked from the input never verifies against a key made
    // from that same input unless both are well-formed; either way no crash.
    if (size > 64) {
        const QByteArray manifest = body.mid(64);
        const QByteArray ownKey(32, '\x5a');
        orvalo::manifestSignatureValid(manifest, body.left(64), ownKey);
        if (!key.isEmpty())
            orvalo::manifestSignatureValid(manifest, body.left(64), key);
    }
    return 0;
}
