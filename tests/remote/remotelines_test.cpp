// The remote view over a real surveillance window: a line's pictures come
// from what its capture thread has anyway (an MJPEG camera's own pictures
// byte for byte, a decoded line's newest picture at the source's size), also
// while the window is minimised, and none are taken while nobody watches.
#include "app/remotelinefeed.h"

#include "remoteclient.h"
#include "support/testcamera/testcamerachild.h"
#include "surveillance/windowtesting.h"

#include <QBuffer>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace orvalo {
namespace {

constexpr char kPassword[] = "back-yard-2026";

// A network camera of our own on 127.0.0.1, so that the test knows every
// byte it sends: its JPEG pictures in turn, 15 a second, as a multipart
// stream to whoever connects.
class JpegCamera {
public:
    explicit JpegCamera(QList<QByteArray> pictures) : m_pictures(std::move(pictures))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                socket->write("HTTP/1.1 200 OK\r\n"
                              "Content-Type: multipart/x-mixed-replace;boundary=ffmpeg\r\n"
                              "Cache-Control: no-cache\r\nConnection: close\r\n\r\n");
                m_clients << socket;
            }
        });
        QObject::connect(&m_timer, &QTimer::timeout, [this] { sendNext(); });
        m_timer.start(66);
    }
    QString url() const
    {
        return QStringLiteral("http://127.0.0.1:%1/cam.mjpg").arg(m_server.serverPort());
    }

private:
    void sendNext()
    {
        const QByteArray& jpeg = m_pictures[m_next++ % m_pictures.size()];
        const QByteArray part = "--ffmpeg\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                                QByteArray::number(jpeg.size()) + "\r\n\r\n" + jpeg + "\r\n";
        for (const QPointer<QTcpSocket>& socket : m_clients) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState &&
                socket->bytesToWrite() < 1024 * 1024)
                socket->write(part);
        }
    }

    QList<QByteArray> m_pictures;
    QTcpServer m_server;
    QTimer m_timer;
    QList<QPointer<QTcpSocket>> m_clients;
    int m_next = 0;
};

// Pictures a camera sends: each its own, with a marker of its own (COM).
QList<QByteArray> cameraPictures()
{
    QList<QByteArray> pictures;
    for (int i = 0; i < 8; ++i) {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 45, 200, 200));
        QPainter(&image).drawText(20, 120, QStringLiteral("picture %1").arg(i));
        image.setText(QStringLiteral("Description"), QStringLiteral("camera picture %1").arg(i));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", 85);
        pictures << buffer.data();
    }
    return pictures;
}

// The program's feed, counting the pictures the view asks it for.
class CountingFeed : public SurveillanceLineFeed {
public:
    RemotePicture picture(int line, int periodMs) override
    {
        ++asked;
        return SurveillanceLineFeed::picture(line, periodMs);
    }
    int asked = 0;
};

class RemoteLinesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_hash = hashRemotePassword(QString::fromLatin1(kPassword)); }

    // A surveillance window on screen with one line on source 1.
    bool openWindow()
    {
        m_window = std::make_unique<SurveillanceWindow>();
        m_window->show();
        return test::addLine(*m_window, 1) && m_window->CameraCount() == 1 &&
               test::waitForPicture(*m_window, 1);
    }

    // Switches the view on; a session cookie, empty when that failed.
    QByteArray startView()
    {
        m_view.setAddressOverride(QHostAddress::LocalHost);
        RemoteViewSettings settings;
        settings.enabled = true;
        settings.passwordHash = s_hash;
        settings.port = 0; // any free port: suites run side by side
        m_view.apply(settings);
        test::waitUntil([this] { return m_view.state() != RemoteView::State::Starting; }, 30000);
        if (m_view.state() != RemoteView::State::On)
            return {};
        m_client = std::make_unique<test::RemoteClient>(QHostAddress::LocalHost, m_view.port(),
                                                        m_view.fingerprint());
        return test::RemoteClient::sessionOf(m_client->login(kPassword));
    }

    // The JPEG parts of line 1 of a stream, at least `count` of them.
    QList<QByteArray> watchLineOne(const QByteArray& session, int count,
                                   std::unique_ptr<QSslSocket>* keep = nullptr,
                                   std::function<bool(const QList<QByteArray>&)> enough = {})
    {
        std::unique_ptr<QSslSocket> stream = m_client->open();
        if (!stream)
            return {};
        stream->write(m_client->request("GET", "/stream?line=all", session));
        QByteArray received;
        QList<QByteArray> parts;
        test::waitUntil(
            [&] {
                received += stream->readAll();
                parts = partsOfLineOne(received);
                return parts.size() >= count && (!enough || enough(parts));
            },
            30000);
        if (keep)
            *keep = std::move(stream);
        return parts;
    }

    static QList<QByteArray> partsOfLineOne(const QByteArray& received)
    {
        QList<QByteArray> parts;
        qsizetype at = 0;
        while ((at = received.indexOf("X-Line: ", at)) >= 0) {
            const qsizetype lineEnd = received.indexOf("\r\n", at);
            const int line = received.mid(at + 8, lineEnd - at - 8).toInt();
            const QByteArray type = "\r\nContent-Type: image/jpeg\r\nContent-Length: ";
            if (lineEnd < 0 || received.mid(lineEnd, type.size()) != type)
                break;
            const qsizetype lengthAt = lineEnd + type.size();
            const qsizetype headEnd = received.indexOf("\r\n", lengthAt);
            const int length = received.mid(lengthAt, headEnd - lengthAt).toInt();
            if (headEnd < 0 || headEnd + 4 + length > received.size())
                break;
            if (line == 1)
                parts << received.mid(headEnd + 4, length);
            at = headEnd + 4 + length;
        }
        return parts;
    }

    // Pictures encoded by the running server so far.
    int picturesEncoded()
    {
        RemoteServer* server = m_view.server();
        int encoded = -1;
        if (server)
            QMetaObject::invokeMethod(
                server, [&] { encoded = server->picturesEncoded(); }, Qt::BlockingQueuedConnection);
        return encoded;
    }

    // Runs the current case again in a child of its own with the test
    // camera preloaded, described by `cameras`; true in that child, where
    // the case does its work.
    static bool inChildWithTestCamera(const QString& cameras)
    {
        if (qEnvironmentVariableIsSet(test::kTestCameraRigVariable))
            return true;
        qunsetenv("ORVALO_SOURCES"); // the child's line takes the camera
        const test::TestCameraRig rig(cameras);
        EXPECT_TRUE(rig.valid());
        test::runCaseInChild(rig);
        return false;
    }

    static QString s_hash;
    test::ScratchHome m_home;
    CountingFeed m_feed;
    RemoteView m_view{&m_feed};
    std::unique_ptr<SurveillanceWindow> m_window;
    std::unique_ptr<test::RemoteClient> m_client;
};

QString RemoteLinesTest::s_hash;

// A line on an MJPEG network camera: the viewer gets the camera's own
// pictures, byte for byte (nothing decoded and encoded again).
TEST_F(RemoteLinesTest, AnMjpegCamerasPicturesArriveAsTheCameraSentThem)
{
    const QList<QByteArray> sent = cameraPictures();
    JpegCamera camera(sent);
    qputenv("ORVALO_SOURCES", camera.url().toUtf8());
    ASSERT_TRUE(openWindow());
    const QByteArray session = startView();
    ASSERT_FALSE(session.isEmpty()) << m_view.errorText().toStdString();

    // The camera sends its eight pictures in turn and the view takes one
    // every 200 ms; on a busy machine the takes can fall on the same few
    // of the eight for a while, so the stream is read until three show.
    const auto moving = [](const QList<QByteArray>& got) {
        return QSet<QByteArray>(got.begin(), got.end()).size() >= 3;
    };
    const QList<QByteArray> parts = watchLineOne(session, 6, nullptr, moving);
    ASSERT_GE(parts.size(), 6);
    QSet<QByteArray> distinct;
    for (const QByteArray& part : parts) {
        EXPECT_TRUE(sent.contains(part))
            << "a picture the camera did not send, " << part.size() << " bytes";
        distinct << part;
    }
    EXPECT_GE(distinct.size(), 3) << "the pictures move on";
    EXPECT_EQ(picturesEncoded(), 0);
}

