// The playback window with recordings and photos: the time labels from the
// file's own frame rate, playing to the end (also a recording cut off by a
// killed recorder), deleting exactly the chosen file, saving the shown
// picture, closing while a store plays and opening the window again.
#include "avitesting.h"
#include "windowfixture.h"

namespace orvalo::test {
namespace {

const QString kRecording = QStringLiteral("2013年5月8日14时3分9秒--57");

class RecordingPlayback : public PlaybackWindowTest {
protected:
    void SetUp() override
    {
        // Lower-case ".avi": listed without it all the same.
        if (!makeAvi(m_home.video(kRecording + ".avi"), 9, 270))
            GTEST_SKIP() << "ffmpeg command line not available";
        PlaybackWindowTest::SetUp();
    }
    AviPlayer* player() const { return ui().G1; }
};

// 270 pictures at 9 a second: 00:00:30 in all; at picture 135 the clock
// reads 00:00:15 and the date-time is the start plus 15 s.
TEST_F(RecordingPlayback, LabelsCountWithTheFilesRate)
{
    choose(kRecording);
    EXPECT_EQ(ui().当前时间->text(), QStringLiteral("00:00:00/00:00:30"));
    EXPECT_EQ(player()->totalFrames(), 270);
    EXPECT_TRUE(ui().超级按钮1->isEnabled());
    EXPECT_TRUE(ui().播放条->isEnabled());
    ASSERT_TRUE(waitUntil(
        [&] { return ui().时间显示->text() == QStringLiteral("2013年5月8日14时3分9秒"); }, 5000));
    player()->setCurrentFrame(135);
    ASSERT_TRUE(waitUntil(
        [&] { return ui().当前时间->text() == QStringLiteral("00:00:15/00:00:30"); }, 5000));
    EXPECT_EQ(ui().时间显示->text(), QStringLiteral("2013年5月8日14时3分24秒"));
}

// A recording at 15 pictures a second lasting 10 s shows 00:00:10.
TEST_F(RecordingPlayback, FifteenPerSecond)
{
    ASSERT_TRUE(makeAvi(m_home.video("fast.avi"), 15, 150));
    chooseSource(ui().D1);
    choose("fast");
    EXPECT_EQ(ui().当前时间->text(), QStringLiteral("00:00:00/00:00:10"));
    // No "--" in the name: no date-time once the clock has followed G1.
    EXPECT_TRUE(waitUntil([&] { return ui().时间显示->text().isEmpty(); }, 5000));
}

TEST_F(RecordingPlayback, PlaysToTheEnd)
{
    choose(kRecording);
    ui().播放速度->setValue(ui().播放速度->minimum()); // four times the recorded speed
    EXPECT_NEAR(player()->speed(), 0.25, 0.001);
    ui().超级按钮1->click();
    ASSERT_TRUE(waitUntil([&] { return playing(); }, 5000));
    EXPECT_FALSE(ui().L1->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !playing(); }, 30000));
    EXPECT_EQ(player()->currentFrame(), 270);
    EXPECT_EQ(ui().当前时间->text(), QStringLiteral("00:00:30/00:00:30"));
    EXPECT_TRUE(ui().L1->isEnabled());
}

// A recording whose recorder was killed plays to its last picture.
TEST_F(RecordingPlayback, CutOffRecordingPlaysToItsLastPicture)
{
    ASSERT_TRUE(makeCutOffAvi(m_home.video("2013年5月8日15时--12.Avi"), 90));
    chooseSource(ui().D1);
    choose("2013年5月8日15时--12");
    ASSERT_TRUE(player()->isLoaded()) << player()->lastError().toStdString();
    const qint64 total = player()->totalFrames();
    EXPECT_GT(total, 10);
    ui().播放速度->setValue(ui().播放速度->minimum());
    ui().超级按钮1->click();
    ASSERT_TRUE(waitUntil([&] { return playing(); }, 5000));
    ASSERT_TRUE(waitUntil([&] { return !playing(); }, 30000));
    EXPECT_EQ(player()->currentFrame(), total);
}

