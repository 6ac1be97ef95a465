// How a request URL is taken apart: host, port and object (path and query).
#pragma once

#include <QString>

namespace orvalo {

struct UrlParts {
    bool secure = false; // "https://": TLS, default port 443
    QString host;        // lower case, without the port
    int port = 80;
    QString object = QStringLiteral("/"); // from the first "/" after the host, query included
};

// The text after the first "http://" (or "https://", in any case), or the
// whole text when there is none, is cut at its first "/": that is the host
// part, "name:port" or just the name. Everything from that "/" on is the
// object; without one the object is "/". A port that is not a number in
// 1..65535 gives port 0, which no request reaches.
UrlParts splitUrl(const QString& url);

} // namespace orvalo
