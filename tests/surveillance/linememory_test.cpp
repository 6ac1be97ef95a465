// The surveillance window remembers its lines: closed and opened again, or
// after the program starts anew on the same run directory, it shows the
// same lines with their sources and alarm settings; a source that is gone
// keeps its line; a damaged or unwritable file never costs more than the
// remembered lines, and says so.
#include "windowtesting.h"

#include "core/background.h"
#include "support/dialogwaits.h"
#include "surveillance/linememory.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace orvalo;
using namespace orvalo::test;

namespace {

const char kSources[] = "test:size=320x240:rate=15;test:smptebars:size=320x240:rate=15";
const char kGone[] = "test:mandelbrot:size=320x240:rate=15";

class LineMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("ORVALO_SOURCES", kSources); }
    void TearDown() override { closeWindow(); }

    SurveillanceWindow& openWindow()
    {
        closeWindow();
        m_window = new SurveillanceWindow;
        m_window->show();
        return *m_window;
    }
    // Closes the window as the user does and waits until what it remembered
    // is in the file.
    void closeWindow()
    {
        if (!m_window)
            return;
        m_window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(m_window.isNull());
        waitForBackgroundWork();
        QCoreApplication::processEvents(); // the writes report back
    }
    QString memoryPath() const { return rememberedLinesPath(m_home.path()); }
    RememberedLines inFile() const
    {
        QFile file(memoryPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return decodeRememberedLines(file.readAll()).value_or(RememberedLines{});
    }
    void writeFile(const QByteArray& bytes) const
    {
        QFile file(memoryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    ScratchHome m_home;
    QPointer<SurveillanceWindow> m_window;
};

// Three lines: 1 on source 1, 2 on source 2 watching with sound 3 every 15
// s, 3 on source 1; line 2 selected.
void configureLines(SurveillanceWindow& window)
{
    addLine(window, 1);
    addLine(window, 2);
    addLine(window, 1);
    window.ui().radios[1]->click();
    window.ui().报警按钮->click();
    window.ui().系统报警声->setCurrentIndex(2);
    emit window.ui().系统报警声->activated(2);
    window.ui().报警声间隔列表->setCurrentIndex(10);
    emit window.ui().报警声间隔列表->activated(10);
}

void expectConfiguredLines(SurveillanceWindow& window)
{
    ASSERT_EQ(window.CameraCount(), 3);
    const int sources[] = {1, 2, 1};
    for (int line = 1; line <= 6; ++line) {
        const std::size_t i = std::size_t(line - 1);
        EXPECT_EQ(window.ui().panes[i]->isVisibleTo(&window), line <= 3) << line;
        EXPECT_EQ(!window.ui().alarmMarks[i]->isHidden(), line == 2) << line;
        EXPECT_EQ(window.ui().radios[i]->isChecked(), line == 2) << line;
        if (line <= 3) {
            EXPECT_EQ(window.ui().devices[i]->DeviceIndex(), sources[i]) << line;
            EXPECT_TRUE(window.ui().notices[i]->isHidden()) << line;
        }
    }
    EXPECT_EQ(window.SelectedLine(), 2);
    EXPECT_EQ(window.ui().报警按钮->text(), QStringLiteral("关闭报警(2)"));
    EXPECT_EQ(window.ui().系统报警声->currentText(), QStringLiteral("警声3"));
    EXPECT_EQ(window.ui().报警声间隔列表->currentText(), QStringLiteral("15"));
    EXPECT_EQ(window.ui().摄像头数->text(), QStringLiteral("4摄像头"));
    EXPECT_TRUE(window.ui().录像按钮->isEnabled());
    EXPECT_TRUE(waitForPicture(window, 2));
}

TEST_F(LineMemoryTest, LinesComeBackWhenTheWindowOpensAgainAndAfterARestart)
{
    configureLines(openWindow());
    const QByteArray settingsBefore = [&] {
        QFile file(appState().settingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    closeWindow();

    // Opened again in the same run: no source dialog, the lines as they were.
    bool dialogShown = false;
    auto anyDialog = whenShown<QDialog>(QString(), [&dialogShown](QDialog* d) {
        dialogShown = true;
        d->reject();
    });
    expectConfiguredLines(openWindow());
    closeWindow();

    // The program starts anew on the same run directory.
    const QString runDirectory = appState().runDirectory;
    const QString settingsPath = appState().settingsPath;
    appState().runDirectory.clear();
    appState().settingsPath.clear();
    appState().runDirectory = runDirectory;
    appState().settingsPath = settingsPath;
    const RememberedLines stored = inFile();
    ASSERT_EQ(stored.lines.size(), 3);
    EXPECT_EQ(stored.selected, 2);
    EXPECT_EQ(stored.lines[1].source, QStringLiteral("test:smptebars:size=320x240:rate=15"));
    EXPECT_TRUE(stored.lines[1].alarm);
    expectConfiguredLines(openWindow());
    EXPECT_FALSE(dialogShown);
    anyDialog.reset();

    // Config.ini keeps its own keys, and only those.
    QFile settings(appState().settingsPath);
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_EQ(settings.readAll(), settingsBefore);

    // A line added now joins them.
    SurveillanceWindow& window = *m_window;
    addLine(window, 2);
    closeWindow();
    EXPECT_EQ(inFile().lines.size(), 4);
    EXPECT_EQ(inFile().selected, 4);
}

TEST_F(LineMemoryTest, ASourceThatIsGoneKeepsItsLine)
{
    RememberedLines lines;
    lines.lines = {{QString::fromLatin1(kGone), QStringLiteral("曼德博"), true},
                   {QStringLiteral("test:smptebars:size=320x240:rate=15"), QString(), false}};
    lines.selected = 2;
    writeFile(encodeRememberedLines(lines));

    SurveillanceWindow& window = openWindow();
    ASSERT_EQ(window.CameraCount(), 2);
    EXPECT_EQ(window.ui().devices[0]->DeviceIndex(), 0);
    EXPECT_EQ(window.ui().devices[1]->DeviceIndex(), 2);
    QLabel* notice = window.ui().notices[0];
    EXPECT_FALSE(notice->isHidden());
    EXPECT_TRUE(notice->text().contains(QStringLiteral("“曼德博”已不存在")))
        << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains(QStringLiteral("输入(1)")));
    EXPECT_FALSE(window.ui().alarmMarks[0]->isHidden());
    EXPECT_TRUE(window.ui().notices[1]->isHidden());

    // Kept while the user works with the other line.
    window.ui().报警按钮->click(); // line 2 watches now
    waitForBackgroundWork();
    QCoreApplication::processEvents();
    ASSERT_EQ(inFile().lines.size(), 2);
    EXPECT_EQ(inFile().lines[0].source, QString::fromLatin1(kGone));
    EXPECT_TRUE(inFile().lines[1].alarm);

    // The user picks another source for it.
    window.ui().radios[0]->click();
    ASSERT_TRUE(answerDialogOf(1, [&] { window.ui().视频输入->click(); }));
    EXPECT_EQ(window.ui().devices[0]->DeviceIndex(), 1);
    EXPECT_TRUE(notice->isHidden());
    EXPECT_TRUE(waitForPicture(window, 1));
    closeWindow();
    EXPECT_EQ(inFile().lines[0].source, QStringLiteral("test:size=320x240:rate=15"));
}

TEST(LineMemoryKeys, NetworkPasswordsAreNotRemembered)
{
    const QList<SourceSpec> sources = {sourceFromText("test:size=320x240"),
                                       sourceFromText("rtsp://user:secret@10.0.0.9:554/live")};
    const QString key = sourceKey(sources[1].text);
    EXPECT_FALSE(key.contains(QStringLiteral("secret")));
    EXPECT_FALSE(encodeRememberedLines({{{key, sources[1].name, false}}, 1}).contains("secret"));
    EXPECT_EQ(findRememberedSource(sources, {key, QString(), false}), 2);
    EXPECT_EQ(findRememberedSource(sources, {QStringLiteral("test:life"), QString(), false}), 0);
    // A camera back under another device node is found by its name.
    EXPECT_EQ(
        findRememberedSource(sources, {QStringLiteral("/dev/video7"), sources[0].name, false}), 1);
}

// What the window does with a file it cannot use: it opens empty, says so,
// and remembers anew once a line is added.
struct DamageCase {
    const char* name;
    QByteArray contents;
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedMemory : public LineMemoryTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedMemory, OpensEmptyAndSaysSo)
{
    writeFile(GetParam().contents);
    auto box = answerBox(QMessageBox::Ok, QStringLiteral("无法读取"));
    SurveillanceWindow& window = openWindow();
    EXPECT_EQ(window.CameraCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return box->answered; }, 5000));
    EXPECT_TRUE(box->text.contains(QStringLiteral("SurveillanceLines.json")))
        << box->text.toStdString();
    addLine(window, 1);
    closeWindow();
    ASSERT_EQ(inFile().lines.size(), 1);
    EXPECT_EQ(inFile().lines[0].source, QStringLiteral("test:size=320x240:rate=15"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedMemory,
    ::testing::Values(DamageCase{"garbage", QByteArray("\x01\x02not json at all\xff", 19)},
                      DamageCase{"empty", QByteArray()},
                      DamageCase{"cutShort", QByteArray(R"({"version": 1, "lines": [{"sou)")},
                      DamageCase{"anArray", QByteArray("[1, 2, 3]")},
                      DamageCase{"laterVersion", QByteArray(R"({"version": 9, "lines": []})")},
                      DamageCase{"linesNotObjects", QByteArray(R"({"version": 1, "lines": [7]})")},
                      DamageCase{"huge", QByteArray(100 * 1024, ' ')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineMemoryTest, MissingFileOpensEmptyWithoutAWord)
{
    ASSERT_FALSE(QFile::exists(memoryPath()));
    SurveillanceWindow& window = openWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.CameraCount(), 0);
    EXPECT_FALSE(messageBoxShown());
}

TEST_F(LineMemoryTest, AFileThatCannotBeWrittenIsToldOnce)
{
    // A folder where the file should be: it can be neither read nor replaced.
    ASSERT_TRUE(QDir().mkpath(memoryPath()));
    auto unreadable = answerBox(QMessageBox::Ok, QStringLiteral("无法读取"));
    SurveillanceWindow& window = openWindow();
    ASSERT_TRUE(waitUntil([&] { return unreadable->answered; }, 5000));
    auto unwritten = answerBox(QMessageBox::Ok, QStringLiteral("没有记下"));
    addLine(window, 1);
    ASSERT_TRUE(waitUntil([&] { return unwritten->answered; }, 5000));
    EXPECT_TRUE(unwritten->text.contains(QStringLiteral("SurveillanceLines.json")));
    // Once: further changes say nothing more.
    auto again = answerBox(QMessageBox::Ok, QStringLiteral("没有记下"));
    window.ui().报警按钮->click();
    waitForBackgroundWork();
    waitFor(300);
    EXPECT_FALSE(again->answered);
    EXPECT_EQ(window.CameraCount(), 1);
}

} // namespace
