// What a start of the whole program loads, and the line it writes for the
// start benchmark (ORVALO_REPORT_SHOWN) once its main window is on screen.
#include "programrun.h"
#include "support/testwaits.h"

#include <QFile>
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
// and QML) is a plugin loaded when a promotion opens, never at start.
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
    const QStringList heavy =
        libraries.filter(QRegularExpression(QStringLiteral("libQt6(WebEngine|Quick|Qml)")));
    EXPECT_TRUE(heavy.isEmpty()) << heavy.join('\n').toStdString();
    EXPECT_EQ(run.terminate(), 0);
    output += run.output();
    EXPECT_EQ(output.count(kShownLine), GetParam().reportAsked ? 1 : 0) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Starts, FirstShow,
                         ::testing::Values(ShownCase{"reportAsked", true},
                                           ShownCase{"plain", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
