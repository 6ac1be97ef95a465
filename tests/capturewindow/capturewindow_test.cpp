// CaptureWindow with real test sources: opening the device, controls and
// layout, photos with countdown and burst, the strip and its menu, and
// recording chains checked with ffprobe.
#include "capture/capturelayout.h"
#include "capture/capturerules.h"
#include "capture/capturewindow.h"
#include "capturewindowfixture.h"
#include "core/appstate.h"
#include "core/background.h"
#include "core/datetimetext.h"
#include "device/sourcelist.h"
#include "deviceui/capturedevice.h"
#include "media/videoencoder.h"
#include "skin/picturebox.h"
#include "skin/skinengine.h"
#include "skin/thumbnaillist.h"
#include "windowtesting.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace orvalo;
using namespace orvalo::test;

namespace {

TEST_F(CaptureWindowTest, StartsClosedWithItsControls)
{
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("拍照录像(拍照、录像)二合一"));
    EXPECT_EQ(m_window->size(), QSize(729, 465));
    const struct {
        const char* name;
        const char* text;
        bool enabled;
    } buttons[] = {{"打开视频", "打开", true},
                   {"置顶", "置顶", true},
                   {"画质调节", "视频配置", false},
                   {"压缩设置", "压缩设置", false},
                   {"启动开始录像", "开始录像", false},
                   {"查看录像", "查看录像", true},
                   {"拍照", "拍 照", false},
                   {"查看照片", "查看照片", true},
                   {"按钮1", "关", true},
                   {"按钮2", "全", true}};
    for (const auto& b : buttons) {
        auto* w = m_window->findChild<QPushButton*>(QString::fromUtf8(b.name));
        ASSERT_TRUE(w) << b.name;
        EXPECT_EQ(w->text(), QString::fromUtf8(b.text)) << b.name;
        EXPECT_EQ(w->isEnabled(), b.enabled) << b.name;
    }
    const struct {
        const char* name;
        bool enabled;
        bool ticked;
    } boxes[] = {{"是否限时", true, false},
                 {"是否连续", false, false},
                 {"拍照延时", true, false},
                 {"拍照连拍", true, false},
                 {"拍照音", true, true}};
    for (const auto& b : boxes) {
        auto* w = m_window->findChild<QCheckBox*>(QString::fromUtf8(b.name));
        ASSERT_TRUE(w) << b.name;
        EXPECT_EQ(w->isEnabled(), b.enabled) << b.name;
        EXPECT_EQ(w->isChecked(), b.ticked) << b.name;
    }
    const struct {
        const char* name;
        const char* text;
    } edits[] = {{"分", "6"}, {"秒", "8"}, {"延时秒", "6"}, {"连拍张", "3"}};
    for (const auto& e : edits) {
        auto* w = m_window->findChild<QLineEdit*>(QString::fromUtf8(e.name));
        ASSERT_TRUE(w) << e.name;
        EXPECT_EQ(w->text(), QString::fromUtf8(e.text)) << e.name;
        EXPECT_FALSE(w->isEnabled()) << e.name;
    }
    EXPECT_FALSE(ui().组合框1->isEnabled());
    EXPECT_TRUE(ui().TP1->isHidden());
    EXPECT_TRUE(ui().Fb1->isHidden());
    EXPECT_EQ(ui().V1->DeviceIndex(), 0); // the camera is untouched
    for (const char* name : {"w1", "w2", "V1", "TP1", "Fb1", "录像状态", "透8", "picedit"})
        EXPECT_TRUE(m_window->findChild<QObject*>(QString::fromUtf8(name))) << name;
}

