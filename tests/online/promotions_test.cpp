// Promotions: which page, where the pop-up goes, its fade-in and close
// button, the timer's ticks and the exit question, with a real web view
// (the plugin orvalo-webview.so, found beside build/orvalo as the program
// finds it) loading pages from a local server.
#include "boxanswerer.h"
#include "core/appstate.h"
#include "online/onlinerun.h"
#include "online/promotions.h"
#include "online/webenginecheck.h"
#include "support/testwaits.h"
#include "testhttpserver.h"
#include "urlrecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvalo;
using namespace orvalo::test;

namespace {

// The folder of build/orvalo, where the program looks for its web view.
const QString kProgramFolder = QStringLiteral(ORVALO_BINARY_DIR);

struct ChoiceCase {
    const char* name;
    const char* ad;
    bool adShown;
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class PromotionChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(PromotionChoice, AdPageOnlyWhenLongerThanTenBytesAndAWebAddress)
{
    OnlineSettings settings; // the user's own server and page: plain http allowed
    settings.addressPageGiven = true;
    settings.promotionPageGiven = true;
    settings.promotionPage = "http://shop.example/p";
    const PromotionRequest r = choosePromotion(QString::fromUtf8(GetParam().ad), settings);
    if (GetParam().adShown) {
        EXPECT_EQ(r.address, QUrl(QString::fromUtf8(GetParam().ad)));
        EXPECT_EQ(r.size, QSize(324, 355));
    } else {
        EXPECT_EQ(r.address, QUrl("http://shop.example/p"));
        EXPECT_EQ(r.size, QSize(420, 460));
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, PromotionChoice,
                         ::testing::Values(ChoiceCase{"empty", "", false},
                                           ChoiceCase{"tenBytes", "http://a.b", false},
                                           ChoiceCase{"elevenBytes", "http://ab.c", true},
                                           ChoiceCase{"secure", "https://ads.example/x", true},
                                           ChoiceCase{"script", "javascript:alert(1)", false},
                                           ChoiceCase{"file", "file:///etc/passwd", false},
                                           ChoiceCase{"noScheme", "ads.example/index.htm", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With the built-in addresses, an ad page or promotion page over plain http
// is never loaded: whoever sits on the network path could swap it.
TEST(PromotionChoiceDefaults, MakersPagesOnlyOverHttps)
{
    OnlineSettings settings;
    settings.promotionPage = "https://shop.example/p";
    EXPECT_EQ(choosePromotion("https://ads.example/x", settings).address,
              QUrl("https://ads.example/x"));
    const PromotionRequest plainAd = choosePromotion("http://ads.example/x", settings);
    EXPECT_EQ(plainAd.address, QUrl("https://shop.example/p"));
    EXPECT_EQ(plainAd.size, QSize(420, 460));
    settings.promotionPage = "http://shop.example/p";
    EXPECT_FALSE(choosePromotion("http://ads.example/x", settings).address.isValid());
    settings.promotionPageGiven = true;
    EXPECT_EQ(choosePromotion("http://ads.example/x", settings).address,
              QUrl("http://shop.example/p"));
}

TEST(PromotionPlace, BottomRightOfTheFreeArea)
{
    EXPECT_EQ(promotionPosition(QRect(0, 0, 1280, 994), QSize(324, 355)), QPoint(956, 639));
    // A panel at the top: the free area starts lower, the window still sits at the bottom.
    EXPECT_EQ(promotionPosition(QRect(0, 30, 1280, 994), QSize(420, 460)), QPoint(860, 564));
    // A panel at the right.
    EXPECT_EQ(promotionPosition(QRect(0, 0, 1230, 1024), QSize(420, 460)), QPoint(810, 564));
}

class Promotion : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Test pages from our own server: the web view may run without
        // Chromium's sandbox, which a root test run cannot have.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("ORVALO_PROBE_URL", server.url("/probe").toUtf8());
        qputenv("ORVALO_PROMOTION_PAGE", server.url("/promo.htm").toUtf8());
        qputenv("ORVALO_PROMOTION_NAME", "测试好店");
        // The user's own server: its pages may be plain http.
        qputenv("ORVALO_ADDRESS_PAGE", server.url("/address.htm").toUtf8());
        server.setHandler([](const SeenRequest&) {
            return ServerAnswer{
                200, "OK", {"Content-Type: text/html"}, "<html><body>promo</body></html>"};
        });
        appState().promotionRunThreshold = 1000;
        appState().runCount = 1000;
        appState().setAdPageAddress({});
        setProgramDirectory(kProgramFolder);
    }
    void TearDown() override
    {
        setProgramDirectory({});
        for (const char* name : {"ORVALO_PROBE_URL", "ORVALO_PROMOTION_PAGE",
                                 "ORVALO_PROMOTION_NAME", "ORVALO_OFFLINE", "ORVALO_ADDRESS_PAGE"})
            qunsetenv(name);
    }
    // Lets 广告时钟 fire once and waits until its tick, connectivity test
    // included, has ended.
    void tick()
    {
        timer.start(1);
        ASSERT_TRUE(waitUntil([&] { return ticks > 0; }, 20000));
    }
    QStringList targets()
    {
        QStringList list;
        for (const SeenRequest& r : server.requests())
            list << QString::fromUtf8(r.target);
        return list;
    }

    TestHttpServer server;
    UrlRecorder browser;
    QWidget owner;
    QTimer timer; // 广告时钟
    int ticks = 0;
    bool activeAfterTick = false;
    Promotions promotions{&timer, &owner};
    QMetaObject::Connection counting =
        QObject::connect(&promotions, &Promotions::tickDone, &timer, [this] {
            ++ticks;
            activeAfterTick = timer.isActive();
        });
    // Runs the exit offer and waits until it has ended.
    void offerAtExit()
    {
        bool done = false;
        promotions.offerAtExit([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }, 30000));
    }
};

TEST_F(Promotion, RunCount999ShowsNothingAndAsksNothing)
{
    appState().runCount = 999;
    appState().setAdPageAddress(server.url("/ad.htm"));
    tick();
    EXPECT_FALSE(promotions.window());
    EXPECT_FALSE(activeAfterTick);
    BoxAnswerer answers(QMessageBox::Yes);
    offerAtExit();
    EXPECT_EQ(answers.count(), 0);
    EXPECT_EQ(server.requestCount(), 0); // not even the probe
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(Promotion, AdPageFadesInAtTheBottomRightAndStopsTheTimer)
{
    const QString ad = server.url("/ad.htm");
    appState().setAdPageAddress(ad);
    tick();
    PromoWindow* window = promotions.window();
    ASSERT_TRUE(window);
    EXPECT_FALSE(activeAfterTick); // one pop-up per run
    EXPECT_EQ(window->size(), QSize(324, 355));
    EXPECT_EQ(window->view()->size(), QSize(324, 355));
    EXPECT_EQ(window->view()->url(), QUrl(ad));
    EXPECT_EQ(
        window->pos(),
        promotionPosition(QGuiApplication::primaryScreen()->availableGeometry(), QSize(324, 355)));
    EXPECT_TRUE(window->fading());
    EXPECT_LT(window->windowOpacity(), 0.5);
    ASSERT_TRUE(waitUntil([&] { return !window->fading(); }, 10000));
    EXPECT_EQ(window->fadeLevel(), 260); // 26 steps of 10
    EXPECT_DOUBLE_EQ(window->windowOpacity(), 1.0);
    // The web view really loads the page from the server.
    EXPECT_TRUE(waitUntil([&] { return targets().contains("/ad.htm"); }, 20000))
        << targets().join(' ').toStdString();
    EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(Promotion, TenByteAdAddressShowsTheDefaultPage)
{
    appState().setAdPageAddress("http://a.b");
    tick();
    ASSERT_TRUE(promotions.window());
    EXPECT_EQ(promotions.window()->size(), QSize(420, 460));
    EXPECT_EQ(promotions.window()->view()->url(), QUrl(server.url("/promo.htm")));
}

TEST_F(Promotion, CloseButtonDuringTheFadeDestroysTheWindow)
{
    tick();
    QPointer<PromoWindow> window = promotions.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->fading());
    auto* close = window->findChild<QPushButton*>("图形按钮1");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->geometry(), QRect(9, 6, 16, 16));
    close->click();
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }, 5000));
    EXPECT_FALSE(promotions.window());
}

