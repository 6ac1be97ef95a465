// The remote view's server over real TLS connections on this machine: what
// it answers without a session, how it takes file names, its limits, the
// redirect port, the lock-out, the pictures and the events, and that
// nothing listens while it is off.
#include "remote/alarmhistory.h"
#include "remote/remoteview.h"

#include "core/appstate.h"
#include "remoteclient.h"
#include "store/storebuilder.h"
#include "store/testpictures.h"
#include "support/scratchhome.h"
#include "support/testwaits.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include <sys/stat.h>

namespace orvalo {
namespace {

constexpr char kPassword[] = "front-door-2026";

// Lines as a surveillance window would show them: line 1 runs and records,
// line 2 runs, the rest are closed. The pictures change at every call.
class TestFeed : public RemoteLineFeed {
public:
    int lineCount() const override { return 6; }
    RemotePicture picture(int line, int) override
    {
        ++pictures;
        if (source)
            return source(line);
        if (line > 2)
            return {};
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((pictures * 37) % 360, 200, 200));
        QPainter(&image).drawText(10, 60, QString::number(pictures));
        RemotePicture picture;
        picture.image = image;
        return picture;
    }
    RemoteLineState state(int line) override
    {
        RemoteLineState state;
        state.open = line <= 2;
        state.recording = line == 1;
        state.text = line == 1 ? QStringLiteral("正在录像") : QStringLiteral("未打开");
        return state;
    }
    void setAlarmHandler(std::function<void(int)> handler) override { alarm = std::move(handler); }

    int pictures = 0;
    std::function<void(int)> alarm;
    // When set, the pictures the lines give instead.
    std::function<RemotePicture(int line)> source;
};

// A JPEG picture of `size` in one colour, as a camera would send it.
QByteArray jpegOf(const QSize& size, int hue)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(hue, 200, 200));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return buffer.data();
}

// `jpeg` without its Huffman tables, as many webcams send their pictures.
QByteArray withoutHuffmanTables(const QByteArray& jpeg)
{
    QByteArray out = jpeg.left(2);
    qsizetype at = 2;
    while (at + 4 <= jpeg.size()) {
        const auto marker = quint8(jpeg[at + 1]);
        const int length = (quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]);
        if (marker == 0xDA) {
            out += jpeg.mid(at);
            break;
        }
        if (marker != 0xC4)
            out += jpeg.mid(at, 2 + length);
        at += 2 + length;
    }
    return out;
}

// A decoded picture of `size` (4:2:0), grey.
std::shared_ptr<const AVFrame> decodedPicture(const QSize& size)
{
    AvFramePtr frame = makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? size.height() : size.height() / 2;
        std::memset(frame->data[plane], 128, std::size_t(frame->linesize[plane]) * rows);
    }
    return std::shared_ptr<const AVFrame>(std::move(frame));
}

// The JPEG parts of a picture stream, by line.
std::map<int, QList<QByteArray>> partsOf(const QByteArray& received)
{
    std::map<int, QList<QByteArray>> jpegs;
    qsizetype at = 0;
    while ((at = received.indexOf("X-Line: ", at)) >= 0) {
        const qsizetype lineEnd = received.indexOf("\r\n", at);
        const int line = received.mid(at + 8, lineEnd - at - 8).toInt();
        const QByteArray type = "\r\nContent-Type: image/jpeg\r\nContent-Length: ";
        if (received.mid(lineEnd, type.size()) != type)
            break;
        const qsizetype lengthAt = lineEnd + type.size();
        const qsizetype headEnd = received.indexOf("\r\n", lengthAt);
        const int length = received.mid(lengthAt, headEnd - lengthAt).toInt();
        if (headEnd + 4 + length > received.size())
            break;
        jpegs[line] << received.mid(headEnd + 4, length);
        at = headEnd + 4 + length;
    }
    return jpegs;
}

// The program's log lines, to see what the server writes there.
QMutex logMutex;
QStringList logLines;
void keepLog(QtMsgType, const QMessageLogContext&, const QString& text)
{
    const QMutexLocker lock(&logMutex);
    logLines << text;
}

class RemoteServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_hash = hashRemotePassword(QString::fromLatin1(kPassword)); }

    void SetUp() override
    {
        ASSERT_FALSE(s_hash.isEmpty());
        m_view.setAddressOverride(QHostAddress::LocalHost);
        m_view.setClock([this] { return m_now; });
        m_view.setRequestTimeout(1500);
    }

    RemoteViewSettings settings(quint16 port = 0, quint16 redirect = 0) const
    {
        RemoteViewSettings settings;
        settings.enabled = true;
        settings.port = port;
        settings.redirectPort = redirect;
        settings.passwordHash = s_hash;
        return settings;
    }

    // Starts the view; false when it did not come on.
    bool start(quint16 port = 0, quint16 redirect = 0)
    {
        m_view.apply(settings(port, redirect));
        test::waitUntil([this] { return m_view.state() != RemoteView::State::Starting; }, 30000);
        if (m_view.state() != RemoteView::State::On)
            return false;
        m_client = std::make_unique<test::RemoteClient>(QHostAddress::LocalHost, m_view.port(),
                                                        m_view.fingerprint());
        return true;
    }

    QByteArray login()
    {
        const test::Reply reply = m_client->login(kPassword);
        EXPECT_EQ(reply.status, 200) << reply.raw.toStdString();
        return test::RemoteClient::sessionOf(reply);
    }

    // Reads from `socket` until `done(received)` holds.
    static QByteArray readUntil(QAbstractSocket& socket,
                                const std::function<bool(const QByteArray&)>& done)
    {
        QByteArray received;
        test::waitUntil(
            [&] {
                received += socket.readAll();
                return done(received) || socket.state() == QAbstractSocket::UnconnectedState;
            },
            30000);
        return received;
    }

    static QString s_hash;
    test::ScratchHome m_home;
    std::int64_t m_now = 1'000'000;
    TestFeed m_feed;
    RemoteView m_view{&m_feed};
    std::unique_ptr<test::RemoteClient> m_client;
};

QString RemoteServerTest::s_hash;

TEST_F(RemoteServerTest, NothingListensWhileOff)
{
    const quint16 port = test::freePort();
    RemoteViewSettings off = settings(port);
    off.enabled = false;
    m_view.apply(off);
    EXPECT_EQ(m_view.state(), RemoteView::State::Off);
    EXPECT_FALSE(test::listening(port));

    ASSERT_TRUE(start(port));
    EXPECT_EQ(m_view.port(), port);
    EXPECT_TRUE(test::listening(port));

    m_view.apply(off);
    EXPECT_EQ(m_view.state(), RemoteView::State::Off);
    EXPECT_FALSE(test::listening(port));

    // Without a password it does not come on at all.
    RemoteViewSettings noPassword = settings(port);
    noPassword.passwordHash.clear();
    m_view.apply(noPassword);
    EXPECT_EQ(m_view.state(), RemoteView::State::Failed);
    EXPECT_FALSE(m_view.errorText().isEmpty());
    EXPECT_FALSE(test::listening(port));
}

TEST_F(RemoteServerTest, CertificateIsTheReportedOneAndKeptPrivate)
{
    ASSERT_TRUE(start());
    QString seen;
    ASSERT_TRUE(m_client->open(&seen));
    EXPECT_EQ(seen, m_view.fingerprint());
    EXPECT_EQ(seen.size(), 32 * 3 - 1);

    // A client that expects another certificate does not get through.
    test::RemoteClient stranger(QHostAddress::LocalHost, m_view.port(), QStringLiteral("00:11"));
    EXPECT_FALSE(stranger.open());

    for (const QString& path :
         {serverKeyPath(m_home.path()), serverCertificatePath(m_home.path())}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path.toStdString();
    }
    // The next start keeps the certificate the user has checked.
    const QString first = m_view.fingerprint();
    m_view.stop();
    ASSERT_TRUE(start());
    EXPECT_EQ(m_view.fingerprint(), first);
}