// No keeps file, item and button; Yes removes exactly that file.
TEST_F(RecordingPlayback, DeletesExactlyTheChosenFile)
{
    ASSERT_TRUE(makeAvi(m_home.video("other.Avi"), 9, 20));
    QFile photo(m_home.photo(kRecording + ".bmp"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.close();
    chooseSource(ui().D1);
    choose(kRecording);
    EXPECT_TRUE(ui().删除按钮->isEnabled());

    auto box = answerNextBox(QMessageBox::No);
    ui().删除按钮->click();
    EXPECT_TRUE(waitUntil([&] { return box->answered; }, 30000));
    EXPECT_EQ(box->text, QStringLiteral("您确认要删除文件吗，删除后不能恢复！"));
    EXPECT_EQ(box->caption, QStringLiteral("温馨提示："));
    EXPECT_TRUE(QFile::exists(m_home.video(kRecording + ".avi")));
    EXPECT_GE(rowOf(kRecording), 0);
    EXPECT_TRUE(ui().删除按钮->isEnabled());

    box = answerNextBox(QMessageBox::Yes);
    ui().删除按钮->click();
    EXPECT_TRUE(waitUntil([&] { return box->answered; }, 30000));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(m_home.video(kRecording + ".avi")); }, 5000));
    EXPECT_EQ(rowOf(kRecording), -1);
    EXPECT_FALSE(ui().删除按钮->isEnabled());
    EXPECT_TRUE(QFile::exists(m_home.video("other.Avi")));
    EXPECT_TRUE(QFile::exists(m_home.photo(kRecording + ".bmp")));
    EXPECT_TRUE(player()->fileName().isEmpty());

    // With nothing chosen the button asks nothing (a box would block here)
    // and turns itself off.
    ui().删除按钮->setEnabled(true);
    ui().删除按钮->click();
    EXPECT_FALSE(ui().删除按钮->isEnabled());
}

struct BmpHeader {
    int bits = 0;
    int width = 0;
    int height = 0;
};

BmpHeader bmpHeader(const QByteArray& bytes)
{
    BmpHeader h;
    if (bytes.size() < 54 || !bytes.startsWith("BM"))
        return h;
    auto get = [&](int at, int size) {
        int v = 0;
        for (int i = size - 1; i >= 0; --i)
            v = (v << 8) | quint8(bytes[at + i]);
        return v;
    };
    h.width = get(18, 4);
    h.height = get(22, 4);
    h.bits = get(28, 2);
    return h;
}

// The saved file is a new 24-bit BMP of the recording's picture at its own
// size (160 x 120, not G1's 608 x 456), with the user's usual mode;
// cancelling writes nothing.
TEST_F(RecordingPlayback, SavesTheShownPictureAtItsOwnSize)
{
    choose(kRecording);
    ASSERT_TRUE(waitUntil([&] { return !player()->picture().isNull(); }, 5000));
    const QString target = m_home.path("shot.bmp");
    auto answered = answerFileDialog(QString());
    ui().保存按钮->click();
    EXPECT_TRUE(waitUntil([&] { return *answered; }, 30000));
    EXPECT_FALSE(QFile::exists(target));

    const UmaskFor mask(022);
    answered = answerFileDialog(target);
    ui().保存按钮->click();
    EXPECT_TRUE(waitUntil([&] { return *answered; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(target); }, 5000));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const BmpHeader header = bmpHeader(file.readAll());
    EXPECT_EQ(header.bits, 24);
    EXPECT_EQ(header.width, 160);
    EXPECT_EQ(header.height, 120);
    EXPECT_NE(QSize(header.width, header.height), player()->size());
    const QImage saved = QImage(target).convertToFormat(QImage::Format_RGB888);
    EXPECT_TRUE(saved == player()->picture().convertToFormat(QImage::Format_RGB888));
    EXPECT_EQ(modeOf(target), 0644);
}

