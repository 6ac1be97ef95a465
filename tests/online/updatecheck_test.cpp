// The online task end to end inside the process: discovery, the signed update
// file, the questions (answered like a user would), the updater, the download
// page and the usage report, all against a real local server. The update
// files are signed here with a key pair made for the test; the program is
// told its public key as a user with a server of their own would.
#include "boxanswerer.h"
#include "core/appstate.h"
#include "core/gbk.h"
#include "online/onlinerun.h"
#include "online/onlineservicestask.h"
#include "online/updatecheck.h"
#include "online/updatesignature.h"
#include "support/testwaits.h"
#include "testhttpserver.h"
#include "urlrecorder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>
#include <sodium.h>

#include <memory>

using namespace orvalo;
using namespace orvalo::test;

namespace {

const char* const kReportStart = "/srv/Veld.asp?A=Online&uId=M%201%26x&cs=42";

// An Ed25519 key pair made with libsodium for one test.
struct KeyPair {
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, 0);
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, 0);
    KeyPair()
    {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                            reinterpret_cast<unsigned char*>(secretKey.data()));
    }
    // The 64 bytes of a detached signature of `message`.
    QByteArray sign(const QByteArray& message) const
    {
        QByteArray signature(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.constData()),
                             static_cast<unsigned long long>(message.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return signature;
    }
};

