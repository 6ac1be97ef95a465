// The whole program with its online services, under a real X server and a
// window manager, against a local server that stands in for the maker's: the
// off switch, the exit promotion question, and an urgent update that ends
// the program while a recording runs.
#include "../e2e/programrun.h"
#include "core/appstate.h"
#include "core/gbk.h"
#include "core/settings.h"
#include "platform/machineid.h"
#include "testhttpserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sodium.h>

#include <unistd.h>

using namespace orvalo;
using namespace orvalo::e2e;
using namespace orvalo::test;

namespace {

const QString kMain = QStringLiteral("^Orvalo V7\\.5$");
const QString kTip = QStringLiteral("^温馨提示：$");

void clickInWindow(const QString& window, const QPoint& at)
{
    QProcess::execute("xdotool", {"mousemove", "--window", window, QString::number(at.x()),
                                  QString::number(at.y()), "click", "1"});
}

class OnlineProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveDisplay())
            GTEST_SKIP() << "needs the X server of ./orvalo.sh test";
        ASSERT_TRUE(dir.isValid());
        base = server.url("/srv/");
        // Never asked at exit: the desktop shortcut is there already.
        QDir().mkpath(dir.filePath("user/Desktop"));
        QFile shortcut(dir.filePath("user/Desktop/Orvalo.desktop"));
        ASSERT_TRUE(shortcut.open(QIODevice::WriteOnly));
        // The key pair of this test's update server; the program is told the
        // public key like a user who runs a server of their own.
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    // A settings file of this computer after `runs` starts.
    void writeSettings(int runs)
    {
        appState().settingsPath = dir.filePath("Config.ini");
        for (const SettingEntry& e : freshInstallationSettings(dir.path(), MachineTag(MachineId())))
            WriteSetting(e.section, e.key, e.value);
        WriteSetting("运行次数", "Num", QString::number(runs));
    }
    // The maker's pages; the update file, signed with the test's key, is held
    // back until `release` when asked.
    void serve(const QString& updateFile, QSemaphore* release = nullptr, bool signedFile = true)
    {
        const QByteArray page = "S_Url=[" + base.toUtf8() + "]";
        const QByteArray file = toGbk(updateFile);
        QByteArray signature(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(file.constData()),
                             static_cast<unsigned long long>(file.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        if (!signedFile)
            signature.clear();
        server.setHandler([page, file, signature, release](const SeenRequest& r) {
            if (r.target == "/address.htm")
                return ServerAnswer::ok(page);
            if (r.target == "/srv/sj.txt") {
                if (release)
                    release->tryAcquire(1, 60000);
                return ServerAnswer::ok(file);
            }
            if (r.target == "/srv/sj.txt.sig")
                return signature.isEmpty() ? ServerAnswer{404, "Not Found", {}, "gone"}
                                           : ServerAnswer::ok(signature.toBase64());
            return ServerAnswer::ok("ok");
        });
    }
    // Starts the program with this environment for the online services.
    bool start(const QByteArray& offline, const QStringList& arguments = {},
               const QByteArray& sources = {})
    {
        const QList<QPair<const char*, QByteArray>> env = {
            {"ORVALO_OFFLINE", offline},
            {"ORVALO_PROBE_URL", server.url("/probe").toUtf8()},
            {"ORVALO_ADDRESS_PAGE", server.url("/address.htm").toUtf8()},
            {"ORVALO_PROMOTION_PAGE", server.url("/promo.htm").toUtf8()},
            {"ORVALO_UPDATE_PUBLIC_KEY", publicKey.toHex()},
            {"ORVALO_SOURCES", sources}};
        for (const auto& [name, value] : env)
            qputenv(name, value);
        run = std::make_unique<ProgramRun>(dir.path(), arguments);
        if (!program.isEmpty())
            run->setProgram(program);
        for (const auto& [name, value] : env)
            qunsetenv(name);
        return run->start() && run->waitForMainWindow();
    }
    void closeMainWindow() { sendKey("alt+F4", waitForWindow(kMain)); }
    QStringList targets()
    {
        QStringList list;
        for (const SeenRequest& r : server.requests())
            list << QString::fromUtf8(r.target);
        return list;
    }
    void TearDown() override
    {
        if (run)
            run->terminate();
    }

    TestHttpServer server;
    QTemporaryDir dir;
    QString base;
    QString program; // a copy of the build to run instead of build/orvalo
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, 0);
    std::unique_ptr<ProgramRun> run;
};

