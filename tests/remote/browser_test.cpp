// A real browser on the remote view: Debian's chromium, driven by
// chromedriver over the WebDriver protocol (plain JSON over HTTP), logs in
// with the password and sees the first line's picture move. The browser
// accepts the self-signed certificate only by its public key's hash (the
// key the view reports). Skipped when chromium or chromedriver is missing.
#include "remote/remoteview.h"

#include "support/scratchhome.h"
#include "support/testwaits.h"

#include <QCryptographicHash>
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

namespace orvalo {
namespace {

constexpr char kPassword[] = "porch-camera-2026";
const QString kElement = QStringLiteral("element-6066-11e4-a52e-4f735466cecf");

class MovingFeed : public RemoteLineFeed {
public:
    int lineCount() const override { return 6; }
    QImage picture(int line) override
    {
        if (line != 1)
            return {};
        ++m_count;
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(QColor::fromHsv((m_count * 29) % 360, 220, 220));
        QPainter(&image).drawText(20, 60, QString::number(m_count));
        return image;
    }
    RemoteLineState state(int line) override
    {
        RemoteLineState state;
        state.open = line == 1;
        state.text = line == 1 ? QStringLiteral("正在监控") : QStringLiteral("未打开");
        return state;
    }
    void setAlarmHandler(std::function<void(int)>) override {}

private:
    int m_count = 0;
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

TEST(RemoteViewInABrowser, LogsInAndSeesMovingPictures)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    const QString driver = QStandardPaths::findExecutable(QStringLiteral("chromedriver"));
    if (chromium.isEmpty() || driver.isEmpty())
        GTEST_SKIP() << "chromium or chromedriver is not installed";

    test::ScratchHome home;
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
    ASSERT_TRUE(test::waitUntil(
        [&] { return web.call("GET", "/status").toObject().value("ready").toBool(); }, 30000));

    QTemporaryDir profile;
    const QJsonArray arguments = {QStringLiteral("--headless=new"),
                                  QStringLiteral("--no-sandbox"),
                                  QStringLiteral("--disable-gpu"),
                                  QStringLiteral("--disable-dev-shm-usage"),
                                  QStringLiteral("--user-data-dir=") + profile.path(),
                                  QStringLiteral("--ignore-certificate-errors-spki-list=") +
                                      QString::fromLatin1(spki)};
    const QJsonObject capabilities{
        {QStringLiteral("alwaysMatch"),
         QJsonObject{{QStringLiteral("goog:chromeOptions"),
                      QJsonObject{{QStringLiteral("binary"), chromium},
                                  {QStringLiteral("args"), arguments}}}}}};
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

    // The first line's picture, as the page shows it, twice different.
    const QString grab = QStringLiteral("const i = document.querySelector('#line1 img');"
                                        "if (!i || !i.naturalWidth) return '';"
                                        "const c = document.createElement('canvas');"
                                        "c.width = i.naturalWidth; c.height = i.naturalHeight;"
                                        "c.getContext('2d').drawImage(i, 0, 0);"
                                        "return c.toDataURL();");
    QString first;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            first = web.script(grab).toString();
            return !first.isEmpty();
        },
        30000))
        << web.m_lastFailure.toStdString();
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const QString next = web.script(grab).toString();
            return !next.isEmpty() && next != first;
        },
        30000));
    EXPECT_TRUE(web.script(QStringLiteral("return document.querySelector('#line1 figcaption')"
                                          ".textContent;"))
                    .toString()
                    .contains(QStringLiteral("正在监控")));

    web.call("DELETE", QStringLiteral("/session/") + web.m_session);
    chromedriver.kill();
    chromedriver.waitForFinished(10000);
}

} // namespace
} // namespace orvalo
