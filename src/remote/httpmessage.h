// The HTTP/1.1 of the remote view, as far as it goes: requests read with
// hard limits (request line, header bytes and count, body size) and the
// pieces of a request the pages use (query, form, cookies). Everything
// beyond the limits ends the request with its status code; nothing is ever
// read without a bound. One request per connection: every response closes
// it, so no request can be smuggled behind another.
//
// Plain functions and a parser object, thread-agnostic.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace orvalo {

struct HttpLimits {
    int maxTargetBytes = 2048; // the request line's path and query
    int maxHeaderBytes = 8192; // request line and headers together
    int maxHeaders = 40;
    int maxBodyBytes = 4096; // forms only: the login and logout
};

struct HttpRequest {
    QByteArray method;                            // GET, HEAD or POST
    QByteArray path;                              // percent-decoded, starts with "/"
    QByteArray query;                             // raw, without "?"
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;

    // The first header of that (lower-case) name; empty when missing.
    QByteArray header(const QByteArray& name) const;
};

class HttpRequestParser {
public:
    enum class State { Incomplete, Complete, Failed };

    explicit HttpRequestParser(HttpLimits limits = {}) : m_limits(limits) {}

    // Takes the next bytes of the connection. Once Complete or Failed, later
    // bytes are ignored.
    State feed(const QByteArray& bytes);
    State state() const { return m_state; }
    // The status that answers a Failed request (400, 413, 414, 431, 501, 505).
    int failureStatus() const { return m_failure; }
    const HttpRequest& request() const { return m_request; }

private:
    State fail(int status);
    State parseHead(const QByteArray& head);

    HttpLimits m_limits;
    State m_state = State::Incomplete;
    int m_failure = 0;
    bool m_headDone = false;
    qint64 m_bodyLength = 0;
    QByteArray m_buffer;
    HttpRequest m_request;
};

// Name-value pairs of a query string or an urlencoded form ("+" is a blank),
// percent-decoded, as UTF-8 text. At most 32 pairs are read.
QList<QPair<QString, QString>> parseUrlEncoded(const QByteArray& text);
// The value of `name` among `pairs`; empty when missing.
QString pairValue(const QList<QPair<QString, QString>>& pairs, const QString& name);
// The value of cookie `name` in a Cookie header; empty when missing.
QByteArray cookieValue(const QByteArray& cookieHeader, const QByteArray& name);

// The reason phrase of a status code.
QByteArray statusText(int status);

} // namespace orvalo