TEST_F(RemoteServerTest, NothingWithoutASession)
{
    ASSERT_TRUE(start());
    const QByteArray forged = randomHexToken();
    const QByteArray paths[] = {"/",
                                "/index.html",
                                "/stream?line=1",
                                "/stream?line=all",
                                "/events",
                                "/api/files",
                                "/api/session",
                                "/download?kind=photo&name=a.jpg",
                                "/static/view.js",
                                "/nothing"};
    for (const QByteArray& cookie : {QByteArray(), forged}) {
        for (const QByteArray& path : paths) {
            const test::Reply reply = m_client->get(path, cookie);
            SCOPED_TRACE(path.toStdString());
            EXPECT_TRUE(reply.closed);
            if (path == "/" || path == "/index.html") {
                EXPECT_EQ(reply.status, 303);
                EXPECT_EQ(reply.header("location"), "/login");
            } else {
                EXPECT_EQ(reply.status, 401);
            }
            EXPECT_FALSE(reply.raw.contains("--frame"));
            EXPECT_FALSE(reply.raw.contains("event:"));
        }
    }
    EXPECT_EQ(m_feed.pictures, 0);
    // The login page is open to all.
    EXPECT_EQ(m_client->get("/login").status, 200);
}

TEST_F(RemoteServerTest, FilesAreOnlyTheListedOnes)
{
    ASSERT_TRUE(start());
    QFile photo(m_home.photo("门口.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    QImage(8, 8, QImage::Format_RGB32).save(&photo, "JPG");
    photo.close();
    QFile secret(m_home.path("secret.jpg"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("not for the phone");
    secret.close();
    ASSERT_TRUE(QFile::link(m_home.path("secret.jpg"), m_home.photo("link.jpg")));
    const QByteArray session = login();

    // The listed photo downloads as it is.
    const test::Reply good = m_client->get(
        "/download?kind=photo&name=" + QStringLiteral("门口.jpg").toUtf8().toPercentEncoding(),
        session);
    ASSERT_EQ(good.status, 200);
    QFile written(m_home.photo("门口.jpg"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(good.body, written.readAll());

    const QByteArray refused[] = {
        "/download?kind=photo&name=../secret.jpg",
        "/download?kind=photo&name=..%2Fsecret.jpg",
        "/download?kind=photo&name=%2E%2E%2Fsecret.jpg",
        "/download?kind=photo&name=" + m_home.path("secret.jpg").toUtf8().toPercentEncoding(),
        "/download?kind=photo&name=link.jpg",
        "/download?kind=photo&name=.",
        "/download?kind=photo&name=",
        "/download?kind=photo&name=%E9%97%A8%E5%8F%A3.jpg%00",
        "/download?kind=photo&name=Photo/../../secret.jpg",
        "/download?kind=store&name=../Config.ini",
        "/download?kind=store&name=..%2F..%2F..%2Fetc%2Fpasswd",
        "/download?kind=recording&name=/etc/passwd",
        "/download?kind=../Photo&name=%E9%97%A8%E5%8F%A3.jpg",
        "/download?kind=photo&name=%E9%97%A8%E5%8F%A3.jpg/",
        "/stream?line=0",
        "/stream?line=7",
        "/stream?line=-1",
        "/stream?line=../1",
        "/stream?line=01",
        "/stream?line=1%00",
        "/stream?line=ALL",
        "/stream?line=all%00",
        "/static/../login",
        "/%2e%2e/%2e%2e/etc/passwd",
        "/static/..%2F..%2FConfig.ini",
    };
    for (const QByteArray& target : refused) {
        const test::Reply reply = m_client->get(target, session);
        EXPECT_EQ(reply.status, 404) << target.toStdString();
        EXPECT_FALSE(reply.body.contains("not for the phone")) << target.toStdString();
        EXPECT_FALSE(reply.body.contains("[存储路径]")) << target.toStdString();
    }

    // The list names the photo and not the link.
    const test::Reply list = m_client->get("/api/files", session);
    EXPECT_TRUE(list.body.contains(QStringLiteral("门口.jpg").toUtf8()));
    EXPECT_FALSE(list.body.contains("link.jpg"));
}

TEST_F(RemoteServerTest, OversizedAndSlowRequestsEnd)
{
    ASSERT_TRUE(start());
    const struct {
        const char* name;
        QByteArray request;
        int status;
    } cases[] = {
        {"long header", "GET / HTTP/1.1\r\nX-A: " + QByteArray(9000, 'a') + "\r\n\r\n", 431},
        {"many headers",
         [] {
             QByteArray text = "GET / HTTP/1.1\r\n";
             for (int i = 0; i < 100; ++i)
                 text += "X-" + QByteArray::number(i) + ": v\r\n";
             return text + "\r\n";
         }(),
         431},
        {"large body", "POST /login HTTP/1.1\r\nContent-Length: 100000\r\n\r\n", 413},
        {"chunked", "POST /login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"long target", "GET /" + QByteArray(3000, 'a') + " HTTP/1.1\r\n\r\n", 414},
    };
    for (const auto& c : cases) {
        const test::Reply reply = m_client->exchange(c.request);
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_TRUE(reply.closed) << c.name;
    }

    // A request that never ends is dropped, and said so in the log.
    QSignalSpy done(m_view.server(), &RemoteServer::requestDone);
    std::unique_ptr<QSslSocket> slow = m_client->open();
    ASSERT_TRUE(slow);
    slow->write("GET / HTTP/1.1\r\nHost: a\r\n");
    test::Reply reply;
    test::RemoteClient::readToEnd(*slow, reply);
    EXPECT_TRUE(reply.closed);
    EXPECT_TRUE(test::waitUntil(
        [&] {
            for (const QList<QVariant>& call : done)
                if (call.at(3).toInt() == 408)
                    return true;
            return false;
        },
        20000));
}

TEST_F(RemoteServerTest, PlainHttpGetsOnlyTheRedirect)
{
    const quint16 redirect = test::freePort();
    ASSERT_TRUE(start(0, redirect));
    EXPECT_EQ(m_view.redirectPort(), redirect);

    // The HTTPS port does not speak plain HTTP.
    {
        QTcpSocket plain;
        plain.connectToHost(QHostAddress::LocalHost, m_view.port());
        ASSERT_TRUE(test::waitUntil(
            [&] { return plain.state() == QAbstractSocket::ConnectedState; }, 20000));
        plain.write("GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        test::Reply reply;
        test::RemoteClient::readToEnd(plain, reply);
        EXPECT_FALSE(reply.raw.startsWith("HTTP/"));
        EXPECT_FALSE(reply.raw.contains("<html"));
    }

    const QByteArray location = "https://127.0.0.1:" + QByteArray::number(m_view.port()) + "/";
    const QByteArray requests[] = {
        "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(redirect) + "\r\n\r\n",
        "GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
        "GET /api/files HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
        "GET /download?kind=photo&name=a.jpg HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
        "POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
        "24\r\n\r\npassword=front-door-2026",
    };
    for (const QByteArray& request : requests) {
        QTcpSocket plain;
        plain.connectToHost(QHostAddress::LocalHost, redirect);
        ASSERT_TRUE(test::waitUntil(
            [&] { return plain.state() == QAbstractSocket::ConnectedState; }, 20000));
        plain.write(request);
        test::Reply reply;
        test::RemoteClient::readToEnd(plain, reply);
        SCOPED_TRACE(request.left(40).toStdString());
        EXPECT_EQ(reply.status, 301);
        EXPECT_EQ(reply.header("location"), location);
        EXPECT_TRUE(reply.header("set-cookie").isEmpty());
        EXPECT_EQ(reply.body.trimmed(), location);
    }
}

TEST_F(RemoteServerTest, WrongPasswordsAreRefusedAndTheSixthQuickTryWaits)
{
    {
        const QMutexLocker lock(&logMutex);
        logLines.clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(keepLog);
    ASSERT_TRUE(start());
    for (int i = 0; i < 5; ++i) {
        const test::Reply reply = m_client->login("wrong-password-" + QByteArray::number(i));
        EXPECT_EQ(reply.status, 401) << i;
        EXPECT_TRUE(reply.header("set-cookie").isEmpty()) << i;
    }
    // The sixth try waits, even with the right password.
    const test::Reply waiting = m_client->login(kPassword);
    EXPECT_EQ(waiting.status, 429);
    const int seconds = waiting.header("retry-after").toInt();
    EXPECT_GT(seconds, 0);
    EXPECT_TRUE(waiting.header("set-cookie").isEmpty());

    m_now += std::int64_t(seconds) * 1000;
    const test::Reply right = m_client->login(kPassword);
    ASSERT_EQ(right.status, 200);
    const QByteArray cookie = right.header("set-cookie");
    for (const QByteArray attribute : {"Secure", "HttpOnly", "SameSite=Strict", "Max-Age="})
        EXPECT_TRUE(cookie.contains(attribute)) << attribute.constData();
    EXPECT_EQ(test::RemoteClient::sessionOf(right).size(), 64);
    EXPECT_EQ(m_client->get("/api/session", test::RemoteClient::sessionOf(right)).status, 200);

    qInstallMessageHandler(previous);
    const QMutexLocker lock(&logMutex);
    EXPECT_FALSE(logLines.filter(QStringLiteral("/login")).isEmpty());
    for (const QString& line : logLines) {
        EXPECT_FALSE(line.contains(QString::fromLatin1(kPassword))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("wrong-password"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QString::fromLatin1(test::RemoteClient::sessionOf(right))));
    }
}

TEST_F(RemoteServerTest, FormsComeOnlyFromTheViewsOwnPages)
{
    ASSERT_TRUE(start());
    const QList<QList<QByteArray>> origins = {
        {},
        {"Origin: https://attacker.example"},
        {"Origin: http://" + m_client->host()},
        {"Origin: null"},
    };
    for (const QList<QByteArray>& origin : origins) {
        const test::Reply reply = m_client->exchange(
            m_client->request("POST", "/login", {}, QByteArray("password=") + kPassword, origin));
        EXPECT_EQ(reply.status, 403) << (origin.isEmpty() ? "none" : origin[0].constData());
        EXPECT_TRUE(reply.header("set-cookie").isEmpty());
    }

    const QByteArray session = login();
    const QByteArray token = QJsonDocument::fromJson(m_client->get("/api/session", session).body)
                                 .object()
                                 .value(QStringLiteral("token"))
                                 .toString()
                                 .toLatin1();
    ASSERT_EQ(token.size(), 64);
    const QList<QList<QByteArray>> refused = {
        {"Origin: " + m_client->origin()},
        {"Origin: " + m_client->origin(), "X-Form-Token: " + randomHexToken()},
        {"Origin: https://attacker.example", "X-Form-Token: " + token},
    };
    for (const QList<QByteArray>& headers : refused)
        EXPECT_EQ(
            m_client->exchange(m_client->request("POST", "/logout", session, {}, headers)).status,
            403);
    EXPECT_EQ(m_client->get("/api/session", session).status, 200);
    EXPECT_EQ(m_client
                  ->exchange(m_client->request(
                      "POST", "/logout", session, {},
                      {"Origin: " + m_client->origin(), "X-Form-Token: " + token}))
                  .status,
              200);
    EXPECT_EQ(m_client->get("/api/session", session).status, 401);
}

TEST_F(RemoteServerTest, PicturesFlowOnlyWhileSomebodyWatches)
{
    ASSERT_TRUE(start());
    const QByteArray session = login();
    EXPECT_EQ(m_view.watchedLines(), 0u);
    EXPECT_EQ(m_feed.pictures, 0);

    const struct {
        QByteArray target;
        quint32 watched;
        QList<int> lines; // the lines whose pictures come (the feed shows 1 and 2)
    } cases[] = {
        {"/stream?line=1", 0b1, {1}},
        // Every line in one stream, as the page asks for them.
        {"/stream?line=all", 0b111111, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        std::unique_ptr<QSslSocket> stream = m_client->open();
        ASSERT_TRUE(stream);
        stream->write(m_client->request("GET", c.target, session));
        const int wanted = 4 * int(c.lines.size());
        const QByteArray received = readUntil(*stream, [wanted](const QByteArray& bytes) {
            return bytes.count("--frame") >= wanted;
        });
        ASSERT_GE(received.count("--frame"), wanted);
        EXPECT_TRUE(received.startsWith("HTTP/1.1 200"));
        EXPECT_TRUE(received.contains("multipart/x-mixed-replace; boundary=frame"));
        EXPECT_EQ(m_view.watchedLines(), c.watched);

        // Every part is a whole JPEG picture of the line it names, and they
        // change.
        const std::map<int, QList<QByteArray>> jpegs = partsOf(received);
        QList<int> lines;
        for (const auto& [line, pictures] : jpegs)
            lines << line;
        EXPECT_EQ(lines, c.lines);
        for (const auto& [line, pictures] : jpegs) {
            for (const QByteArray& jpeg : pictures) {
                const QImage image = QImage::fromData(jpeg, "JPG");
                EXPECT_EQ(image.size(), QSize(160, 120));
            }
            ASSERT_GE(pictures.size(), 2) << line;
            EXPECT_NE(pictures[0], pictures[1]) << line;
        }

        // Gone: no more pictures are taken.
        stream->abort();
        EXPECT_TRUE(test::waitUntil([this] { return m_view.watchedLines() == 0u; }, 20000));
    }
}

TEST_F(RemoteServerTest, EventsCarryLineStatesAndAlarms)
{
    ASSERT_TRUE(start());
    const QByteArray session = login();
    std::unique_ptr<QSslSocket> events = m_client->open();
    ASSERT_TRUE(events);
    events->write(m_client->request("GET", "/events", session));
    QByteArray received =
        readUntil(*events, [](const QByteArray& bytes) { return bytes.contains("event: alarms"); });
    EXPECT_TRUE(received.contains("text/event-stream"));
    EXPECT_TRUE(received.contains(QStringLiteral("正在录像").toUtf8()));
    EXPECT_TRUE(received.contains("\"recording\":true"));

    ASSERT_TRUE(m_feed.alarm);
    m_feed.alarm(2);
    received += readUntil(*events,
                          [](const QByteArray& bytes) { return bytes.contains("event: alarm\n"); });
    EXPECT_TRUE(received.contains("event: alarm\ndata: {\"line\":2"));

    // A viewer who comes later gets it among the alarms of the last day.
    std::unique_ptr<QSslSocket> later = m_client->open();
    ASSERT_TRUE(later);
    later->write(m_client->request("GET", "/events", session));
    const QByteArray history =
        readUntil(*later, [](const QByteArray& bytes) { return bytes.contains("event: alarms"); });
    EXPECT_TRUE(history.contains("event: alarms\ndata: [{\"line\":2"));
}

// A camera's JPEG goes out byte for byte as it came when a browser can show
// it as it is; otherwise (no Huffman tables, larger than a phone takes) the
// line's decoded picture is encoded here, fitted to the view's size.
TEST_F(RemoteServerTest, CameraJpegsPassAsTheyCameWhereABrowserCanShowThem)
{
    ASSERT_TRUE(start());
    const QByteArray session = login();
    const QByteArray small = jpegOf(QSize(320, 240), 30);
    const QByteArray large = jpegOf(QSize(2560, 1440), 90);
    const struct {
        const char* name;
        QByteArray jpeg;
        QSize decoded; // the decoded picture given along
        bool passed;   // the camera's bytes go out
        QSize sent;    // the size of what goes out
    } cases[] = {
        {"whole picture", small, QSize(320, 240), true, QSize(320, 240)},
        {"no Huffman tables", withoutHuffmanTables(small), QSize(320, 240), false, QSize(320, 240)},
        {"larger than a phone takes", large, QSize(2560, 1440), false, QSize(640, 360)},
        {"not a JPEG", QByteArray("--frame\r\n\r\n", 11), QSize(640, 480), false, QSize(640, 480)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.jpeg.isEmpty());
        const auto jpeg = std::make_shared<const QByteArray>(c.jpeg);
        const std::shared_ptr<const AVFrame> frame = decodedPicture(c.decoded);
        ASSERT_TRUE(frame);
        m_feed.source = [&](int line) {
            RemotePicture picture;
            if (line == 1) {
                picture.cameraJpeg = jpeg;
                picture.frame = frame;
            }
            return picture;
        };
        std::unique_ptr<QSslSocket> stream = m_client->open();
        ASSERT_TRUE(stream);
        stream->write(m_client->request("GET", "/stream?line=1", session));
        const QByteArray received = readUntil(
            *stream, [](const QByteArray& bytes) { return partsOf(bytes)[1].size() >= 2; });
        const QList<QByteArray> parts = partsOf(received)[1];
        ASSERT_GE(parts.size(), 2);
        for (const QByteArray& part : parts) {
            EXPECT_EQ(part == c.jpeg, c.passed);
            EXPECT_EQ(QImage::fromData(part, "JPG").size(), c.sent);
        }
        stream->abort();
        EXPECT_TRUE(test::waitUntil([this] { return m_view.watchedLines() == 0u; }, 20000));
        m_feed.source = {};
    }
}

class AlarmHistoryTest : public RemoteServerTest {
protected:
    void SetUp() override
    {
        RemoteServerTest::SetUp();
        m_view.setWallClock([this] { return m_time; });
    }
    QString alarmFile() const { return appState().runDirectory + "/remote-view-alarms.txt"; }

    // The view started afresh (a new server, as after a restart of the
    // program) and the alarms a viewer gets first: line and time of each.
    QList<QPair<int, QDateTime>> alarmsAfterRestart()
    {
        m_view.stop();
        QList<QPair<int, QDateTime>> alarms;
        if (!start()) {
            ADD_FAILURE() << "the view did not start: " << m_view.errorText().toStdString();
            return alarms;
        }
        return alarmsSeen();
    }
    QList<QPair<int, QDateTime>> alarmsSeen()
    {
        QList<QPair<int, QDateTime>> alarms;
        const QByteArray session = login();
        std::unique_ptr<QSslSocket> events = m_client->open();
        if (!events)
            return alarms;
        events->write(m_client->request("GET", "/events", session));
        const QByteArray head = "event: alarms\ndata: ";
        const QByteArray received = readUntil(*events, [&](const QByteArray& bytes) {
            const qsizetype at = bytes.indexOf(head);
            return at >= 0 && bytes.indexOf("\n\n", at) >= 0;
        });
        const qsizetype at = received.indexOf(head) + head.size();
        const QByteArray data = received.mid(at, received.indexOf("\n\n", at) - at);
        for (const QJsonValue& value : QJsonDocument::fromJson(data).array()) {
            alarms.append(
                {value[QStringLiteral("line")].toInt(),
                 QDateTime::fromString(value[QStringLiteral("time")].toString(), Qt::ISODate)});
        }
        return alarms;
    }
    // Raises an alarm on `line` now and waits until a viewer has it.
    void alarm(int line)
    {
        const QByteArray session = login();
        std::unique_ptr<QSslSocket> events = m_client->open();
        ASSERT_TRUE(events);
        events->write(m_client->request("GET", "/events", session));
        readUntil(*events, [](const QByteArray& bytes) { return bytes.contains("event: alarms"); });
        m_feed.alarm(line);
        const QByteArray seen = readUntil(*events, [line](const QByteArray& bytes) {
            return bytes.contains("event: alarm\ndata: {\"line\":" + QByteArray::number(line));
        });
        ASSERT_TRUE(seen.contains("event: alarm\ndata: {\"line\":" + QByteArray::number(line)));
    }

    const QDateTime m_start =
        QDateTime::fromString(QStringLiteral("2026-12-14T08:00:00"), Qt::ISODate);
    QDateTime m_time = m_start;
};

TEST_F(AlarmHistoryTest, AlarmsOfTheLastDaySurviveARestartAndOlderOnesGo)
{
    ASSERT_TRUE(start());
    alarm(2);
    m_time = m_start.addSecs(12 * 3600);
    alarm(5);

    using Seen = QList<QPair<int, QDateTime>>;
    EXPECT_EQ(alarmsAfterRestart(), (Seen{{2, m_start}, {5, m_start.addSecs(12 * 3600)}}));

    // A day later the first is gone, and the file holds only what is kept.
    m_time = m_start.addSecs(25 * 3600);
    EXPECT_EQ(alarmsAfterRestart(), (Seen{{5, m_start.addSecs(12 * 3600)}}));
    QFile file(alarmFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().count('\n'), 1);
    file.close();

    m_time = m_start.addSecs(37 * 3600);
    EXPECT_EQ(alarmsAfterRestart(), Seen{});
}

// The file is outside input: whatever it holds, the view comes on, shows
// the alarms it can read and goes on keeping new ones.
TEST_F(AlarmHistoryTest, ADamagedFileIsSkippedAndTheRestWorks)
{
    const QByteArray hourAgo = QByteArray::number(m_start.addSecs(-3600).toMSecsSinceEpoch());
    const QByteArray dayAgo = QByteArray::number(m_start.addSecs(-25 * 3600).toMSecsSinceEpoch());
    const QByteArray dayAhead = QByteArray::number(m_start.addSecs(49 * 3600).toMSecsSinceEpoch());
    QByteArray junk(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < junk.size(); ++i) {
        const char byte = char(1 + (i * 7919) % 250);
        junk[i] = byte == '\n' ? 'x' : byte;
    }
    const struct {
        const char* name;
        QByteArray text;
        QList<int> lines; // the alarms read, by line
    } cases[] = {
        {"empty", "", {}},
        {"junk without an end of line", junk, {}},
        {"a valid line after megabytes of junk", junk + "\n" + hourAgo + " 3\n", {3}},
        {"lines of the wrong form",
         "abc def\n123\n" + hourAgo + " 2 1\n" + hourAgo + " 0\n" + hourAgo + " 7\n" + hourAgo +
             " -1\n" + dayAgo + " 1\n" + dayAhead + " 1\n99999999999999999999999 1\n " + hourAgo +
             " 4\n" + hourAgo + " 4\n",
         {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_view.stop();
        QFile file(alarmFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        file.close();

        ASSERT_TRUE(start()) << m_view.errorText().toStdString();
        QList<int> lines;
        for (const auto& [line, when] : alarmsSeen())
            lines << line;
        EXPECT_EQ(lines, c.lines);
        EXPECT_LT(QFileInfo(alarmFile()).size(), 1024) << "written afresh with what it keeps";

        alarm(6);
        lines.clear();
        for (const auto& [line, when] : alarmsAfterRestart())
            lines << line;
        EXPECT_EQ(lines, c.lines + QList<int>{6});
    }
}

// Alarms while the view is off go into the file, so that the view, once on,
// shows the whole last day; the file stays bounded meanwhile.
TEST_F(AlarmHistoryTest, AlarmsWhileTheViewIsOffAreThereWhenItComesOn)
{
    ASSERT_TRUE(start());
    alarm(2);
    m_view.stop();
    const auto fileLines = [this] {
        QFile file(alarmFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : -1;
    };
    m_time = m_start.addSecs(3600);
    m_feed.alarm(3);
    ASSERT_TRUE(test::waitUntil([&] { return fileLines() == 2; }, 10000)) << fileLines();

    using Seen = QList<QPair<int, QDateTime>>;
    EXPECT_EQ(alarmsAfterRestart(), (Seen{{2, m_start}, {3, m_start.addSecs(3600)}}));

    // Weeks of alarms with the view off: the file is cut back to the last
    // day's before it grows past twice what the view reads.
    m_view.stop();
    QByteArray old;
    const QByteArray weekAgo = QByteArray::number(m_start.addDays(-7).toMSecsSinceEpoch()) + " 1\n";
    while (old.size() < 3 * AlarmHistory::kMaxFileBytes)
        old += weekAgo;
    QFile file(alarmFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(old);
    file.close();
    m_feed.alarm(4);
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(alarmFile()).size() < 1024; }, 10000))
        << QFileInfo(alarmFile()).size();
    EXPECT_EQ(alarmsAfterRestart(), (Seen{{4, m_start.addSecs(3600)}}));
}

TEST_F(RemoteServerTest, StoreDownloadsAsMp4)
{
    const std::vector<BgrPicture> pictures =
        test::lavfiPictures(QStringLiteral("testsrc2=size=160x120:rate=5"), 160, 120, 10);
    if (pictures.empty())
        GTEST_SKIP() << "ffmpeg command line not available";
    const QString name = QStringLiteral("2026年12月14日10时3分9秒--(1)10.Av");
    Error error;
    ASSERT_TRUE(test::writeStore(m_home.video(name), pictures, {}, &error))
        << error.text.toStdString();
    ASSERT_TRUE(start());
    const QByteArray session = login();

    const test::Reply reply =
        m_client->get("/download?kind=store&name=" + name.toUtf8().toPercentEncoding(), session);
    ASSERT_EQ(reply.status, 200) << reply.raw.left(300).toStdString();
    EXPECT_EQ(reply.header("content-type"), "video/mp4");
    EXPECT_TRUE(reply.header("content-disposition").contains(".mp4"));
    EXPECT_EQ(reply.body.mid(4, 4), "ftyp");
    EXPECT_EQ(reply.header("content-length").toLongLong(), reply.body.size());
}

} // namespace
} // namespace orvalo
