// SurveillanceWindow on the offscreen platform with real test sources.
#include "support/dialogwaits.h"
#include "windowtesting.h"

#include "core/inifile.h"
#include "deviceui/capturedevice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvalo;
using namespace orvalo::test;

namespace {

const char kSources[] = "test:size=320x240:rate=15;test:smptebars:size=320x240:rate=15";

class SurveillanceWindowTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("ORVALO_SOURCES", kSources); }
    static QWidget* child(const SurveillanceWindow& w, const QString& name)
    {
        return w.findChild<QWidget*>(name);
    }
    ScratchHome m_home;
};

TEST_F(SurveillanceWindowTest, SixCamerasFillTheGrid)
{
    SurveillanceWindow window;
    ASSERT_EQ(window.size(), QSize(755, 481));
    EXPECT_EQ(window.CameraCount(), 0);
    EXPECT_FALSE(child(window, "Wv1")->isVisibleTo(&window));
    for (const char* name : {"视频输入", "视频质量", "拍照按钮", "录像按钮", "报警按钮",
                             "系统报警声", "自定义报警声", "设置声音", "报警声间隔列表"})
        EXPECT_FALSE(child(window, QString::fromUtf8(name))->isEnabled()) << name;

    const char* const captions[] = {"2摄像头", "3摄像头", "4摄像头",
                                    "5摄像头", "6摄像头", "摄像头"};
    for (int n = 1; n <= 6; ++n) {
        addLine(window, n == 2 ? 2 : 1);
        ASSERT_EQ(window.CameraCount(), n);
        EXPECT_EQ(window.ui().摄像头数->text(), QString::fromUtf8(captions[n - 1]));
        EXPECT_EQ(window.SelectedLine(), n);
        for (int line = 1; line <= 6; ++line) {
            EXPECT_EQ(child(window, QStringLiteral("Wv%1").arg(line))->isVisibleTo(&window),
                      line <= n)
                << n << " lines, pane " << line;
            EXPECT_EQ(window.ui().radios[std::size_t(line - 1)]->isChecked(), line == n);
        }
        if (n == 1) {
            EXPECT_EQ(child(window, "Wv1")->geometry(), QRect(6, 6, 571, 425));
            EXPECT_EQ(child(window, "V1")->geometry(), QRect(2, 2, 567, 421));
            EXPECT_TRUE(window.ui().报警声间隔列表->isEnabled());
        }
        if (n == 4) {
            for (int line = 1; line <= 4; ++line)
                EXPECT_EQ(child(window, QStringLiteral("Wv%1").arg(line))->size(), QSize(282, 210));
        }
    }
    EXPECT_FALSE(window.ui().摄像头数->isEnabled());
    EXPECT_EQ(window.ui().devices[0]->DeviceIndex(), 1);
    EXPECT_EQ(window.ui().devices[1]->DeviceIndex(), 2); // chosen in its dialog
    EXPECT_EQ(window.ui().devices[2]->DeviceIndex(), 1);
}

