// The online task end to end inside the process: discovery, the update file,
// the questions (answered like a user would), the updater, the download page
// and the usage report, all against a real local server.
#include "boxanswerer.h"
#include "core/appstate.h"
#include "core/gbk.h"
#include "online/onlineservicestask.h"
#include "online/updatecheck.h"
#include "support/testwaits.h"
#include "testhttpserver.h"
#include "urlrecorder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace orvalo;
using namespace orvalo::test;

namespace {

const char* const kReportStart = "/srv/Veld.asp?A=Online&uId=M%201%26x&cs=42";

class OnlineTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("ORVALO_PROBE_URL", server.url("/probe").toUtf8());
        qputenv("ORVALO_ADDRESS_PAGE", server.url("/address.htm").toUtf8());
        AppState& state = appState();
        state.runDirectory = dir.filePath("run");
        setProgramDirectory(dir.path()); // where the updater is looked for
        state.version = "7.5";
        state.machineId = "M 1&x";
        state.runCount = 42;
        state.setServerBaseAddress({});
        state.setAdPageAddress({});
        base = server.url("/srv/");
        serveUpdateFile(QString());
    }
    void TearDown() override
    {
        qunsetenv("ORVALO_PROBE_URL");
        qunsetenv("ORVALO_ADDRESS_PAGE");
        qunsetenv("ORVALO_OFFLINE");
        setProgramDirectory({});
    }
    // Serves the address page, the probe and this update file (404 when null).
    void serveUpdateFile(const QString& text)
    {
        const QByteArray page = "S_Url=[" + base.toUtf8() + "]";
        const QByteArray file = toGbk(text);
        const bool missing = text.isNull();
        server.setHandler([page, file, missing](const SeenRequest& r) {
            if (r.target == "/address.htm")
                return ServerAnswer::ok(page);
            if (r.target == "/srv/sj.txt")
                return missing ? ServerAnswer{404, "Not Found", {}, "gone"}
                               : ServerAnswer::ok(file);
            return ServerAnswer::ok("ok");
        });
    }
    void installUpdater()
    {
        QFile script(dir.filePath("AutoUpdate"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$#:$1\" >> \"$(dirname \"$0\")/updater-runs.txt\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        if (!updaterUsable(dir.path()))
            GTEST_SKIP() << "an updater is started only from a folder that only root may change";
    }
    QStringList updaterRuns()
    {
        QFile runs(dir.filePath("updater-runs.txt"));
        if (!runs.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(runs.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    UiBridge::Hooks hooks()
    {
        return {&owner, [this] { return ending; }, [this] { ++endCalls; }};
    }
    // Runs the task to its end; false when it did not end in time.
    bool runTask(OnlineServicesTask& task)
    {
        bool finished = false;
        QObject::connect(&task, &OnlineServicesTask::finished, [&finished] { finished = true; });
        task.start();
        return waitUntil([&] { return finished; }, 20000);
    }
    QStringList targets()
    {
        QStringList list;
        for (const SeenRequest& r : server.requests())
            list << QString::fromUtf8(r.target);
        return list;
    }
    bool reportSent()
    {
        const QStringList t = targets();
        return !t.isEmpty() && t.last() == QString::fromUtf8(kReportStart);
    }

    TestHttpServer server;
    QTemporaryDir dir;
    QString base;
    QWidget owner;
    bool ending = false;
    int endCalls = 0;
};

struct FlowCase {
    const char* name;
    const char* updateFile;
    QMessageBox::StandardButton press;
    bool updater;        // AutoUpdate is in the run directory
    const char* boxText; // the message shown; empty: no message
    bool updaterStarted;
    bool programEnds;
    bool report;
    const char* opened; // the page given to the browser; empty: none
};

void PrintTo(const FlowCase& c, std::ostream* os)
{
    *os << c.name;
}

class UpdateFlows : public OnlineTask, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(UpdateFlows, AnswerDecidesWhatFollows)
{
    const FlowCase& c = GetParam();
    serveUpdateFile(QString::fromUtf8(c.updateFile));
    if (c.updater)
        installUpdater();
    if (IsSkipped())
        return;
    UrlRecorder browser;
    BoxAnswerer answers(c.press);
    OnlineServicesTask task(hooks());
    ASSERT_TRUE(runTask(task));

    if (QByteArray(c.boxText).isEmpty()) {
        EXPECT_EQ(answers.count(), 0);
    } else {
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.captions[0], QStringLiteral("升级提示："));
        EXPECT_EQ(answers.texts[0], QString::fromUtf8(c.boxText));
    }
    if (c.updaterStarted) {
        ASSERT_TRUE(waitUntil([&] { return !updaterRuns().isEmpty(); }, 5000));
        EXPECT_EQ(updaterRuns(), QStringList{"1:" + base}); // once, with the base address alone
    } else {
        EXPECT_TRUE(updaterRuns().isEmpty());
    }
    EXPECT_EQ(endCalls, c.programEnds ? 1 : 0);
    EXPECT_EQ(reportSent(), c.report) << targets().join(' ').toStdString();
    EXPECT_EQ(targets().filter("Veld.asp").size(), c.report ? 1 : 0);
    EXPECT_EQ(browser.opened, QByteArray(c.opened).isEmpty()
                                  ? QStringList()
                                  : QStringList{QString::fromUtf8(c.opened)});
}

INSTANTIATE_TEST_SUITE_P(
    Files, UpdateFlows,
    ::testing::Values(
        FlowCase{"sameVersion", "版本=[7.5]更新信息=[x]", QMessageBox::Yes, true, "", false, false,
                 true, ""},
        FlowCase{"older", "版本=[7.4999]", QMessageBox::Yes, true, "", false, false, true, ""},
        FlowCase{"noVersion", "更新信息=[x]路径=[http://dl.example/]", QMessageBox::Yes, true, "",
                 false, false, true, ""},
        FlowCase{"noFile", nullptr, QMessageBox::Yes, true, "", false, false, true, ""},
        FlowCase{"newerNo", "版本=[7.51]更新信息=[修复了问题]", QMessageBox::No, true,
                 "Orvalo有更新，是否下载新版程序！修复了问题", false, false, true, ""},
        FlowCase{"newerYesUpdater", "版本=[7.51]更新信息=[新]", QMessageBox::Yes, true,
                 "Orvalo有更新，是否下载新版程序！新", true, true, false, ""},
        FlowCase{"newerYesPage", "版本=[7.6]路径=[http://dl.example/get?v=7.6]", QMessageBox::Yes,
                 false, "Orvalo有更新，是否下载新版程序！", false, true, false,
                 "http://dl.example/get?v=7.6"},
        FlowCase{"urgent", "紧急=[1]版本=[8]更新信息=[请升级]", QMessageBox::Ok, true,
                 "Orvalo 有重要更新！请使用新版本。请升级", true, true, false, ""},
        FlowCase{"urgentPage", "版本=[8]紧急=[1]路径=[https://dl.example/o]", QMessageBox::Ok,
                 false, "Orvalo 有重要更新！请使用新版本。", false, true, false,
                 "https://dl.example/o"},
        FlowCase{"urgentFilePath", "版本=[8]紧急=[1]路径=[file:///etc/passwd]", QMessageBox::Ok,
                 false, "Orvalo 有重要更新！请使用新版本。", false, true, false, ""},
        FlowCase{"yesJavascript", "版本=[8]路径=[javascript:alert(1)]", QMessageBox::Yes, false,
                 "Orvalo有更新，是否下载新版程序！", false, true, false, ""},
        FlowCase{"notUrgentTwo", "版本=[8]紧急=[2]", QMessageBox::No, true,
                 "Orvalo有更新，是否下载新版程序！", false, false, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An updater that someone besides root could have put there is not run; the
// user gets the download page instead.
TEST_F(OnlineTask, UpdaterOthersMayChangeGivesWayToTheDownloadPage)
{
    serveUpdateFile(QStringLiteral("版本=[7.6]路径=[http://dl.example/get]"));
    installUpdater();
    if (IsSkipped())
        return;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777)));
    UrlRecorder browser;
    BoxAnswerer answers(QMessageBox::Yes);
    OnlineServicesTask task(hooks());
    ASSERT_TRUE(runTask(task));
    EXPECT_EQ(answers.count(), 1);
    EXPECT_EQ(endCalls, 1);
    EXPECT_EQ(browser.opened, QStringList{"http://dl.example/get"});
    EXPECT_TRUE(updaterRuns().isEmpty());
    QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7700));
}

TEST_F(OnlineTask, AdPageAddressIsStoredBeforeAnyQuestion)
{
    serveUpdateFile(QStringLiteral("软件广告=[http://ads.example/a.htm]版本=[9]"));
    BoxAnswerer answers(QMessageBox::No);
    QString adWhileAsked;
    OnlineServicesTask task(hooks());
    QTimer peek;
    QObject::connect(&peek, &QTimer::timeout, [&] {
        if (answers.openBox() && adWhileAsked.isEmpty())
            adWhileAsked = appState().adPageAddress();
    });
    peek.start(5);
    ASSERT_TRUE(runTask(task));
    EXPECT_EQ(adWhileAsked, "http://ads.example/a.htm");
    EXPECT_EQ(appState().serverBaseAddress(), base);
}

TEST_F(OnlineTask, AnswerGivenWhileTheProgramEndsCountsForNothing)
{
    serveUpdateFile(QStringLiteral("版本=[9]"));
    installUpdater();
    if (IsSkipped())
        return;
    BoxAnswerer answers(QMessageBox::Yes);
    answers.hold(true);
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (answers.openBox()) {
            ending = true; // the user chose 注销退出 meanwhile
            answers.hold(false);
        }
    });
    user.start(20);
    OnlineServicesTask task(hooks());
    ASSERT_TRUE(runTask(task));
    EXPECT_EQ(answers.count(), 1);
    EXPECT_EQ(endCalls, 0);
    EXPECT_TRUE(updaterRuns().isEmpty());
    EXPECT_FALSE(reportSent());
}

