// What a start of the whole program loads, and the line it writes for the
// start benchmark (ORVALO_REPORT_SHOWN) once its main window is on screen.
#include "programrun.h"
#include "support/testwaits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvalo::e2e;
using orvalo::test::waitUntil;

namespace {

const char kShownLine[] = "orvalo: main window shown";

// The shared objects the process has mapped.
QStringList mappedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QStringList files;
    if (!maps.open(QIODevice::ReadOnly))
        return files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash >= 0 && line.contains(".so"))
            files << QString::fromUtf8(line.mid(slash));
    }
    files.removeDuplicates();
    return files;
}

struct ShownCase {
    const char* name;
    bool reportAsked; // ORVALO_REPORT_SHOWN set
};

void PrintTo(const ShownCase& c, std::ostream* os)
{
    *os << c.name;
}

class FirstShow : public ProgramRunTest<::testing::TestWithParam<ShownCase>> {};

// The web view of the promotion window (Qt WebEngine, and with it Qt Quick
// and QML) is a plugin loaded when a promotion opens, never at start. The
// built-in pictures are decoded by their format, without loading every
// image plugin installed to guess it.
// FFmpeg's libraries, and with them the sound server's, SQLite, libmdb,
// libsodium and libcrypto, are opened after the first paint (half a second later, so they are not
// there yet when the line comes). Qt Multimedia, with the sound server's codec libraries, lives in
// the sound-file plugin, loaded when a sound file first plays.
TEST_P(FirstShow, MainWindowWithoutTheWebViewLibraries)
{
    ProgramRun run(m_dir.path());
    if (GetParam().reportAsked)
        run.setEnvironment("ORVALO_REPORT_SHOWN", "1");
    ASSERT_TRUE(run.start());
    QString output;
    if (GetParam().reportAsked) {
        // The line comes once the window is on screen.
        ASSERT_TRUE(waitUntil(
            [&] {
                output += run.output();
                return output.contains(kShownLine);
            },
            15000))
            << output.toStdString();
        EXPECT_FALSE(visibleWindows(QStringLiteral("^Orvalo V7\\.5$")).isEmpty());
    } else {
        ASSERT_TRUE(run.waitForMainWindow());
    }
    const QStringList libraries = mappedLibraries(run.pid());
    ASSERT_FALSE(libraries.isEmpty());
    const QStringList heavy = libraries.filter(QRegularExpression(QStringLiteral(
        "libQt6(WebEngine|Quick|Qml)|imageformats/libq(tiff|webp|mng|gif|tga|icns|wbmp)")));
    EXPECT_TRUE(heavy.isEmpty()) << heavy.join('\n').toStdString();
    if (GetParam().reportAsked) {
        const QStringList deferred = libraries.filter(QRegularExpression(QStringLiteral(
            "/lib(av[a-z]+|sw[a-z]+|pulse|sndfile|sqlite3|mdb|sodium|crypto)[^/]*\\.so|"
            "libQt6Multimedia|orvalo-soundfile")));
        EXPECT_TRUE(deferred.isEmpty()) << deferred.join('\n').toStdString();
    }
    // Then they are opened without being asked for; Qt Multimedia is not.
    EXPECT_TRUE(waitUntil(
        [&] {
            const QStringList now = mappedLibraries(run.pid());
            return !now.filter(QStringLiteral("libavcodec.so")).isEmpty() &&
                   !now.filter(QStringLiteral("/libpulse.so")).isEmpty();
        },
        15000));
    EXPECT_TRUE(mappedLibraries(run.pid()).filter(QStringLiteral("libQt6Multimedia")).isEmpty());
    EXPECT_EQ(run.terminate(), 0);
    output += run.output();
    EXPECT_EQ(output.count(kShownLine), GetParam().reportAsked ? 1 : 0) << output.toStdString();
}