TEST_F(CaptureWindowTest, TogglesAndLayout)
{
    ui().置顶->click();
    EXPECT_EQ(ui().置顶->text(), QStringLiteral("不置顶"));
    EXPECT_TRUE(m_window->windowFlags() & Qt::WindowStaysOnTopHint);
    ui().置顶->click();
    EXPECT_EQ(ui().置顶->text(), QStringLiteral("置顶"));
    EXPECT_FALSE(m_window->windowFlags() & Qt::WindowStaysOnTopHint);

    tick(ui().是否限时, true);
    EXPECT_TRUE(ui().分->isEnabled() && ui().秒->isEnabled() && ui().是否连续->isEnabled());
    tick(ui().是否连续, true);
    tick(ui().是否限时, false);
    EXPECT_FALSE(ui().分->isEnabled() || ui().秒->isEnabled() || ui().是否连续->isEnabled());
    EXPECT_FALSE(ui().是否连续->isChecked());
    tick(ui().拍照延时, true);
    EXPECT_TRUE(ui().延时秒->isEnabled());
    tick(ui().拍照连拍, true);
    EXPECT_TRUE(ui().连拍张->isEnabled());

    // The preview is 15 narrower than w1, or 200 with the strip shown; a
    // shown photo covers it exactly. Resizing lays the window out again.
    for (const QSize size : {QSize(1000, 700), QSize(729, 465)}) {
        for (const bool strip : {false, true}) {
            ui().Fb1->setVisible(strip);
            m_window->resize(size + QSize(0, 1));
            m_window->resize(size);
            waitFor(50);
            const CaptureLayout expected = captureLayout(m_window->size(), strip);
            EXPECT_EQ(m_window->size(), size);
            EXPECT_EQ(ui().w1->geometry(), expected.w1);
            EXPECT_EQ(ui().w2->geometry(), expected.w2);
            EXPECT_EQ(ui().V1->width(), ui().w1->width() - (strip ? 200 : 15));
            EXPECT_EQ(ui().V1->height(), ui().w1->height() - 15);
            EXPECT_EQ(ui().TP1->geometry(), ui().V1->geometry());
            if (strip) {
                EXPECT_EQ(ui().Fb1->geometry(), expected.fb1);
            }
        }
    }
    // "关" hides the strip and widens the preview at once.
    ui().按钮1->click();
    EXPECT_TRUE(ui().Fb1->isHidden());
    EXPECT_EQ(ui().V1->width(), ui().w1->width() - 15);
}

TEST_F(CaptureWindowTest, OpenVideoListsSourcesAndPreviewsTheFirst)
{
    PaintCounter paints;
    // The control draws its pictures in its picture box.
    ui().V1->findChild<PictureBox*>()->installEventFilter(&paints);
    ASSERT_TRUE(openVideo());
    QStringList expected;
    const QList<SourceSpec> all = listSources();
    for (int i = 0; i < all.size() - 3; ++i)
        expected << all[i].name; // cameras of this machine, if any
    for (const QString& text : kSources.split(';'))
        expected << sourceFromText(text).name;
    QStringList listed;
    for (int i = 0; i < ui().组合框1->count(); ++i)
        listed << ui().组合框1->itemText(i);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(ui().组合框1->currentIndex(), 0);
    EXPECT_EQ(ui().V1->DeviceIndex(), 1);
    EXPECT_TRUE(ui().打开视频->isHidden());
    for (QWidget* w :
         {static_cast<QWidget*>(ui().启动开始录像), static_cast<QWidget*>(ui().压缩设置),
          static_cast<QWidget*>(ui().画质调节), static_cast<QWidget*>(ui().组合框1)})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();

    // Pictures keep coming, at the preview period (66 ms) and no faster.
    paints.paints = 0;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&] { return paints.paints >= 20; }, 10000));
    EXPECT_GE(clock.elapsed(), 18 * 66);
    // The preferred compressor is chosen without asking anything.
    EXPECT_EQ(ui().V1->aviCompressor(), videoCodecs().front().choice);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMessageBox*>(w) && w->isVisible());
}