// A USB camera that sends MJPEG (through V4L2): its pictures go out as
// they came, at the camera's own size, none encoded by the view.
TEST_F(RemoteLinesTest, AUsbCamerasMjpegPicturesGoOutAsTheyCame)
{
    if (!inChildWithTestCamera(QStringLiteral("camera 40\n"
                                              "card MJPEG Camera\n"
                                              "bus usb-0000:00:14.0-1\n"
                                              "mode mjpeg 1280x720 30\n")))
        return;
    ASSERT_TRUE(openWindow());
    ASSERT_EQ(m_window->ui().devices[0]->SourceText(), QStringLiteral("/dev/video40"));
    const QByteArray session = startView();
    ASSERT_FALSE(session.isEmpty()) << m_view.errorText().toStdString();

    const QList<QByteArray> parts = watchLineOne(session, 4);
    ASSERT_GE(parts.size(), 4);
    // Encoded here, they would fit the view's 640 x 480.
    for (const QByteArray& part : parts)
        EXPECT_EQ(QImage::fromData(part, "JPG").size(), QSize(1280, 720));
    EXPECT_EQ(picturesEncoded(), 0);
}

// A line decoded from a test pattern, its window minimised: the pictures
// come from the line's capture at the source's own size (not the pane's,
// which is never grabbed), and while nobody watches none is taken.
TEST_F(RemoteLinesTest, PicturesComeFromTheCaptureNotThePaneAndOnlyWhileWatched)
{
    qputenv("ORVALO_SOURCES", "test:size=320x240:rate=15");
    ASSERT_TRUE(openWindow());
    CaptureDevice* pane = m_window->ui().devices[0];
    ASSERT_NE(pane->size(), QSize(320, 240));
    m_window->showMinimized();
    ASSERT_TRUE(test::waitUntil([this] { return m_window->isMinimized(); }, 10000));

    const QByteArray session = startView();
    ASSERT_FALSE(session.isEmpty()) << m_view.errorText().toStdString();
    EXPECT_EQ(m_feed.asked, 0) << "nobody watches yet";

    std::unique_ptr<QSslSocket> stream;
    const QList<QByteArray> parts = watchLineOne(session, 4, &stream);
    ASSERT_GE(parts.size(), 4);
    // The source's size: not the pane's (a picture of the pane would be).
    for (const QByteArray& part : parts)
        EXPECT_EQ(QImage::fromData(part, "JPG").size(), QSize(320, 240));
    EXPECT_NE(parts.constFirst(), parts.constLast()) << "the pictures move on";

    // The viewer leaves: nothing more is asked for.
    stream->abort();
    ASSERT_TRUE(test::waitUntil([this] { return m_view.watchedLines() == 0u; }, 20000));
    const int asked = m_feed.asked;
    EXPECT_FALSE(test::waitUntil([&] { return m_feed.asked > asked; }, 5 * RemoteView::kPictureMs));
}

// The program's surveillance window with the view off: its alarms still go
// into the view's history of the last day, once each.
TEST_F(RemoteLinesTest, AlarmsOfTheProgramsWindowAreKeptWhileTheViewIsOff)
{
    m_window = std::make_unique<SurveillanceWindow>();
    keepAlarmsOf(m_window.get());
    keepAlarmsOf(m_window.get()); // asked again: still one entry per alarm
    const QString path = programRemoteView().alarmFile();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(programRemoteView().state(), RemoteView::State::Off);
    emit m_window->alarmRaised(2);
    const auto lines = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().split('\n').size() - 1 : 0;
    };
    ASSERT_TRUE(test::waitUntil([&] { return lines() >= 1; }, 10000));
    emit m_window->alarmRaised(5);
    ASSERT_TRUE(test::waitUntil([&] { return lines() >= 2; }, 10000));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> written = file.readAll().split('\n');
    ASSERT_EQ(written.size(), 3) << "two alarms, one line each";
    EXPECT_TRUE(written[0].endsWith(" 2"));
    EXPECT_TRUE(written[1].endsWith(" 5"));
}

} // namespace
} // namespace orvalo