// The program is linked without FFmpeg, the sound server's library (and the
// rest of that set: SQLite, libmdb, libsodium, libcrypto) and Qt Multimedia:
// the first are opened by name, the last by the sound-file plugin. None of them is among the
// libraries the program needs at exec.
TEST(ProgramLinks, WithoutFFmpeg)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), programPath()});
    ASSERT_TRUE(readelf.waitForFinished(10000));
    const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
    ASSERT_TRUE(dynamic.contains(QStringLiteral("libQt6Core.so"))) << dynamic.toStdString();
    EXPECT_FALSE(dynamic.contains(QRegularExpression(
        QStringLiteral("lib(av[a-z]+|sw[a-z]+|pulse|sqlite3|mdb|sodium|crypto)\\.so"))))
        << dynamic.toStdString();
    EXPECT_FALSE(dynamic.contains(QStringLiteral("libQt6Multimedia"))) << dynamic.toStdString();
}

// When FFmpeg's libraries cannot be opened, the program says so once its
// window is up, keeps running, and says it again instead of opening a
// window that needs them.
TEST(MissingFFmpeg, ShownInABoxAndTheWindowsStayShut)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs the X server of ./orvalo.sh test";
    QTemporaryDir dir;
    QTemporaryDir libraries;
    ASSERT_TRUE(libraries.isValid());
    // A file by the name of the first library, which the dynamic loader
    // finds first and cannot load.
    const QString first = QString::fromLatin1(ORVALO_FFMPEG_LIBRARIES).section(u':', 0, 0);
    ASSERT_FALSE(first.isEmpty());
    {
        QFile broken(libraries.filePath(first));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a library");
    }
    ProgramRun run(dir.path());
    run.setEnvironment("LD_LIBRARY_PATH", libraries.path());
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.waitForMainWindow()) << run.output().toStdString();
    const QString tip = QStringLiteral("^温馨提示：$");
    EXPECT_TRUE(answerWindow(tip, QStringLiteral("Return"), 15000));
    const QString main = waitForWindow(QStringLiteral("^Orvalo V7\\.5$"));
    ASSERT_FALSE(main.isEmpty());
    QProcess::execute("xdotool", {"mousemove", "--window", main, "62", "90", "click", "1"});
    EXPECT_TRUE(answerWindow(tip, QStringLiteral("Return"), 15000));
    EXPECT_TRUE(visibleWindows(QStringLiteral("^拍照录像")).isEmpty());
    // The settings window needs none of FFmpeg and opens as before.
    QProcess::execute("xdotool", {"mousemove", "--window", main, "317", "90", "click", "1"});
    EXPECT_FALSE(waitForWindow(QStringLiteral("^系统配置$")).isEmpty());
    EXPECT_EQ(run.waitForExit(300), -1); // still running
    EXPECT_EQ(run.terminate(), 0);
}

// The sizes of the icon a window gives the X server (xprop's "Icon (W x H)").
QList<QSize> windowIconSizes(const QString& window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_ICON")});
    xprop.waitForFinished(10000);
    QList<QSize> sizes;
    static const QRegularExpression icon(QStringLiteral("Icon \\((\\d+) x (\\d+)\\)"));
    for (auto match = icon.globalMatch(QString::fromUtf8(xprop.readAllStandardOutput()));
         match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        sizes << QSize(m.captured(1).toInt(), m.captured(2).toInt());
    }
    return sizes;
}

class FirstStart : public ProgramRunTest<::testing::Test> {};

// What a first start hands to others: the window's icon in the sizes window
// frames and task bars draw (not the 128 and 256 pixel pictures, 300 KB
// more at every window's creation), and the fresh Config.ini, saved once
// the window is painted.
TEST_F(FirstStart, SmallWindowIconAndTheFreshSettingsSaved)
{
    ProgramRun run(m_dir.path());
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.waitForMainWindow()) << run.output().toStdString();
    const QString main = waitForWindow(QStringLiteral("^Orvalo V7\\.5$"));
    ASSERT_FALSE(main.isEmpty());
    const QList<QSize> sizes = windowIconSizes(main);
    EXPECT_TRUE(sizes.contains(QSize(16, 16)) && sizes.contains(QSize(64, 64)));
    for (const QSize& size : sizes)
        EXPECT_LE(size.width(), 64) << size.width() << " x " << size.height();

    const QString config = QDir(m_dir.path()).filePath(QStringLiteral("Config.ini"));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(config).size() > 0; }, 10000));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Num=1"));
    EXPECT_EQ(run.terminate(), 0);
}

INSTANTIATE_TEST_SUITE_P(Starts, FirstShow,
                         ::testing::Values(ShownCase{"reportAsked", true},
                                           ShownCase{"plain", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
