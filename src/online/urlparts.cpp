#include "online/urlparts.h"

namespace orvalo {

UrlParts splitUrl(const QString& url)
{
    UrlParts parts;
    QString rest = url;
    const qsizetype plain = url.indexOf(QStringLiteral("http://"), 0, Qt::CaseInsensitive);
    const qsizetype secure = url.indexOf(QStringLiteral("https://"), 0, Qt::CaseInsensitive);
    if (plain >= 0 && (secure < 0 || plain < secure)) {
        rest = url.mid(plain + 7);
    } else if (secure >= 0) {
        rest = url.mid(secure + 8);
        parts.secure = true;
        parts.port = 443;
    }

    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString hostPart = slash < 0 ? rest : rest.left(slash);
    if (slash >= 0)
        parts.object = rest.mid(slash);

    const qsizetype colon = hostPart.indexOf(QLatin1Char(':'));
    parts.host = (colon < 0 ? hostPart : hostPart.left(colon)).toLower();
    if (colon >= 0) {
        bool ok = false;
        const int port = hostPart.mid(colon + 1).toInt(&ok);
        parts.port = ok && port > 0 && port <= 65535 ? port : 0;
    }
    return parts;
}

} // namespace orvalo