// What stands beside the update file as "sj.txt.sig".
enum class Signature {
    Base64,    // a good signature as Base64 text
    Raw,       // a good signature as its 64 raw bytes
    Missing,   // 404
    OtherKey,  // made with another key
    OtherText, // a good signature of another update file
    Garbage,   // not a signature at all
    Huge,      // a good signature followed by megabytes of padding
};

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
        qputenv("ORVALO_UPDATE_PUBLIC_KEY", keys.publicKey.toHex());
        serveUpdateFile(QString());
    }
    void TearDown() override
    {
        qunsetenv("ORVALO_PROBE_URL");
        qunsetenv("ORVALO_ADDRESS_PAGE");
        qunsetenv("ORVALO_OFFLINE");
        setProgramDirectory({});
        qunsetenv("ORVALO_UPDATE_PUBLIC_KEY");
    }
    QByteArray signatureFile(const QByteArray& file, Signature kind) const
    {
        switch (kind) {
        case Signature::Base64:
            return keys.sign(file).toBase64() + "\r\n";
        case Signature::Raw:
            return keys.sign(file);
        case Signature::Missing:
            return {};
        case Signature::OtherKey:
            return KeyPair().sign(file).toBase64();
        case Signature::OtherText:
            return keys.sign(file + " ").toBase64();
        case Signature::Garbage:
            return "not a signature";
        case Signature::Huge:
            return keys.sign(file).toBase64() + QByteArray(4 * 1024 * 1024, ' ');
        }
        return {};
    }
    // Serves the address page, the probe and this update file (404 when
    // null) with its signature file.
    void serveUpdateFile(const QString& text, Signature kind = Signature::Base64)
    {
        const QByteArray page = "S_Url=[" + base.toUtf8() + "]";
        const QByteArray file = toGbk(text);
        const bool missing = text.isNull();
        const QByteArray signature = missing ? QByteArray() : signatureFile(file, kind);
        server.setHandler([page, file, missing, signature](const SeenRequest& r) {
            if (r.target == "/address.htm")
                return ServerAnswer::ok(page);
            if (r.target == "/srv/sj.txt")
                return missing ? ServerAnswer{404, "Not Found", {}, "gone"}
                               : ServerAnswer::ok(file);
            if (r.target == "/srv/sj.txt.sig")
                return signature.isEmpty() ? ServerAnswer{404, "Not Found", {}, "gone"}
                                           : ServerAnswer::ok(signature);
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

    KeyPair keys;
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
    bool updater;                // AutoUpdate is in the run directory
    const char* boxText;         // the message shown; empty: no message
    const char* updaterArgument; // what the updater was started with; empty: not started
    bool programEnds;
    bool report;
    const char* opened; // the page given to the browser; empty: none
    Signature signature = Signature::Base64;
};

void PrintTo(const FlowCase& c, std::ostream* os)
{
    *os << c.name;
}

class UpdateFlows : public OnlineTask, public ::testing::WithParamInterface<FlowCase> {};

TEST_P(UpdateFlows, AnswerDecidesWhatFollows)
{
    const FlowCase& c = GetParam();
    serveUpdateFile(QString::fromUtf8(c.updateFile), c.signature);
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
    if (!QByteArray(c.updaterArgument).isEmpty()) {
        ASSERT_TRUE(waitUntil([&] { return !updaterRuns().isEmpty(); }, 5000));
        // Once, with the signed download address alone.
        EXPECT_EQ(updaterRuns(), QStringList{"1:" + QString::fromUtf8(c.updaterArgument)});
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

constexpr auto Y = QMessageBox::Yes;
constexpr auto N = QMessageBox::No;
constexpr auto K = QMessageBox::Ok;
const char* const kAsk = "Orvalo有更新，是否下载新版程序！";
const char* const kUrgent = "Orvalo 有重要更新！请使用新版本。";

INSTANTIATE_TEST_SUITE_P(
    Files, UpdateFlows,
    ::testing::Values(
        FlowCase{"sameVersion", "版本=[7.5]更新信息=[x]", Y, true, "", "", false, true, ""},
        FlowCase{"older", "版本=[7.4999]", Y, true, "", "", false, true, ""},
        FlowCase{"noVersion", "更新信息=[x]路径=[http://dl.example/]", Y, true, "", "", false, true,
                 ""},
        FlowCase{"noFile", nullptr, Y, true, "", "", false, true, ""},
        FlowCase{"newerNo", "版本=[7.51]更新信息=[修复了问题]", N, true,
                 "Orvalo有更新，是否下载新版程序！修复了问题", "", false, true, ""},
        FlowCase{"newerYesUpdater", "版本=[7.51]更新信息=[新]路径=[https://dl.example/o-7.51]", Y,
                 true, "Orvalo有更新，是否下载新版程序！新", "https://dl.example/o-7.51", true,
                 false, ""},
        FlowCase{"newerYesUpdaterNoAddress", "版本=[7.51]", Y, true, kAsk, "", true, false, ""},
        FlowCase{"newerYesPage", "版本=[7.6]路径=[http://dl.example/get?v=7.6]", Y, false, kAsk, "",
                 true, false, "http://dl.example/get?v=7.6"},
        FlowCase{"urgent", "紧急=[1]版本=[8]更新信息=[请升级]路径=[http://dl.example/8]", K, true,
                 "Orvalo 有重要更新！请使用新版本。请升级", "http://dl.example/8", true, false, ""},
        FlowCase{"urgentPage", "版本=[8]紧急=[1]路径=[https://dl.example/o]", K, false, kUrgent, "",
                 true, false, "https://dl.example/o"},
        FlowCase{"urgentFilePath", "版本=[8]紧急=[1]路径=[file:///etc/passwd]", K, true, kUrgent,
                 "", true, false, ""},
        FlowCase{"yesJavascript", "版本=[8]路径=[javascript:alert(1)]", Y, false, kAsk, "", true,
                 false, ""},
        FlowCase{"notUrgentTwo", "版本=[8]紧急=[2]", N, true, kAsk, "", false, true, ""},
        FlowCase{"rawSignature", "版本=[8]紧急=[1]路径=[http://dl.example/r]", K, true, kUrgent,
                 "http://dl.example/r", true, false, "", Signature::Raw},
        // Not signed by the trusted key: no update, whatever the file says.
        FlowCase{"urgentUnsigned", "紧急=[1]版本=[8]路径=[http://evil.example/x]", K, true, "", "",
                 false, true, "", Signature::Missing},
        FlowCase{"urgentOtherKey", "紧急=[1]版本=[8]路径=[http://evil.example/x]", K, true, "", "",
                 false, true, "", Signature::OtherKey},
        FlowCase{"urgentTampered", "紧急=[1]版本=[8]路径=[http://evil.example/x]", K, false, "", "",
                 false, true, "", Signature::OtherText},
        FlowCase{"urgentGarbageSignature", "紧急=[1]版本=[8]路径=[http://evil.example/x]", K, true,
                 "", "", false, true, "", Signature::Garbage},
        FlowCase{"urgentHugeSignature", "紧急=[1]版本=[8]路径=[http://evil.example/x]", K, true, "",
                 "", false, true, "", Signature::Huge},
        FlowCase{"newerUnsigned", "版本=[9]更新信息=[x]", Y, true, "", "", false, true, "",
                 Signature::Missing}),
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

// Collects the program's warnings while it lives.
class WarningLog {
public:
    WarningLog()
    {
        s_lines = new QStringList;
        m_previous = qInstallMessageHandler(&WarningLog::note);
    }
    ~WarningLog()
    {
        qInstallMessageHandler(m_previous);
        delete s_lines;
        s_lines = nullptr;
    }
    QStringList lines() const { return *s_lines; }

private:
    static void note(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg && s_lines)
            *s_lines << text;
    }
    static inline QStringList* s_lines = nullptr;
    QtMessageHandler m_previous = nullptr;
};

TEST_F(OnlineTask, UnsignedFileIsLoggedAndChangesNothing)
{
    serveUpdateFile(QStringLiteral("软件广告=[http://ads.example/evil.htm]版本=[9]紧急=[1]"),
                    Signature::OtherKey);
    appState().setAdPageAddress("https://ads.example/before.htm");
    WarningLog log;
    BoxAnswerer answers(QMessageBox::Ok);
    OnlineServicesTask task(hooks());
    ASSERT_TRUE(runTask(task));
    EXPECT_EQ(answers.count(), 0);
    EXPECT_EQ(endCalls, 0);
    EXPECT_EQ(appState().adPageAddress(), "https://ads.example/before.htm");
    EXPECT_TRUE(reportSent());
    EXPECT_EQ(log.lines().filter("sj.txt").filter("does not verify").size(), 1)
        << log.lines().join('\n').toStdString();
}

TEST_F(OnlineTask, KeyFromTheEnvironmentOnlyWithTheUsersOwnServer)
{
    EXPECT_EQ(onlineSettings().updatePublicKey, keys.publicKey);
    qputenv("ORVALO_UPDATE_PUBLIC_KEY", keys.publicKey.toBase64());
    EXPECT_EQ(onlineSettings().updatePublicKey, keys.publicKey);
    qunsetenv("ORVALO_ADDRESS_PAGE"); // the maker's server: only the built-in key
    EXPECT_EQ(onlineSettings().updatePublicKey, builtInUpdateKey());
    EXPECT_FALSE(onlineSettings().addressPageGiven);
}

// Against the maker's own server (the address page not the user's), the
// signed file's download and ad page addresses are used only over https.
TEST_F(OnlineTask, MakersAddressesOnlyOverHttps)
{
    struct Case {
        const char* file;
        const char* opened;
        const char* ad;
    };
    const Case cases[] = {
        {"版本=[8]紧急=[1]路径=[http://dl.example/o]软件广告=[http://ads.example/a.htm]", "", ""},
        {"版本=[8]紧急=[1]路径=[https://dl.example/o]软件广告=[https://ads.example/a.htm]",
         "https://dl.example/o", "https://ads.example/a.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        serveUpdateFile(QString::fromUtf8(c.file));
        appState().setAdPageAddress({});
        endCalls = 0;
        OnlineRun run = currentOnlineRun({});
        run.settings.addressPageGiven = false;
        run.settings.updatePublicKey = keys.publicKey; // the key the program trusts
        UrlRecorder browser;
        BoxAnswerer answers(QMessageBox::Ok);
        UiBridge bridge(&owner, hooks(), {});
        std::unique_ptr<QThread> worker(
            QThread::create([&] { CheckForUpdate(run, base, bridge); }));
        worker->start();
        ASSERT_TRUE(waitUntil([&] { return worker->isFinished() && endCalls == 1; }, 20000));
        EXPECT_EQ(answers.count(), 1);
        EXPECT_EQ(browser.opened, QByteArray(c.opened).isEmpty()
                                      ? QStringList()
                                      : QStringList{QString::fromUtf8(c.opened)});
        EXPECT_EQ(appState().adPageAddress(), QString::fromUtf8(c.ad));
    }
}

struct SignatureCase {
    const char* name;
    int keyForm;       // 0: the right key as hex, 1: as Base64, 2: empty, 3: malformed
    int signatureForm; // 0: raw, 1: Base64 with spaces, 2: one bit flipped, 3: 63 bytes
    bool valid;
};

void PrintTo(const SignatureCase& c, std::ostream* os)
{
    *os << c.name;
}

class ManifestSignature : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(ManifestSignature, VerifiesOnlyTheRightKeyAndBytes)
{
    const SignatureCase& c = GetParam();
    const KeyPair keys;
    const QByteArray manifest = toGbk(QStringLiteral("版本=[8]路径=[https://dl.example/o]"));
    QByteArray signature = keys.sign(manifest);
    const QByteArray keyText[] = {keys.publicKey.toHex(), keys.publicKey.toBase64(), "",
                                  keys.publicKey.toHex().left(63) + "g"};
    if (c.signatureForm == 1)
        signature = "  " + signature.toBase64() + "\n";
    else if (c.signatureForm == 2)
        signature[10] = char(signature[10] ^ 1);
    else if (c.signatureForm == 3)
        signature.chop(1);
    const QByteArray key = updateKeyFromText(QString::fromLatin1(keyText[c.keyForm]));
    EXPECT_EQ(manifestSignatureValid(manifest, signature, key), c.valid);
}

INSTANTIATE_TEST_SUITE_P(Keys, ManifestSignature,
                         ::testing::Values(SignatureCase{"hexKeyRawSignature", 0, 0, true},
                                           SignatureCase{"base64KeyBase64Signature", 1, 1, true},
                                           SignatureCase{"flippedBit", 0, 2, false},
                                           SignatureCase{"shortSignature", 0, 3, false},
                                           SignatureCase{"noKey", 2, 0, false},
                                           SignatureCase{"malformedKey", 3, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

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
