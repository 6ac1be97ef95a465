#include "online/httptext.h"

#include "core/gbk.h"
#include "online/httprequest.h"

namespace orvalo {

QString HttpGetText(const QString& url, std::stop_token stop)
{
    HttpOptions options;
    options.stop = std::move(stop);
    return pageText(HttpRequest(url, options));
}

QString pageText(QByteArray body)
{
    const qsizetype zero = body.indexOf('\0');
    if (zero >= 0)
        body.truncate(zero);
    return fromGbk(body);
}

QString TextBetween(const QString& text, const QString& startMarker, const QString& endMarker)
{
    const qsizetype start = text.indexOf(startMarker);
    if (start < 0)
        return {};
    const qsizetype from = start + startMarker.size();
    const qsizetype end = text.indexOf(endMarker, from);
    if (end < 0)
        return {};
    return text.mid(from, end - from);
}

} // namespace orvalo