TEST_F(CaptureWindowTest, NoSourceKeepsTryingAndClosesCleanly)
{
    if (!listV4l2CaptureNodes().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    qputenv("ORVALO_SOURCES", "");
    ui().打开视频->click();
    waitFor(2500);
    EXPECT_EQ(ui().组合框1->count(), 0);
    EXPECT_EQ(ui().组合框1->placeholderText(), QStringLiteral("无视频设备"));
    EXPECT_FALSE(ui().拍照->isEnabled());
    EXPECT_FALSE(ui().启动开始录像->isEnabled());
    // Said plainly, with how to add a camera: in the status line and over
    // the picture, which is therefore not all black.
    const QString status = ui().录像状态->toolTip();
    EXPECT_TRUE(status.contains(QStringLiteral("未找到视频设备"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("--source"))) << status.toStdString();
    EXPECT_EQ(ui().录像状态->text(), status); // it fits its line
    EXPECT_EQ(ui().V1->sourceState(), CaptureDevice::SourceState::Missing);
    EXPECT_TRUE(ui().V1->LastError().contains(QStringLiteral("未找到视频设备")));
    EXPECT_TRUE(ui().V1->LastError().contains(QStringLiteral("--source")));
    EXPECT_TRUE(ui().V1->LastError().contains(QStringLiteral("网络摄像头")));
    const QImage pane = ui().V1->grab().toImage();
    int bright = 0;
    for (int y = 0; y < pane.height(); ++y)
        for (int x = 0; x < pane.width(); ++x)
            bright += qGray(pane.pixel(x, y)) > 128;
    EXPECT_GT(bright, 100);
    // The retrying worker ends with the window.
    delete m_window.data();
    EXPECT_TRUE(m_window.isNull());
}

TEST_F(CaptureWindowTest, BurstAfterCountdownWritesDistinctPhotos)
{
    ASSERT_TRUE(openVideo());
    tick(ui().拍照音, false);
    tick(ui().拍照延时, true);
    ui().延时秒->setText("2");
    tick(ui().拍照连拍, true);
    ui().连拍张->setText("3");
    // The countdown and the burst run from the event loop: watch them from a
    // timer.
    QSet<QString> labels;
    bool busyCaption = false;
    bool recordingLocked = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        labels.insert(ui().透8->text());
        if (!ui().拍照->isEnabled()) {
            busyCaption = busyCaption || ui().拍照->text() == QStringLiteral("拍照中");
            recordingLocked = recordingLocked && !ui().启动开始录像->isEnabled();
        }
    });
    watch.start(20);
    // The press comes back at once, with the countdown under way.
    ui().拍照->click();
    EXPECT_EQ(ui().拍照->text(), QStringLiteral("拍照中"));
    EXPECT_EQ(m_window->thumbnails().itemCount(), 0);
    ASSERT_TRUE(waitUntil(
        [&] { return m_window->thumbnails().itemCount() == 3 && ui().拍照->isEnabled(); }, 15000));
    watch.stop();
    EXPECT_TRUE(recordingLocked);
    EXPECT_TRUE(busyCaption);
    EXPECT_EQ(labels, QSet<QString>({"", "1"}));
    EXPECT_EQ(ui().拍照->text(), QStringLiteral("拍 照"));
    EXPECT_TRUE(ui().启动开始录像->isEnabled());
    EXPECT_FALSE(ui().Fb1->isHidden());
    EXPECT_EQ(ui().V1->width(), ui().w1->width() - 200); // laid out with the strip

    const QStringList photos = filesIn(m_photos, "*");
    ASSERT_EQ(photos.size(), 3);
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4}-\\d{1,2}-\\d{1,2}_\\d{3,6})-(\\d\\d)\\.bmp$"));
    QSet<QString> times;
    QSet<QString> randoms;
    for (const QString& name : photos) {
        const auto m = form.match(name);
        ASSERT_TRUE(m.hasMatch()) << name.toStdString();
        times.insert(m.captured(1));
        randoms.insert(m.captured(2));
        EXPECT_GE(m.captured(2).toInt(), 10);
        EXPECT_LE(m.captured(2).toInt(), 89);
        EXPECT_EQ(QImage(m_photos + name).size(), QSize(320, 240));
    }
    EXPECT_EQ(times.size(), 1);
    EXPECT_EQ(randoms.size(), 3);
    // Each thumbnail is captioned with the time part, the same for a burst.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(m_window->thumbnails().ItemCaption(i), photoCaption(photos.first()));
}

