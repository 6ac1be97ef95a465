// Server replies as text: fetching a page and picking fields out of it.
#pragma once

#include <QByteArray>
#include <QString>

#include <stop_token>

namespace orvalo {

// A GET of `url` (time-out 90 s) whose body, up to its first zero byte, is
// read as text in the Chinese ANSI code page (GBK). Empty on failure. Any
// thread with an event loop; see HttpRequest.
QString HttpGetText(const QString& url, std::stop_token stop = {});

// A page's bytes as HttpGetText reads them: up to the first zero byte, GBK.
QString pageText(QByteArray body);

// The text after the first occurrence of `startMarker` up to (not including)
// the first `endMarker` after it; exact, case-sensitive searches. Empty when
// the start marker is missing or no end marker follows it.
QString TextBetween(const QString& text, const QString& startMarker, const QString& endMarker);

} // namespace orvalo