TEST_F(PlaybackWindowTest, OpensAsDescribed)
{
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("录像回放"));
    EXPECT_EQ(m_window->size(), QSize(875, 565));
    EXPECT_EQ(m_window->source(), PlaybackSource::Recordings);
    EXPECT_TRUE(ui().D1->isChecked());
    EXPECT_TRUE(ui().G1->isVisible());
    EXPECT_FALSE(ui().V1->isVisible());
    EXPECT_FALSE(ui().T1->isVisible());
    EXPECT_FALSE(ui().保存按钮->isVisible());
    EXPECT_FALSE(ui().删除按钮->isEnabled());
    EXPECT_FALSE(ui().超级按钮1->isEnabled());
    EXPECT_EQ(ui().超级按钮1->toolTip(), QStringLiteral("播放"));
    EXPECT_EQ(ui().超级按钮1->tag(), QStringLiteral("1"));
    EXPECT_EQ(ui().超级按钮1->size(), QSize(38, 32));
    EXPECT_EQ(ui().播放条->maximum(), 100);
    EXPECT_EQ(ui().播放速度->value(), 15000);
    EXPECT_EQ(ui().透明标签1->text(), QStringLiteral("文件选择："));
    // The layout at 875 x 565.
    EXPECT_EQ(ui().w1->size(), QSize(623, 471));
    for (QWidget* view : {static_cast<QWidget*>(ui().V1), static_cast<QWidget*>(ui().G1),
                          static_cast<QWidget*>(ui().T1)})
        EXPECT_EQ(view->geometry(), QRect(8, 8, 608, 456));
    EXPECT_EQ(ui().w2->x(), 645);
    EXPECT_EQ(ui().w2->height(), 521);
    EXPECT_EQ(ui().L1->height(), 421);
    EXPECT_EQ(ui().删除按钮->y(), 481);
    EXPECT_EQ(ui().保存按钮->y(), 481);
    EXPECT_EQ(ui().w3->y(), 506);
    EXPECT_EQ(ui().w3->width(), 623);
}

TEST_F(PlaybackWindowTest, PhotosShowInT1)
{
    QImage photo(64, 48, QImage::Format_RGB888);
    photo.fill(Qt::darkCyan);
    ASSERT_TRUE(photo.save(m_home.photo("2013年5月8日14时3分9秒--11.bmp")));
    chooseSource(ui().D3);
    EXPECT_TRUE(ui().T1->isVisible());
    EXPECT_FALSE(ui().G1->isVisible());
    EXPECT_FALSE(ui().V1->isVisible());
    EXPECT_FALSE(ui().保存按钮->isVisible());
    choose("2013年5月8日14时3分9秒--11");
    ASSERT_TRUE(waitUntil([&] { return !ui().T1->pixmap().isNull(); }, 5000));
    EXPECT_EQ(ui().T1->pixmap().size(), QSize(64, 48));
    EXPECT_FALSE(ui().时间显示->isVisible());
    EXPECT_TRUE(ui().删除按钮->isEnabled());
}

// Closing while a store plays stops it at once and the window goes.
TEST_F(PlaybackWindowTest, ClosesWhileAStorePlays)
{
    const std::vector<BgrPicture> source =
        lavfiPictures("testsrc2=size=160x120:rate=5", 160, 120, 30);
    if (source.size() != 30)
        GTEST_SKIP() << "ffmpeg command line not available";
    writeStore("2013年5月8日14时--(1)20.Av", source);
    chooseSource(ui().D2);
    choose("2013年5月8日14时--(1)20");
    ASSERT_TRUE(waitShown(1));
    ui().超级按钮1->click(); // 0.15 s between records: still playing when it closes
    ASSERT_TRUE(waitUntil([&] { return m_shown.size() >= 3; }, 10000));
    ASSERT_TRUE(playing());
    m_window->close();
    EXPECT_TRUE(waitUntil([&] { return m_window.isNull(); }, 5000));
}

// A window opened again after the stores lists recordings and plays a
// chosen item as a recording.
TEST_F(PlaybackWindowTest, OpensAgainOnRecordings)
{
    if (!makeAvi(m_home.video("2013年5月8日14时--31.Avi"), 9, 18))
        GTEST_SKIP() << "ffmpeg command line not available";
    QFile store(m_home.video("2013年5月8日14时--(1)20.Av"));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.close();
    chooseSource(ui().D2);
    EXPECT_GE(rowOf("2013年5月8日14时--(1)20"), 0);
    m_window->close();
    ASSERT_TRUE(waitUntil([&] { return m_window.isNull(); }, 5000));
    open();
    EXPECT_EQ(m_window->source(), PlaybackSource::Recordings);
    EXPECT_EQ(rowOf("2013年5月8日14时--(1)20"), -1);
    choose("2013年5月8日14时--31");
    EXPECT_TRUE(ui().G1->isLoaded());
    EXPECT_EQ(ui().G1->totalFrames(), 18);
}

} // namespace
} // namespace orvalo::test
