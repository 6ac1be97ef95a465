// A real browser on the remote view, as a phone user uses it: Debian's
// chromium, driven by chromedriver over the WebDriver protocol (plain JSON
// over HTTP), logs in with the password, sees all six lines' pictures move,
// sees an alarm the moment the program raises it, and downloads a frame
// store as MP4 into its download folder. The browser accepts the
// self-signed certificate only by its public key's hash (the key the view
// reports). Skipped when chromium or chromedriver is missing.
#include "remote/remoteview.h"

#include "store/storebuilder.h"
#include "store/testpictures.h"
#include "support/scratchhome.h"
#include "support/testwaits.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QProcess>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace orvalo {
namespace {

constexpr char kPassword[] = "porch-camera-2026";
const QString kElement = QStringLiteral("element-6066-11e4-a52e-4f735466cecf");
constexpr int kLines = 6;

// Six running lines. Each shows its own hue (so a picture in another line's
// cell shows) with a bar that moves at every picture.
class MovingFeed : public RemoteLineFeed {
public:
    static int hue(int line) { return line * 60 - 30; }

    int lineCount() const override { return kLines; }
    RemotePicture picture(int line, int) override
    {
        const int count = ++m_counts[line - 1];
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(hue(line), 230, 230));
        QPainter painter(&image);
        painter.fillRect((count * 13) % 140, 70, 20, 40, Qt::black);
        painter.drawText(20, 40, QString::number(count));
        RemotePicture picture;
        picture.image = image;
        return picture;
    }
    RemoteLineState state(int) override
    {
        RemoteLineState state;
        state.open = true;
        state.text = QStringLiteral("正在监控");
        return state;
    }
    void setAlarmHandler(std::function<void(int)> handler) override { alarm = std::move(handler); }

    std::function<void(int)> alarm;

private:
    std::array<int, kLines> m_counts{};
};

// One WebDriver session of chromedriver at `base`.
class WebDriver {
public:
    explicit WebDriver(QString base) : m_base(std::move(base)) {}

