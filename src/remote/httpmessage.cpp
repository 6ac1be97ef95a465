#include "remote/httpmessage.h"

#include <QUrl>

namespace orvalo {

namespace {

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool allDigits(const QByteArray& text)
{
    if (text.isEmpty() || text.size() > 12)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key == name)
            return value;
    }
    return {};
}

HttpRequestParser::State HttpRequestParser::fail(int status)
{
    m_state = State::Failed;
    m_failure = status;
    m_buffer.clear();
    return m_state;
}

HttpRequestParser::State HttpRequestParser::feed(const QByteArray& bytes)
{
    if (m_state != State::Incomplete)
        return m_state;
    m_buffer += bytes;
    if (!m_headDone) {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_buffer.size() > m_limits.maxHeaderBytes)
                return fail(431);
            return m_state;
        }
        if (end + 4 > m_limits.maxHeaderBytes)
            return fail(431);
        if (parseHead(m_buffer.left(end)) == State::Failed)
            return m_state;
        m_headDone = true;
        m_buffer.remove(0, end + 4);
    }
    if (m_buffer.size() >= m_bodyLength) {
        m_request.body = m_buffer.left(m_bodyLength);
        m_buffer.clear();
        m_state = State::Complete;
    }
    return m_state;
}

HttpRequestParser::State HttpRequestParser::parseHead(const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    QList<QByteArray> clean;
    for (const QByteArray& line : lines) {
        if (!line.endsWith('\r') && &line != &lines.constLast())
            return fail(400);
        clean << (line.endsWith('\r') ? line.chopped(1) : line);
    }
    if (clean.size() - 1 > m_limits.maxHeaders)
        return fail(431);

    const QList<QByteArray> parts = clean.constFirst().split(' ');
    if (parts.size() != 3)
        return fail(400);
    const QByteArray& method = parts[0];
    const QByteArray& target = parts[1];
    const QByteArray& version = parts[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return fail(version.startsWith("HTTP/") ? 505 : 400);
    if (method != "GET" && method != "HEAD" && method != "POST")
        return fail(501);
    if (target.size() > m_limits.maxTargetBytes)
        return fail(414);
    if (!target.startsWith('/'))
        return fail(400);
    for (const char c : target) {
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return fail(400);
    }
    m_request.method = method;
    const qsizetype question = target.indexOf('?');
    m_request.path = QByteArray::fromPercentEncoding(question < 0 ? target : target.left(question));
    m_request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    if (m_request.path.contains('\0'))
        return fail(400);

    bool haveLength = false;
    for (qsizetype i = 1; i < clean.size(); ++i) {
        const QByteArray& line = clean[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return fail(400);
        const QByteArray name = line.left(colon).toLower();
        for (const char c : name) {
            if (!isTokenChar(c))
                return fail(400);
        }
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "transfer-encoding")
            return fail(501);
        if (name == "content-length") {
            if (!allDigits(value))
                return fail(400);
            const qint64 length = value.toLongLong();
            if (haveLength && length != m_bodyLength)
                return fail(400);
            haveLength = true;
            m_bodyLength = length;
            if (m_bodyLength > m_limits.maxBodyBytes)
                return fail(413);
        }
        m_request.headers.append({name, value});
    }
    if (m_request.method != "POST" && m_bodyLength != 0)
        return fail(400);
    return m_state;
}

QList<QPair<QString, QString>> parseUrlEncoded(const QByteArray& text)
{
    QList<QPair<QString, QString>> pairs;
    for (const QByteArray& part : text.split('&')) {
        if (part.isEmpty())
            continue;
        if (pairs.size() >= 32)
            break;
        const qsizetype equals = part.indexOf('=');
        QByteArray name = equals < 0 ? part : part.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : part.mid(equals + 1);
        name.replace('+', ' ');
        value.replace('+', ' ');
        pairs.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return pairs;
}

QString pairValue(const QList<QPair<QString, QString>>& pairs, const QString& name)
{
    for (const auto& [key, value] : pairs) {
        if (key == name)
            return value;
    }
    return {};
}

QByteArray cookieValue(const QByteArray& cookieHeader, const QByteArray& name)
{
    for (const QByteArray& part : cookieHeader.split(';')) {
        const QByteArray cookie = part.trimmed();
        const qsizetype equals = cookie.indexOf('=');
        if (equals > 0 && cookie.left(equals) == name)
            return cookie.mid(equals + 1);
    }
    return {};
}

QByteArray statusText(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 303:
        return "See Other";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Unknown";
    }
}

} // namespace orvalo
