#include "online/weblinks.h"

#include <QDesktopServices>

namespace orvalo {

QUrl webAddress(const QString& text)
{
    const QUrl url(text.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
        url.host().isEmpty())
        return {};
    return url;
}

QUrl serverAddress(const QString& text, bool plainAllowed)
{
    const QUrl url = webAddress(text);
    if (!url.isValid() || (!plainAllowed && url.scheme().toLower() != QStringLiteral("https")))
        return {};
    return url;
}

bool openWebPage(const QString& text)
{
    const QUrl url = webAddress(text);
    return url.isValid() && QDesktopServices::openUrl(url);
}

} // namespace orvalo
