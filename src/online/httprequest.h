// The one way to the maker's server: a plain HTTP/1.1 request.
//
// HttpTransfer is the asynchronous form the windows use: it starts the
// request and returns at once; the owner reacts to finished(), and deleting
// the transfer (with its parent window, say) aborts it without a signal. The
// transfer itself happens on Qt's own network thread; the owner's thread
// only sees the events, so nothing on it ever waits.
//
// performHttpRequest is the blocking form for worker threads (the online
// task): the calling thread sits in a nested event loop until the transfer
// ends. It is never used on the UI thread.
//
// A request ends when the answer is complete, when the time-out (counted from
// the start of the request) runs out, when the caller's stop token is
// triggered, or when it is cancelled. An abandoned request is aborted at
// once; nothing it would still receive reaches anybody.
//
// Every answer has a size limit, checked while it arrives: a body announced
// or grown past the limit aborts the request, which then ends as a failure.
// Together with the deadline this bounds both the memory and the time a
// hostile or broken server can take.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <stop_token>

class QNetworkAccessManager;
class QNetworkReply;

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

// One request under way, owned by the object that waits for its answer.
// Nothing is sent when the online services are switched off, the stop token
// has already been triggered, the method is not GET or POST, or the URL has no
// usable host; finished() then still comes, from the event loop, with an
// empty reply. Lives on the thread that made it, which needs an event loop.
class HttpTransfer : public QObject {
    Q_OBJECT
public:
    HttpTransfer(const QString& url, const HttpOptions& options, QObject* parent = nullptr);
    // Aborts a request still under way; finished() does not come then.
    ~HttpTransfer() override;

    // Ends the request now as cancelled (finished() comes at once), unless it
    // has already ended.
    void cancel();
    bool isFinished() const { return m_done; }
    // The outcome; meaningful once finished.
    const HttpReply& reply() const { return m_reply; }

signals:
    // Exactly once, from the event loop of the transfer's thread.
    void finished();

private:
    enum class End { Complete, TooLarge, Cancelled };
    void start();
    void collect();
    void end(End why);
    void endWithoutSending();

    QString m_url;
    HttpOptions m_options;
    qint64 m_limit;
    QNetworkAccessManager* m_manager = nullptr; // child
    QPointer<QNetworkReply> m_network;          // child of the manager
    QTimer m_deadline;
    QByteArray m_body;
    bool m_loginGiven = false;
    bool m_done = false;
    HttpReply m_reply;
    std::optional<std::stop_callback<std::function<void()>>> m_onStop;
};

// The transfer for `url`, whose finished() runs `done` with the reply in
// `context`'s thread while `context` lives; the transfer is a child of
// `context` and deletes itself after `done`. Deleting `context` aborts it.
HttpTransfer* startHttpRequest(const QString& url, const HttpOptions& options, QObject* context,
                               std::function<void(const HttpReply&)> done);

// Performs the request and waits for it in a nested event loop. Worker
// threads only (they have or get an event loop); the loop also ends when the
// thread's event loops are told to quit.
HttpReply performHttpRequest(const QString& url, const HttpOptions& options = {});

// The body of the answer, or empty bytes on any failure (no answer, time-out,
// refused method). With `responseHeaders`, the raw headers as well (empty on
// failure). Blocking like performHttpRequest: worker threads only.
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
