// The one way to the maker's server: a plain HTTP/1.1 request that the
// calling thread waits for while it goes on handling its own events.
//
// The request runs on Qt Network (the transfer itself happens on Qt's own
// network thread); the caller sits in a nested event loop, so the timers,
// repaints and input of its windows go on, and a second request may start
// from inside the first one's wait. The wait ends when the answer is
// complete, when the time-out (counted from the start of the request) runs
// out, when the caller's stop token is triggered, or when the caller's event
// loop is told to quit (the program ending). An abandoned request is aborted
// at once; nothing it would still receive reaches anybody.
//
// Every answer has a size limit, checked while it arrives: a body announced
// or grown past the limit aborts the request, which then ends as a failure.
// Together with the deadline this bounds both the memory and the time a
// hostile or broken server can take.
#pragma once

#include <QByteArray>
#include <QString>

#include <stop_token>

namespace orvalo {

// The size limit of the text pages the program fetches (address page, update
// file, usage report, feedback and probe answers): 64 KiB.
inline constexpr qint64 kTextPageLimit = 64 * 1024;

struct HttpOptions {
    QString method;   // "" or "GET", or "POST", in any case; any other method is refused
    QString proxy;    // "host:port" of an HTTP proxy; blank goes direct
    QString userName; // for a server that asks for a login; blank: none
    QString password;
    QString headers;         // extra request lines "Name: value\r\n"
    QByteArray body;         // sent with POST only
    int timeoutSeconds = 90; // 0 or less means 90; counted from the start, whatever arrives
    // The longest body accepted, in bytes; a longer one aborts the request.
    qint64 maxBodyBytes = kTextPageLimit;
    std::stop_token stop; // abandons the request when a stop is requested
};

struct HttpReply {
    bool answered = false; // a complete answer came, whatever its HTTP status
    QByteArray rawHeaders; // status line and header lines, each ending in "\r\n", then "\r\n"
    QByteArray body;
    // Why no answer came, for the user (errortext.h: "连接被拒绝（Connection
    // refused）", "连接超时"); empty when one came or nothing was sent.
    QString error;
    bool tooLarge = false; // the body went past HttpOptions::maxBodyBytes
};

// The User-Agent every request carries.
inline constexpr char kHttpAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// Performs the request. Runs on any thread that has (or may get) a Qt event
// loop; blocks that thread's caller but keeps its events flowing. Nothing is
// sent when the online services are switched off, the method is not GET or
// POST, or the URL has no usable host.
HttpReply performHttpRequest(const QString& url, const HttpOptions& options = {});

// The body of the answer, or empty bytes on any failure (no answer, time-out,
// refused method). With `responseHeaders`, the raw headers as well (empty on
// failure).
QByteArray HttpRequest(const QString& url, const HttpOptions& options = {},
                       QByteArray* responseHeaders = nullptr);

// The caller's header lines completed as every request sends them; each test
// is a case-insensitive search of the caller's text:
//   no "Accept: "           -> the browser's long Accept line
//   no "Referer: "          -> "Referer: " + url
//   no "Accept-Language: "  -> "Accept-Language: zh-cn"
// and, for a POST with a non-empty body, "Content-Type:
// application/x-www-form-urlencoded" (when the text has no "Content-Type: ")
// and "Content-Length: " + the body's length in bytes.
QString completeRequestHeaders(const QString& headers, const QString& url, bool postWithBody,
                               qsizetype bodyLength);

} // namespace orvalo