TEST_F(SurveillanceWindowTest, CaptionsFollowTheSelectedLine)
{
    SurveillanceWindow window;
    for (int n = 1; n <= 3; ++n)
        addLine(window, 1);
    // Line 3 records and watches; line 2 does neither.
    ASSERT_TRUE(waitForPicture(window, 3));
    window.ui().报警按钮->click();
    window.ui().录像按钮->click();
    ASSERT_EQ(window.RecordSeconds(3), 1);
    window.ui().radios[1]->click();
    EXPECT_EQ(window.SelectedLine(), 2);
    EXPECT_EQ(window.ui().录像按钮->text(), QStringLiteral("开始录像(2)"));
    EXPECT_EQ(window.ui().报警按钮->text(), QStringLiteral("开启报警(2)"));
    EXPECT_EQ(window.ui().拍照按钮->text(), QStringLiteral("拍照(2)"));
    EXPECT_EQ(window.ui().panes[1]->lineColour(), LinePane::selectedColour());
    EXPECT_EQ(window.ui().panes[2]->lineColour(), LinePane::normalColour());
    window.ui().radios[2]->click();
    EXPECT_EQ(window.ui().录像按钮->text(), QStringLiteral("结束录像(3)"));
    EXPECT_EQ(window.ui().报警按钮->text(), QStringLiteral("关闭报警(3)"));
    EXPECT_FALSE(window.ui().radios[1]->isChecked());

    // The display tick names the lines and runs the clock: at counter 3
    // the line has recorded two seconds.
    ASSERT_TRUE(waitUntil([&] { return window.RecordSeconds(3) == 3; }, 5000));
    EXPECT_EQ(window.ui().names[0]->text(), QStringLiteral("No:1 "));
    EXPECT_EQ(window.ui().clocks[2]->text(), QStringLiteral("00:00:02"));
    // The name, marks and clock keep clear of the top of the picture, where
    // cameras stamp their own date and time, and of the radio button.
    for (int i : {0, 2}) {
        const QWidget* pane = window.ui().panes[i];
        for (const QWidget* overlay : {static_cast<QWidget*>(window.ui().names[i]),
                                       static_cast<QWidget*>(window.ui().recordingMarks[i]),
                                       static_cast<QWidget*>(window.ui().clocks[i])}) {
            EXPECT_GE(overlay->y(), pane->height() / 2) << overlay->objectName().toStdString();
            EXPECT_LE(overlay->geometry().bottom(), pane->height())
                << overlay->objectName().toStdString();
            EXPECT_FALSE(overlay->geometry().intersects(window.ui().radios[i]->geometry()))
                << overlay->objectName().toStdString();
        }
    }
    EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("当前时间：[ ")));

    window.ui().录像按钮->click(); // stop
    EXPECT_EQ(window.RecordSeconds(3), 0);
    EXPECT_TRUE(window.ui().clocks[2]->isHidden());
    EXPECT_EQ(window.ui().录像按钮->text(), QStringLiteral("开始录像(3)"));
    ASSERT_EQ(m_home.stores().size(), 1);
    EXPECT_TRUE(m_home.stores().first().contains(QStringLiteral("--(3)")));
}

TEST_F(SurveillanceWindowTest, AlarmSoundChoicesAreStored)
{
    const QString settings = appState().settingsPath;
    iniWrite(settings, "监控防盗", "报警", "2|/home/u/ring.mp3");
    SurveillanceWindow window;
    for (int n = 1; n <= 4; ++n)
        addLine(window, 1);
    // The stored list: line 1 a built-in sound, line 2 a file, 3 ... 6 none.
    window.SelectLine(1);
    EXPECT_EQ(window.ui().系统报警声->currentText(), QStringLiteral("警声2"));
    window.SelectLine(2);
    EXPECT_EQ(window.ui().自定义报警声->text(), QStringLiteral("/home/u/ring.mp3"));
    EXPECT_EQ(window.ui().系统报警声->currentText(), QStringLiteral("警声2"));

    window.SelectLine(4);
    window.ui().系统报警声->setCurrentIndex(2);
    emit window.ui().系统报警声->activated(2);
    EXPECT_EQ(iniRead(settings, "监控防盗", "报警"), QStringLiteral("2|/home/u/ring.mp3||3|||"));
    EXPECT_TRUE(window.ui().自定义报警声->text().isEmpty());
    window.ui().报警声间隔列表->setCurrentIndex(10);
    emit window.ui().报警声间隔列表->activated(10);
    EXPECT_EQ(iniRead(settings, "监控防盗", "报警间隔"), QStringLiteral("3|3|3|15|3|3|"));
}

// The player of sound files is a plugin (orvalo-soundfile.so), built beside
// the program and not beside this test: here it is missing. A chosen file is
// kept all the same, and its preview says in a notice why it is not heard.
TEST_F(SurveillanceWindowTest, ChosenSoundFileWithoutItsPlayerIsSaidInANotice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sound = dir.filePath(QStringLiteral("ring.mp3"));
    {
        QFile file(sound);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ID3");
    }
    SurveillanceWindow window;
    addLine(window, 1);
    window.SelectLine(1);
    const auto seen = answerNextBox(QMessageBox::Ok);
    window.ui().设置声音->click();
    auto* dialog = window.findChild<QFileDialog*>(QStringLiteral("通用对话框1"));
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(sound);
    QMetaObject::invokeMethod(dialog, "accept"); // OK, as the user presses it
    ASSERT_TRUE(waitUntil([&] { return seen->answered; }, 10000));
    EXPECT_TRUE(seen->text.contains(QStringLiteral("无法播放声音文件")))
        << seen->text.toStdString();
    EXPECT_TRUE(seen->text.contains(QStringLiteral("orvalo-soundfile.so")))
        << seen->text.toStdString();
    EXPECT_EQ(window.ui().自定义报警声->text(), sound);
    EXPECT_TRUE(iniRead(appState().settingsPath, "监控防盗", "报警").startsWith(sound));
}

