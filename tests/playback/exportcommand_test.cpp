// `orvalo --export STORE OUT` as a user on a server runs it: no display at
// all, progress on the terminal, the video written, a clear message and a
// non-zero exit code for bad input.
#include "store/storebuilder.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvalo {
namespace {

struct CommandRun {
    int exitCode = -1;
    QString out;
    QString err;
};

CommandRun runExport(const QStringList& arguments)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    program.setProcessEnvironment(environment);
    program.start(ORVALO_BINARY_DIR "/orvalo", QStringList{"--export"} + arguments);
    CommandRun run;
    if (!program.waitForFinished(120000) || program.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = program.exitCode();
    run.out = QString::fromUtf8(program.readAllStandardOutput());
    run.err = QString::fromUtf8(program.readAllStandardError());
    return run;
}

TEST(ExportCommand, LegacyStoreWithoutDisplay)
{
    if (!test::legacyFixturesPresent())
        GTEST_SKIP() << "legacy fixtures not present";
    QTemporaryDir dir;
    const QString out = dir.filePath("legacy.mp4");
    const CommandRun run = runExport({test::kLegacyStore, out});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("已导出 30 帧"))) << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("30/30"))) << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(out));
}

struct BadCase {
    const char* name;
    QStringList arguments; // %1 is a scratch folder
    int exitCode;
};

class ExportCommandRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(ExportCommandRefuses, WithAMessage)
{
    QTemporaryDir dir;
    QFile existing(dir.filePath("exists.mkv"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    QStringList arguments;
    for (const QString& argument : GetParam().arguments)
        arguments << QString(argument).replace("%1", dir.path());
    const CommandRun run = runExport(arguments);
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    EXPECT_FALSE(run.err.trimmed().isEmpty());
    EXPECT_TRUE(run.out.isEmpty());
    QFile kept(dir.filePath("exists.mkv"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportCommandRefuses,
    ::testing::Values(BadCase{"NoArguments", {}, 2}, BadCase{"OneArgument", {"%1/a.Av"}, 2},
                      BadCase{"MissingStore", {"%1/missing.Av", "%1/out.mkv"}, 1},
                      BadCase{"NotAStore", {"%1/exists.mkv", "%1/out.mkv"}, 1},
                      BadCase{"OutputExists", {test::kLegacyStore, "%1/exists.mkv"}, 1},
                      BadCase{"UnknownContainer", {test::kLegacyStore, "%1/out.gif"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvalo
