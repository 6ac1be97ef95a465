// The program's command line speaks Chinese: --help (which needs no
// display), --version, and the one line for a wrong command line.
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs build/orvalo; `display` false takes every way to a display away.
ProgramRun runProgram(const QStringList& arguments, bool display)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (display)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ORVALO_BINARY_DIR "/orvalo"), arguments);
    ProgramRun run;
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(CommandLine, HelpIsChineseAndNeedsNoDisplay)
{
    for (const char* option : {"--help", "-h"}) {
        const ProgramRun run = runProgram({QString::fromLatin1(option)}, false);
        EXPECT_EQ(run.exitCode, 0) << option << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("用法：orvalo [选项]")))
            << run.out.toStdString();
        for (const char* line : {"--home 文件夹", "运行文件夹", "--source 地址", "--offline",
                                 "不使用在线服务", "--export 录像库 输出文件", "显示本帮助"})
            EXPECT_TRUE(run.out.contains(QString::fromUtf8(line))) << line;
        // Qt's English help words and the old English descriptions are gone.
        const QRegularExpression english(QStringLiteral(
            "Usage|Options|Displays|Run directory|Extra video|No online|Export the"));
        EXPECT_FALSE(english.match(run.out).hasMatch()) << run.out.toStdString();
    }
}

TEST(CommandLine, VersionNeedsNoDisplay)
{
    const ProgramRun run = runProgram({QStringLiteral("--version")}, false);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.trimmed(), QStringLiteral("Orvalo 7.5"));
}

// Started with no desktop at all, the program says so in one line instead
// of aborting with Qt's platform-plugin message.
TEST(CommandLine, NoDesktopIsSaidInOneLine)
{
    for (const QStringList& arguments : {QStringList(), QStringList{QStringLiteral("--offline")}}) {
        const ProgramRun run = runProgram(arguments, false);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << run.err.toStdString();
        EXPECT_TRUE(lines.front().startsWith(QStringLiteral("orvalo：需要图形桌面才能运行")))
            << lines.front().toStdString();
    }
}

TEST(CommandLine, WrongCommandLineGivesOneChineseLine)
{
    struct Case {
        QStringList arguments;
        bool display;
        const char* says;
    };
    const Case cases[] = {
        {{QStringLiteral("--bogus")}, true, "未知的选项 --bogus"},
        {{QStringLiteral("--offline"), QStringLiteral("-z")}, true, "未知的选项 -z"},
        // Without a desktop a wrong option is still a wrong command line.
        {{QStringLiteral("--bogus")}, false, "未知的选项 --bogus"},
        {{QStringLiteral("--offline"), QStringLiteral("-z")}, false, "未知的选项 -z"},
        // Qt's own options are no unknown ones, but ours stay checked beside them.
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--what")},
         false, "未知的选项 --what"},
        {{QStringLiteral("--home")}, false, "选项 --home 后面缺少值"},
        {{QStringLiteral("--source")}, false, "选项 --source 后面缺少值"},
    };
    for (const Case& c : cases) {
        const ProgramRun run = runProgram(c.arguments, c.display);
        EXPECT_EQ(run.exitCode, 2) << c.says << " " << run.err.toStdString();
        const QStringList lines = run.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList ours = lines.filter(QStringLiteral("orvalo："));
        ASSERT_EQ(ours.size(), 1) << run.err.toStdString();
        EXPECT_TRUE(ours.front().contains(QString::fromUtf8(c.says))) << ours.front().toStdString();
        EXPECT_TRUE(ours.front().endsWith(QStringLiteral("请用 orvalo --help 查看可用的选项。")));
    }
}

} // namespace