struct SwitchCase {
    const char* name;
    QByteArray offlineVariable;
    QStringList arguments;
    int runsBefore;
    bool online;       // requests reach the server
    bool exitQuestion; // the promotion question at exit
};

void PrintTo(const SwitchCase& c, std::ostream* os)
{
    *os << c.name;
}

class OffSwitch : public OnlineProgram, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(OffSwitch, WholeStartAndExit)
{
    const SwitchCase& c = GetParam();
    writeSettings(c.runsBefore);
    serve(QStringLiteral("版本=[7.5]"));
    ASSERT_TRUE(start(c.offlineVariable, c.arguments));
    if (c.online) {
        ASSERT_TRUE(server.waitForRequests(5, 20000)) << targets().join(' ').toStdString();
    }
    closeMainWindow();
    if (c.exitQuestion) {
        EXPECT_TRUE(answerWindow(kTip, "n")); // No: nothing opens
    }
    EXPECT_EQ(run->waitForExit(15000), 0) << run->output().toStdString();
    EXPECT_TRUE(visibleWindows(kTip).isEmpty());
    if (!c.online) {
        EXPECT_EQ(server.requestCount(), 0) << targets().join(' ').toStdString();
        return;
    }
    const QStringList seen = targets();
    ASSERT_GE(seen.size(), 4);
    EXPECT_EQ(seen.mid(0, 4),
              (QStringList{"/probe", "/address.htm", "/srv/sj.txt", "/srv/sj.txt.sig"}));
    ASSERT_GE(seen.size(), 5);
    EXPECT_TRUE(seen[4].startsWith("/srv/Veld.asp?A=Online&uId=")) << seen[4].toStdString();
    EXPECT_TRUE(seen[4].endsWith(QStringLiteral("&cs=%1").arg(c.runsBefore + 1)));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OffSwitch,
    ::testing::Values(SwitchCase{"option", "0", {"--offline"}, 999, false, false},
                      SwitchCase{"environment", "1", {}, 999, false, false},
                      SwitchCase{"online1000thStart", "0", {}, 999, true, true},
                      SwitchCase{"online999thStart", "0", {}, 998, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

QStringList videoFiles(const QString& folder)
{
    return QDir(folder).entryList({"*.avi", "*.Avi", "*.AVI"}, QDir::Files);
}

// Decodes the whole file; the error output of FFmpeg, empty when it plays to its end.
QString decodeErrors(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
    ffmpeg.waitForFinished(60000);
    return QString::fromUtf8(ffmpeg.readAllStandardError()) +
           (ffmpeg.exitCode() == 0 ? QString() : QStringLiteral("exit %1").arg(ffmpeg.exitCode()));
}

double durationSeconds(const QString& path)
{
    QProcess probe;
    probe.start("ffprobe",
                {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    probe.waitForFinished(30000);
    return probe.readAllStandardOutput().trimmed().toDouble();
}

TEST_F(OnlineProgram, UrgentUpdateEndsTheProgramAfterFinishingTheRecording)
{
    // The updater is taken only from beside the program, in a folder that
    // only root may change: a copy of the build is installed in one.
    QTemporaryDir installed;
    ASSERT_TRUE(installed.isValid());
    program = installed.filePath("orvalo");
    ASSERT_TRUE(QFile::copy(programPath(), program));
    QFile updater(installed.filePath("AutoUpdate"));
    ASSERT_TRUE(updater.open(QIODevice::WriteOnly));
    updater.write("#!/bin/sh\necho \"$#:$1\" >> \"" + dir.filePath("updater-runs.txt").toUtf8() +
                  "\"\n");
    updater.close();
    const auto rwxr_xr_x = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    for (const QString& path : {installed.path(), program, updater.fileName()})
        ASSERT_TRUE(QFile::setPermissions(path, rwxr_xr_x));
    if (geteuid() != 0)
        GTEST_SKIP() << "an updater is started only from a folder that only root may change";

    QSemaphore release;
    serve(QStringLiteral("版本=[8]紧急=[1]更新信息=[请升级]路径=[http://dl.example/o-8.tar]"),
          &release);
    ASSERT_TRUE(start("0", {}, "test:"));

    // Launcher item 1 opens the capture window; its command panel sits 180
    // from the right edge of the 729-wide window, 32 below the top.
    clickInWindow(waitForWindow(kMain), QPoint(62, 90));
    const QString capture = waitForWindow("^拍照录像");
    ASSERT_FALSE(capture.isEmpty());
    const QPoint panel(729 - 180, 32);
    clickInWindow(capture, panel + QPoint(8 + 36, 56 + 12)); // 打开视频
    // 开始录像 takes clicks once the source is open: click until a file
    // appears. A click that came just after the start asks whether to stop;
    // that question is refused.
    const QString videos = dir.filePath("Video");
    QElapsedTimer clock;
    clock.start();
    while (videoFiles(videos).isEmpty() && clock.elapsed() < 30000) {
        clickInWindow(capture, panel + QPoint(8 + 36, 208 + 12)); // 开始录像
        QElapsedTimer attempt;
        attempt.start();
        while (videoFiles(videos).isEmpty() && attempt.elapsed() < 2000)
            QThread::msleep(100);
    }
    ASSERT_EQ(videoFiles(videos).size(), 1) << "the recording did not start";
    if (!waitForWindow(kTip, 500).isEmpty())
        answerWindow(kTip, "n");
    QThread::msleep(3000); // a few seconds of video

    release.release();
    ASSERT_TRUE(answerWindow("^升级提示：$", "Return", 20000));
    EXPECT_EQ(run->waitForExit(20000), 0) << run->output().toStdString();

    QFile runs(dir.filePath("updater-runs.txt"));
    clock.restart();
    while (!runs.exists() && clock.elapsed() < 5000)
        QThread::msleep(50);
    ASSERT_TRUE(runs.open(QIODevice::ReadOnly));
    EXPECT_EQ(runs.readAll(), "1:http://dl.example/o-8.tar\n"); // the signed download address
    EXPECT_TRUE(targets().filter("Veld.asp").isEmpty()) << "no usage report for an update";

    const QString file = videos + "/" + videoFiles(videos).first();
    EXPECT_EQ(decodeErrors(file), QString());
    EXPECT_GE(durationSeconds(file), 2.0);
}

// Whoever answers in the maker's place without the key gets nothing done: an
// unsigned urgent update shows nothing, starts nothing and ends nothing.
TEST_F(OnlineProgram, UnsignedUrgentUpdateChangesNothing)
{
    QFile updater(dir.filePath("AutoUpdate"));
    ASSERT_TRUE(updater.open(QIODevice::WriteOnly));
    updater.write("#!/bin/sh\necho \"$#:$1\" >> \"$(dirname \"$0\")/updater-runs.txt\"\n");
    updater.close();
    updater.setPermissions(updater.permissions() | QFile::ExeOwner);
    writeSettings(10);
    serve(QStringLiteral("版本=[8]紧急=[1]路径=[http://evil.example/x]"), nullptr, false);
    // The program's log on its standard error even where the system journal
    // would otherwise take it.
    qputenv("QT_FORCE_STDERR_LOGGING", "1");
    const bool started = start("0");
    qunsetenv("QT_FORCE_STDERR_LOGGING");
    ASSERT_TRUE(started);
    // The usage report is the last step of a check that found no update.
    ASSERT_TRUE(server.waitForRequests(5, 20000)) << targets().join(' ').toStdString();
    EXPECT_TRUE(targets().last().startsWith("/srv/Veld.asp")) << targets().join(' ').toStdString();
    EXPECT_TRUE(waitForWindow("^升级提示：$", 1000).isEmpty());
    closeMainWindow();
    const int exitCode = run->waitForExit(15000);
    const QString output = run->output();
    EXPECT_EQ(exitCode, 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QRegularExpression("online: .*sj\\.txt.*; ignored")))
        << output.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("updater-runs.txt")));
}

} // namespace