// Closing the window during the countdown ends it: the window goes and no
// photo is taken.
TEST_F(CaptureWindowTest, ClosingDuringACountdownEndsTheShooting)
{
    ASSERT_TRUE(openVideo());
    tick(ui().拍照音, false);
    tick(ui().拍照延时, true);
    ui().延时秒->setText("3");
    clickLater(ui().拍照);
    QTimer::singleShot(1000, m_window, [this] {
        m_window->close();
        EXPECT_TRUE(m_window->isHidden());
    });
    EXPECT_TRUE(waitUntil([&] { return m_window.isNull(); }, 8000));
    waitFor(500);
    EXPECT_TRUE(filesIn(m_photos, "*").isEmpty());
}

TEST_F(CaptureWindowTest, AllPhotosShowAndDelete)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    for (const char* name : {"b.bmp", "a.bmp", "c.bmp"})
        ASSERT_TRUE(picture.save(m_photos + name, "BMP"));
    ASSERT_TRUE(picture.save(m_photos + "d.png", "PNG"));
    QFile(m_photos + "notes.txt").open(QIODevice::WriteOnly);
    QDir().mkpath(m_photos + "folder.bmp");
    ui().Fb1->show();
    ui().按钮2->click();
    ThumbnailList& strip = m_window->thumbnails();
    ASSERT_EQ(strip.itemCount(), 3);
    EXPECT_EQ(strip.ItemCaption(1), "a");
    EXPECT_EQ(strip.ItemCaption(2), "b");
    EXPECT_EQ(strip.ItemCaption(3), "c");
    // "关" and "全" sit above the first row, never over a thumbnail.
    for (QWidget* button : {static_cast<QWidget*>(ui().按钮1), static_cast<QWidget*>(ui().按钮2)})
        EXPECT_LE(button->geometry().bottom(), strip.cellRect(1).top());

    // A click shows the photo over the preview.
    QTest::mouseClick(ui().Fb1, Qt::LeftButton, {}, strip.cellRect(1).center().toPoint());
    EXPECT_FALSE(ui().TP1->isHidden());
    EXPECT_EQ(ui().TP1->pixmap().size(), QSize(64, 48));

    // Right-clicking nothing opens no menu; right-clicking item 2 does.
    const QPoint empty = strip.cellRect(3).bottomRight().toPoint() + QPoint(0, 60);
    ASSERT_EQ(strip.hitTest(empty), 0);
    QTest::mouseClick(ui().Fb1, Qt::RightButton, {}, empty);
    EXPECT_FALSE(ui().picedit->isVisible());
    QTest::mouseClick(ui().Fb1, Qt::RightButton, {}, strip.cellRect(2).center().toPoint());
    EXPECT_TRUE(ui().picedit->isVisible());
    EXPECT_EQ(m_window->currentPhotoPath(), m_photos + "b.bmp");
    ui().deleteAction->trigger();
    ui().picedit->hide();
    EXPECT_FALSE(QFile::exists(m_photos + "b.bmp"));
    EXPECT_TRUE(m_window->currentPhotoPath().isEmpty());
    EXPECT_TRUE(ui().TP1->isHidden());
    ASSERT_EQ(strip.itemCount(), 2);
    EXPECT_EQ(strip.ItemCaption(2), "c");

    // A photo deleted elsewhere: the item still goes; "全" shows what is left.
    QTest::mouseClick(ui().Fb1, Qt::RightButton, {}, strip.cellRect(2).center().toPoint());
    ASSERT_TRUE(QFile::remove(m_photos + "c.bmp"));
    ui().deleteAction->trigger();
    ui().picedit->hide();
    EXPECT_EQ(strip.itemCount(), 1);
    QFile::copy(m_photos + "a.bmp", m_photos + "e.bmp");
    ui().按钮2->click();
    ASSERT_EQ(strip.itemCount(), 2);
    EXPECT_EQ(strip.ItemCaption(2), "e");
    QTest::mouseClick(ui().Fb1, Qt::RightButton, {}, strip.cellRect(2).center().toPoint());
    EXPECT_EQ(m_window->currentPhotoPath(), m_photos + "e.bmp");
    ui().picedit->hide();

    // "关" hides the photo and the strip.
    ui().按钮1->click();
    EXPECT_TRUE(ui().Fb1->isHidden());
    EXPECT_TRUE(ui().TP1->isHidden());
    EXPECT_EQ(ui().V1->width(), ui().w1->width() - 15);
}