TEST_F(OnlineTask, StopEndsTheTaskWhileItsQuestionIsOpen)
{
    serveUpdateFile(QStringLiteral("版本=[9]"));
    BoxAnswerer answers(QMessageBox::No);
    answers.hold(true);
    OnlineServicesTask task(hooks());
    qint64 stopTook = -1;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!answers.openBox() || stopTook >= 0)
            return;
        QElapsedTimer clock;
        clock.start();
        task.stop(); // the program ends: the task's thread is joined
        stopTook = clock.elapsed();
        answers.hold(false);
    });
    user.start(20);
    task.start();
    ASSERT_TRUE(waitUntil([&] { return stopTook >= 0 && !answers.openBox(); }, 20000));
    EXPECT_LT(stopTook, 2000);
    EXPECT_FALSE(task.isRunning());
    EXPECT_FALSE(reportSent()); // the No came after the stop
}

TEST_F(OnlineTask, StopEndsAWaitingRequest)
{
    server.setHandler([](const SeenRequest&) { return ServerAnswer{200, "OK", {}, "", 0, true}; });
    OnlineServicesTask task(hooks());
    task.start();
    ASSERT_TRUE(server.waitForRequests(1, 10000));
    QElapsedTimer clock;
    clock.start();
    task.stop();
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(OnlineTask, SwitchedOffSendsNothing)
{
    qputenv("ORVALO_OFFLINE", "1");
    OnlineServicesTask task(hooks());
    task.start();
    EXPECT_FALSE(task.isRunning());
    task.stop();
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(UpdateFile, VersionsAreComparedAsNumbers)
{
    EXPECT_FALSE(isNewerVersion("7.5", "7.5"));
    EXPECT_TRUE(isNewerVersion("7.51", "7.5"));
    EXPECT_TRUE(isNewerVersion("7.5000002", "7.5"));
    EXPECT_FALSE(isNewerVersion("7.50000001", "7.5"));
    EXPECT_TRUE(isNewerVersion(" 8beta", "7.5"));
    EXPECT_FALSE(isNewerVersion("", "7.5"));
    EXPECT_FALSE(isNewerVersion("v9", "7.5"));
    EXPECT_EQ(leadingNumber(".5x"), 0.5);
}

TEST(UpdateFile, ReportValuesArePercentEncoded)
{
    EXPECT_EQ(usageReportUrl("http://h/", "AB12", 1000),
              "http://h/Veld.asp?A=Online&uId=AB12&cs=1000");
    EXPECT_EQ(usageReportUrl("http://h/", "a b&c=d", 3),
              "http://h/Veld.asp?A=Online&uId=a%20b%26c%3Dd&cs=3");
}

TEST(UpdateFile, OnlyTheFileBesideTheProgramIsTheUpdater)
{
    QTemporaryDir dir;
    EXPECT_EQ(updaterPath(dir.path()), dir.path() + "/AutoUpdate");
    EXPECT_FALSE(startUpdater(dir.path(), "http://h/")); // missing
    QDir(dir.path()).mkdir("AutoUpdate");
    EXPECT_FALSE(startUpdater(dir.path(), "http://h/")); // a folder is not a program
}

} // namespace