TEST_F(Promotion, OfflineTickWaitsForTheNextPeriod)
{
    quint16 closedPort = 0;
    {
        TestHttpServer gone;
        closedPort = gone.port();
    }
    qputenv("ORVALO_PROBE_URL",
            QByteArray("http://127.0.0.1:") + QByteArray::number(closedPort) + "/");
    tick();
    timer.stop();
    EXPECT_FALSE(promotions.window());
    EXPECT_TRUE(activeAfterTick); // postponed by one period
    BoxAnswerer answers(QMessageBox::Yes);
    offerAtExit();
    EXPECT_EQ(answers.count(), 0);
}

TEST_F(Promotion, SwitchedOffSendsNothingAndStopsForGood)
{
    qputenv("ORVALO_OFFLINE", "1");
    tick();
    EXPECT_FALSE(promotions.window());
    EXPECT_FALSE(activeAfterTick);
    BoxAnswerer answers(QMessageBox::Yes);
    offerAtExit();
    EXPECT_EQ(answers.count(), 0);
    EXPECT_EQ(server.requestCount(), 0);
}

// The probe runs while the tick's handler has long returned to the event
// loop; promotions that go meanwhile end it without a crash.
TEST_F(Promotion, TheProbeRunsFromTheEventLoopAndEndsWithThePromotions)
{
    server.setHandler([](const SeenRequest& r) {
        if (r.target == "/probe")
            return ServerAnswer{200, "OK", {}, "", 0, true}; // never answers
        return ServerAnswer::ok("promo");
    });
    QTimer ownTimer;
    auto own = std::make_unique<Promotions>(&ownTimer, &owner);
    bool done = false;
    QObject::connect(own.get(), &Promotions::tickDone, [&] { done = true; });
    ownTimer.start(1);
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() > 0; }, 30000));
    EXPECT_FALSE(done); // back in this loop while the probe waits
    EXPECT_FALSE(ownTimer.isActive());
    own.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
}