    // The answer's "value"; null on failure (the failure is recorded).
    QJsonValue call(const QByteArray& method, const QString& path, const QJsonObject& body = {})
    {
        QNetworkRequest request(QUrl(m_base + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setTransferTimeout(60000);
        QNetworkReply* reply = method == "GET" ? m_network.get(request)
                               : method == "DELETE"
                                   ? m_network.deleteResource(request)
                                   : m_network.post(request, QJsonDocument(body).toJson());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        const bool ok = reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        if (!ok)
            m_lastFailure = QJsonDocument(answer).toJson(QJsonDocument::Compact);
        return ok ? answer.value(QStringLiteral("value")) : QJsonValue();
    }
    QJsonValue session(const QString& path, const QJsonObject& body = {},
                       const QByteArray& method = "POST")
    {
        return call(method, QStringLiteral("/session/%1%2").arg(m_session, path), body);
    }
    QString element(const QString& css)
    {
        return session(QStringLiteral("/element"),
                       {{QStringLiteral("using"), QStringLiteral("css selector")},
                        {QStringLiteral("value"), css}})
            .toObject()
            .value(kElement)
            .toString();
    }
    QJsonValue script(const QString& code)
    {
        return session(QStringLiteral("/execute/sync"),
                       {{QStringLiteral("script"), code}, {QStringLiteral("args"), QJsonArray()}});
    }

    QString m_session;
    QString m_lastFailure;

private:
    QString m_base;
    QNetworkAccessManager m_network;
};

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// What ffprobe says of the streams in `path` ("video" per video stream);
// empty when it cannot read the file.
QString probedStreams(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", path});
    if (!ffprobe.waitForFinished(60000) || ffprobe.exitCode() != 0)
        return {};
    return QString::fromUtf8(ffprobe.readAllStandardOutput());
}

TEST(RemoteViewInABrowser, LogsInWatchesAllLinesSeesAlarmsAndDownloads)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    const QString driver = QStandardPaths::findExecutable(QStringLiteral("chromedriver"));
    if (chromium.isEmpty() || driver.isEmpty())
        GTEST_SKIP() << "chromium or chromedriver is not installed";

    test::ScratchHome home;
    // A small real store, as a line records it, for the download.
    const std::vector<BgrPicture> pictures =
        test::lavfiPictures(QStringLiteral("testsrc2=size=160x120:rate=5"), 160, 120, 10);
    const bool withStore =
        !pictures.empty() && !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
    const QString store = QStringLiteral("2026年12月14日10时3分9秒--(1)10.Av");
    if (withStore) {
        Error error;
        ASSERT_TRUE(test::writeStore(home.video(store), pictures, {}, &error))
            << error.text.toStdString();
    }

    MovingFeed feed;
    RemoteView view(&feed);
    view.setAddressOverride(QHostAddress::LocalHost);
    RemoteViewSettings settings;
    settings.enabled = true;
    settings.port = 0;
    settings.passwordHash = hashRemotePassword(QString::fromLatin1(kPassword));
    view.apply(settings);
    ASSERT_TRUE(
        test::waitUntil([&] { return view.state() != RemoteView::State::Starting; }, 30000));
    ASSERT_EQ(view.state(), RemoteView::State::On) << view.errorText().toStdString();

    // The certificate's public key, as the browser pins it.
    const QList<QSslCertificate> certs =
        QSslCertificate::fromPath(serverCertificatePath(home.path()));
    ASSERT_EQ(certs.size(), 1);
    ASSERT_EQ(certificateFingerprint(certs[0]), view.fingerprint());
    const QByteArray spki =
        QCryptographicHash::hash(certs[0].publicKey().toDer(), QCryptographicHash::Sha256)
            .toBase64();

    const quint16 driverPort = freePort();
    QProcess chromedriver;
    chromedriver.start(driver, {QStringLiteral("--port=%1").arg(driverPort)});
    ASSERT_TRUE(chromedriver.waitForStarted(20000));
    WebDriver web(QStringLiteral("http://127.0.0.1:%1").arg(driverPort));
    // The browser and chromedriver end however the test ends.
    const struct Ending {
        WebDriver& web;
        QProcess& driver;
        ~Ending()
        {
            if (!web.m_session.isEmpty())
                web.call("DELETE", QStringLiteral("/session/") + web.m_session);
            driver.kill();
            driver.waitForFinished(10000);
        }
    } ending{web, chromedriver};
    ASSERT_TRUE(test::waitUntil(
        [&] { return web.call("GET", "/status").toObject().value("ready").toBool(); }, 30000));

    QTemporaryDir profile;
    QTemporaryDir downloads;
    const QJsonArray arguments = {QStringLiteral("--headless=new"),
                                  QStringLiteral("--no-sandbox"),
                                  QStringLiteral("--disable-gpu"),
                                  QStringLiteral("--disable-dev-shm-usage"),
                                  QStringLiteral("--user-data-dir=") + profile.path(),
                                  QStringLiteral("--ignore-certificate-errors-spki-list=") +
                                      QString::fromLatin1(spki)};
    const QJsonObject prefs{{QStringLiteral("download.default_directory"), downloads.path()},
                            {QStringLiteral("download.prompt_for_download"), false}};
    const QJsonObject capabilities{{QStringLiteral("alwaysMatch"),
                                    QJsonObject{{QStringLiteral("goog:chromeOptions"),
                                                 QJsonObject{{QStringLiteral("binary"), chromium},
                                                             {QStringLiteral("args"), arguments},
                                                             {QStringLiteral("prefs"), prefs}}}}}};
    const QJsonObject created =
        web.call("POST", "/session", {{QStringLiteral("capabilities"), capabilities}}).toObject();
    web.m_session = created.value(QStringLiteral("sessionId")).toString();
    ASSERT_FALSE(web.m_session.isEmpty()) << web.m_lastFailure.toStdString();

    const QString start = view.url();
    web.session(QStringLiteral("/url"), {{QStringLiteral("url"), start}});
    // Without a session the browser lands on the login page.
    EXPECT_TRUE(web.session(QStringLiteral("/url"), {}, "GET").toString().endsWith("/login"));
    const QString password = web.element(QStringLiteral("#password"));
    ASSERT_FALSE(password.isEmpty()) << web.m_lastFailure.toStdString();
    web.session(QStringLiteral("/element/%1/value").arg(password),
                {{QStringLiteral("text"), QString::fromLatin1(kPassword)}});
    web.session(QStringLiteral("/element/%1/click").arg(web.element("button[type=submit]")),
                QJsonObject{});
    EXPECT_TRUE(test::waitUntil(
        [&] { return web.session(QStringLiteral("/url"), {}, "GET").toString() == start; }, 30000));

    // Every line's picture as the page shows it: the picture and the colour
    // of a corner the bar and the number never cover; null while none.
    const QString grab =
        QStringLiteral("const all = [];"
                       "for (let line = 1; line <= %1; ++line) {"
                       "  const i = document.querySelector('#line' + line + ' img');"
                       "  if (!i || !i.naturalWidth) { all.push(null); continue; }"
                       "  const c = document.createElement('canvas');"
                       "  c.width = i.naturalWidth; c.height = i.naturalHeight;"
                       "  const g = c.getContext('2d');"
                       "  g.drawImage(i, 0, 0);"
                       "  const p = g.getImageData(150, 10, 1, 1).data;"
                       "  all.push({picture: c.toDataURL(), corner: [p[0], p[1], p[2]]});"
                       "}"
                       "return all;")
            .arg(kLines);
    const auto shown = [&](int line) { return web.script(grab).toArray().at(line - 1); };
    std::array<QString, kLines> first;
    for (int line = 1; line <= kLines; ++line) {
        SCOPED_TRACE(line);
        QJsonObject picture;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                picture = shown(line).toObject();
                return !picture.isEmpty();
            },
            30000))
            << web.m_lastFailure.toStdString();
        first[line - 1] = picture.value(QStringLiteral("picture")).toString();
        const QJsonArray rgb = picture.value(QStringLiteral("corner")).toArray();
        const int hue = QColor(rgb.at(0).toInt(), rgb.at(1).toInt(), rgb.at(2).toInt()).hsvHue();
        EXPECT_LE(std::abs(hue - MovingFeed::hue(line)), 15) << "the cell shows hue " << hue;
    }
    for (int line = 1; line <= kLines; ++line) {
        EXPECT_TRUE(test::waitUntil(
            [&] {
                const QString next =
                    shown(line).toObject().value(QStringLiteral("picture")).toString();
                return !next.isEmpty() && next != first[line - 1];
            },
            30000))
            << "line " << line << " stands still";
        EXPECT_TRUE(web.script(QStringLiteral("return document.querySelector('#line%1 "
                                              "figcaption').textContent;")
                                   .arg(line))
                        .toString()
                        .contains(QStringLiteral("第%1路：正在监控").arg(line)))
            << line;
    }

    // An alarm the program raises shows on the open page as it comes: the
    // page has its (empty) list of the day's alarms first, so this one can
    // only come by the event.
    const QString alarms = QStringLiteral("return document.querySelector('#alarms').textContent;");
    ASSERT_TRUE(test::waitUntil(
        [&] { return web.script(alarms).toString() == QStringLiteral("没有报警"); }, 30000))
        << web.script(alarms).toString().toStdString();
    ASSERT_TRUE(feed.alarm);
    feed.alarm(4);
    EXPECT_TRUE(test::waitUntil(
        [&] { return web.script(alarms).toString().contains(QStringLiteral("第4路报警")); }, 30000))
        << web.script(alarms).toString().toStdString();

    // The store the page lists downloads through the browser as an MP4
    // that ffprobe reads, while all six pictures keep streaming.
    if (withStore) {
        QString link;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                link = web.element(QStringLiteral("#stores a"));
                return !link.isEmpty();
            },
            30000))
            << web.m_lastFailure.toStdString();
        EXPECT_EQ(web.session(QStringLiteral("/element/%1/text").arg(link), {}, "GET").toString(),
                  store);
        web.session(QStringLiteral("/element/%1/click").arg(link), QJsonObject{});
        QStringList files;
        EXPECT_TRUE(test::waitUntil(
            [&] {
                files = QDir(downloads.path()).entryList(QDir::Files);
                return files.size() == 1 && files[0].endsWith(QStringLiteral(".mp4"));
            },
            120000))
            << files.join(QLatin1Char(' ')).toStdString();
        if (files.size() == 1) {
            EXPECT_TRUE(probedStreams(QDir(downloads.path()).filePath(files[0]))
                            .split(QLatin1Char('\n'))
                            .contains(QStringLiteral("video")))
                << files[0].toStdString();
        }
    } else {
        ADD_FAILURE() << "ffmpeg or ffprobe is missing: no store to download";
    }
}

} // namespace
} // namespace orvalo