TEST_F(SurveillanceWindowTest, DefaultListsWrittenWithTheChoice)
{
    SurveillanceWindow window;
    for (int n = 1; n <= 4; ++n)
        addLine(window, 1);
    window.SelectLine(4);
    window.ui().系统报警声->setCurrentIndex(2);
    emit window.ui().系统报警声->activated(2);
    EXPECT_EQ(iniRead(appState().settingsPath, "监控防盗", "报警"), QStringLiteral("1|1|1|3|1|1|"));
}

// The motion check sees the line's picture whether the window is on the
// screen, minimised (its panes are not painted then) or not shown at all.
TEST_F(SurveillanceWindowTest, SnapshotIsWhatTheLineShows)
{
    enum class Shown { Not, OnScreen, Minimised };
    for (const Shown shown : {Shown::Not, Shown::OnScreen, Shown::Minimised}) {
        SCOPED_TRACE(int(shown));
        SurveillanceWindow window;
        if (shown == Shown::OnScreen)
            window.show();
        if (shown == Shown::Minimised)
            window.showMinimized();
        addLine(window, 2); // smptebars is second; line 1 takes source 1
        // A picture, not the black of an idle device: its bright pixels.
        int bright = 0;
        const auto snapshotIsAPicture = [&] {
            const QByteArray bmp = window.WindowSnapshot(1);
            Error error;
            const auto view = viewBmp24(
                {reinterpret_cast<const std::uint8_t*>(bmp.constData()), std::size_t(bmp.size())},
                &error);
            if (!view || view->width != 80 || view->height != 80)
                return false;
            bright = 0;
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 80; ++x)
                    bright += view->top[y * view->stride + x * 3 + 1] > 60 ? 1 : 0;
            return bright > 800;
        };
        EXPECT_TRUE(waitUntil(snapshotIsAPicture, 10000)) << bright << " bright pixels";
    }
}

TEST_F(SurveillanceWindowTest, PhotoOfTheChosenLine)
{
    SurveillanceWindow window;
    addLine(window, 1);
    addLine(window, 2);
    ASSERT_TRUE(waitForPicture(window, 2));
    window.ui().拍照按钮->click();
    const QStringList photos = QDir(appState().photoFolder).entryList({"*.bmp"}, QDir::Files);
    ASSERT_EQ(photos.size(), 1);
    EXPECT_TRUE(photos.first().contains(QStringLiteral("--(2)")));
    EXPECT_TRUE(window.ui().拍照按钮->isEnabled());
}

// The window's dialogs open over it and their buttons come back at once;
// a window closed while one is open goes at once and takes the dialog with
// it, and nothing of the window runs afterwards.
TEST_F(SurveillanceWindowTest, ClosedWhileADialogIsOpen)
{
    struct Case {
        const char* button;
        const char* dialog; // what is asked
    };
    const Case cases[] = {
        {"摄像头数", "line 2's source"},
        {"视频输入", "line 1's source and controls"},
        {"设置声音", "line 1's alarm sound file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        QPointer<SurveillanceWindow> window = new SurveillanceWindow;
        window->show();
        ASSERT_TRUE(addLine(*window, 1));
        auto* button = window->findChild<QPushButton*>(QString::fromUtf8(c.button));
        ASSERT_NE(button, nullptr);
        QPointer<QDialog> dialog = opensDialogAndReturns([&] { button->click(); });
        ASSERT_FALSE(dialog.isNull()) << "the press came back only once its dialog was answered";
        window->close();
        EXPECT_TRUE(waitUntil([&] { return window.isNull() && dialog.isNull(); }, 10000));
        waitFor(300);
        EXPECT_FALSE(messageBoxShown());
        EXPECT_EQ(openDialog(), nullptr);
        delete window.data();
    }
}

} // namespace