struct ExitCase {
    const char* name;
    QMessageBox::StandardButton press;
    bool opens;
};

void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExitOffer : public Promotion, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitOffer, YesOpensThePromotionPage)
{
    BoxAnswerer answers(GetParam().press);
    offerAtExit();
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.captions[0], QStringLiteral("温馨提示："));
    EXPECT_EQ(
        answers.texts[0],
        QStringLiteral(
            "尊敬的用户，您即将退出程序；\n\n是否到 [测试好店] 转转，看看有什么合适的宝贝！"));
    EXPECT_EQ(browser.opened,
              GetParam().opens ? QStringList{server.url("/promo.htm")} : QStringList());
}

INSTANTIATE_TEST_SUITE_P(Answers, ExitOffer,
                         ::testing::Values(ExitCase{"yes", QMessageBox::Yes, true},
                                           ExitCase{"no", QMessageBox::No, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the web view may come from: a plugin beside the program or in
// ../lib/<multiarch>/orvalo/ or ../lib/orvalo/ of an installed one that no
// other user could have changed.
// Anything else, the run directory included, leaves no web view, and the
// page goes to the browser.
struct PluginCase {
    const char* name;
    const char* folder; // where the plugin goes, under a scratch folder; null: nowhere
    bool realPlugin;    // a copy of orvalo-webview.so, else bytes that are none
    mode_t fileMode;
    mode_t folderMode;
    bool windowShown;
};

void PrintTo(const PluginCase& c, std::ostream* os)
{
    *os << c.name;
}

class WebViewPlugin : public ::testing::TestWithParam<PluginCase> {};

TEST_P(WebViewPlugin, OnlyATrustedPluginBesideTheProgramMakesTheWindow)
{
    const PluginCase& c = GetParam();
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QDir root(scratch.path());
    for (const char* folder :
         {"bin", "lib/orvalo", "lib/" ORVALO_LIBRARY_ARCHITECTURE "/orvalo", "run"})
        ASSERT_TRUE(root.mkpath(folder));
    if (c.folder) {
        const QString target = root.filePath(QString::fromUtf8(c.folder)) + "/orvalo-webview.so";
        if (c.realPlugin) {
            ASSERT_TRUE(QFile::copy(kProgramFolder + "/orvalo-webview.so", target));
        } else {
            QFile junk(target);
            ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
            junk.write("not a plugin\n");
        }
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.fileMode), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(target).path()).constData(), c.folderMode),
                  0);
    }
    setProgramDirectory(root.filePath("bin"));
    appState().runDirectory = root.filePath("run");

    TestHttpServer server;
    UrlRecorder browser;
    const QString ad = server.url("/ad.htm");
    {
        Promotions promotions(nullptr, nullptr);
        promotions.ShowPromotion({QUrl(ad), QSize(324, 355)});
        if (c.windowShown) {
            ASSERT_TRUE(promotions.window());
            EXPECT_EQ(promotions.window()->view()->url(), QUrl(ad));
            EXPECT_EQ(promotions.window()->view()->size(), QSize(324, 355));
            EXPECT_TRUE(browser.opened.isEmpty());
        } else {
            EXPECT_FALSE(promotions.window());
            EXPECT_EQ(browser.opened, QStringList{ad});
        }
    }
    setProgramDirectory({});
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
}

INSTANTIATE_TEST_SUITE_P(
    Places, WebViewPlugin,
    ::testing::Values(PluginCase{"besideTheProgram", "bin", true, 0644, 0755, true},
                      PluginCase{"installedLibFolder", "lib/orvalo", true, 0644, 0755, true},
                      PluginCase{"packageMultiarchFolder",
                                 "lib/" ORVALO_LIBRARY_ARCHITECTURE "/orvalo", true, 0644, 0755,
                                 true},
                      PluginCase{"missing", nullptr, true, 0644, 0755, false},
                      PluginCase{"notAPlugin", "bin", false, 0644, 0755, false},
                      PluginCase{"othersMayWriteIt", "bin", true, 0666, 0755, false},
                      PluginCase{"othersMayWriteItsFolder", "bin", true, 0644, 0777, false},
                      PluginCase{"inTheRunDirectory", "run", true, 0644, 0755, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PromotionWithoutWebView, PageGoesToTheBrowser)
{
    if (webEngineCanStart())
        GTEST_SKIP() << "a web view can start here";
    TestHttpServer server;
    UrlRecorder browser;
    Promotions promotions(nullptr, nullptr);
    promotions.ShowPromotion({QUrl(server.url("/ad.htm")), QSize(324, 355)});
    EXPECT_FALSE(promotions.window());
    EXPECT_EQ(browser.opened, QStringList{server.url("/ad.htm")});
}

} // namespace