// A burst's photo names sort in the order the photos were taken (they
// share their time part; the random parts rise).
TEST_F(CaptureWindowTest, BurstPhotoNamesSortInShootingOrder)
{
    ASSERT_TRUE(openVideo());
    tick(ui().拍照音, false);
    tick(ui().拍照连拍, true);
    ui().连拍张->setText("6");
    clickLater(ui().拍照);
    ASSERT_TRUE(waitUntil(
        [&] { return m_window->thumbnails().itemCount() == 6 && ui().拍照->isEnabled(); }, 15000));
    const QStringList byName = filesIn(m_photos, "*.bmp");
    ASSERT_EQ(byName.size(), 6);
    QStringList byTime = byName;
    std::sort(byTime.begin(), byTime.end(), [&](const QString& a, const QString& b) {
        return QFileInfo(m_photos + a).lastModified() < QFileInfo(m_photos + b).lastModified();
    });
    EXPECT_EQ(byName, byTime);
}

// Limit 0 min 2 s, continuous: a chain of files of about 2 s each, each
// named after its own start, with no footage lost between them: the next
// file is opened before the previous one is finished, V1 never stops
// capturing, and the files together last as long as the recording did.
TEST_F(CaptureWindowTest, ContinuousRecordingLosesNoFootageBetweenFiles)
{
    ASSERT_TRUE(openVideo());
    tick(ui().是否限时, true);
    ui().分->setText("0");
    ui().秒->setText("2");
    tick(ui().是否连续, true);
    QSignalSpy started(ui().V1, &CaptureDevice::captureStarted);
    const QDateTime begun = QDateTime::currentDateTime();
    clickLater(ui().启动开始录像);
    ASSERT_TRUE(waitUntil([&] { return started.count() >= 1; }, 15000));
    QElapsedTimer span; // the recording's length, from V1's first file on
    span.start();
    EXPECT_EQ(ui().启动开始录像->text(), QStringLiteral("停止录像"));
    EXPECT_FALSE(ui().拍照->isEnabled());
    EXPECT_TRUE(waitUntil(
        [&] { return ui().录像状态->text().startsWith(QStringLiteral(" 已录像 00:00:0")); },
        10000));

    // Refusing the stop question changes nothing.
    auto refused = answerNextBox(QMessageBox::No);
    ui().启动开始录像->click();
    EXPECT_TRUE(waitUntil([&] { return refused->answered; }, 30000));
    EXPECT_EQ(refused->caption, QStringLiteral("温馨提示："));
    EXPECT_EQ(refused->text, QStringLiteral("录像正在进行中，您确认要停止录像？"));
    EXPECT_EQ(ui().启动开始录像->text(), QStringLiteral("停止录像"));
    EXPECT_TRUE(ui().V1->isCapturing());

    // Watched from a timer until the third file records: the recording
    // never pauses between two files.
    bool paused = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        paused = paused || !ui().V1->isCapturing() ||
                 ui().启动开始录像->text() != QStringLiteral("停止录像");
    });
    watch.start(10);
    ASSERT_TRUE(waitUntil([&] { return started.count() >= 3; }, 30000));
    watch.stop();
    EXPECT_FALSE(paused);
    auto accepted = answerNextBox(QMessageBox::Yes);
    ui().启动开始录像->click();
    EXPECT_TRUE(waitUntil([&] { return accepted->answered; }, 30000));
    const double recordedSeconds = span.elapsed() / 1000.0;
    EXPECT_FALSE(ui().V1->isCapturing());
    EXPECT_EQ(ui().录像状态->text(), QStringLiteral("录像已停止"));
    EXPECT_EQ(ui().启动开始录像->text(), QStringLiteral("开始录像"));
    EXPECT_TRUE(ui().拍照->isEnabled());
    waitForBackgroundWork();

    QStringList files = filesIn(m_videos, "*.Avi");
    ASSERT_EQ(files.size(), started.count()) << files.join(' ').toStdString();
    const auto opened = [&](const QString& name) {
        const QFileInfo info(m_videos + name);
        return info.birthTime().isValid() ? info.birthTime() : info.metadataChangeTime();
    };
    std::sort(files.begin(), files.end(),
              [&](const QString& a, const QString& b) { return opened(a) < opened(b); });
    double total = 0;
    for (int i = 0; i < files.size(); ++i) {
        const QString path = m_videos + files[i];
        const std::optional<QDateTime> named = dateTimeOfName(files[i]);
        ASSERT_TRUE(named.has_value()) << files[i].toStdString();
        EXPECT_LE(std::abs(named->secsTo(opened(files[i]))), 1) << files[i].toStdString();
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                "default=nw=1:nk=1", path});
        ASSERT_TRUE(probe.waitForFinished(30000));
        const double seconds = probe.readAllStandardOutput().trimmed().toDouble();
        total += seconds;
        if (i + 1 < files.size()) {
            EXPECT_NEAR(seconds, 2.0, 0.5) << files[i].toStdString();
            // The next file was there before this one was finished.
            if (QFileInfo(path).birthTime().isValid()) {
                EXPECT_LE(opened(files[i + 1]), QFileInfo(path).lastModified())
                    << files[i].toStdString();
            }
        }
        QProcess decode;
        decode.start("ffmpeg", {"-v", "error", "-i", path, "-f", "null", "-"});
        ASSERT_TRUE(decode.waitForFinished(30000));
        EXPECT_EQ(decode.exitCode(), 0);
        EXPECT_TRUE(decode.readAllStandardError().trimmed().isEmpty()) << files[i].toStdString();
    }
    EXPECT_LE(std::abs(begun.secsTo(opened(files.front()))), 2);
    // No holes: each hand-over costs at most about one frame period (66 ms).
    EXPECT_NEAR(total, recordedSeconds, 0.3 + 0.1 * files.size());
}

// The shutter sound is heard on the sound server with 拍照音 ticked, and
// nothing with it unticked.
TEST_F(CaptureWindowTest, ShutterSoundFollowsItsCheckBox)
{
    if (qEnvironmentVariableIsEmpty("ORVALO_TEST_SINK"))
        GTEST_SKIP() << "needs the PulseAudio null sink of ./orvalo.sh test";
    ASSERT_TRUE(openVideo());
    for (const bool on : {true, false}) {
        tick(ui().拍照音, on);
        const int loudest = loudestHeard([&] { clickLater(ui().拍照); }, 1500);
        ASSERT_GE(loudest, 0) << "the recorder did not start";
        if (on)
            EXPECT_GT(loudest, 3000);
        else
            EXPECT_LT(loudest, 200);
        ASSERT_TRUE(waitUntil([&] { return ui().拍照->isEnabled(); }, 5000));
    }
    EXPECT_EQ(filesIn(m_photos, "*.bmp").size(), 2);
}

} // namespace
