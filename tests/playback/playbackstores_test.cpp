// The playback window with frame stores: loading shows the first record,
// play steps through the records and stops at the end, pause and continue,
// slider jumps show the very record asked for, the time labels, stores that
// are empty or cannot be opened, the stores in the Jet format, and export.
#include "windowfixture.h"

#include "support/untouched.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include "store/storereader.h"

#include <functional>
#include <random>

namespace orvalo::test {
namespace {

const QString kStoreA = QStringLiteral("2013年5月8日14时3分9秒--(1)57");
const QString kStoreB = QStringLiteral("2013年5月8日15时--(2)21");

std::vector<BgrPicture> pictures(int count, int width = 160, int height = 120)
{
    return lavfiPictures(QString("testsrc2=size=%1x%2:rate=5").arg(width).arg(height), width,
                         height, count);
}

// V1's picture at `size`, as the control draws it.
QImage viewPicture(FrameRecordView* view, const QSize& size)
{
    view->resize(size);
    return view->grab().toImage().convertToFormat(QImage::Format_BGR888);
}

PixelRows viewOf(const QImage& image)
{
    return {image.constBits(), image.width(), image.height(), std::ptrdiff_t(image.bytesPerLine())};
}

class StorePlayback : public PlaybackWindowTest {
protected:
    void SetUp() override
    {
        m_pictures = pictures(3);
        if (m_pictures.size() != 3)
            GTEST_SKIP() << "ffmpeg command line not available";
        writeStore(kStoreA + ".Av", m_pictures);
        PlaybackWindowTest::SetUp();
        chooseSource(ui().D2);
    }
    std::vector<BgrPicture> m_pictures;
};

// Loading shows record 1 and the range 1 ... 3; play shows 2 and 3, then the
// slider goes back to 1, the button to "播放", and record 3 stays shown.
TEST_F(StorePlayback, PlaysToTheEndAndStops)
{
    choose(kStoreA);
    ASSERT_TRUE(waitShown(1));
    EXPECT_EQ(ui().播放条->minimum(), 1);
    EXPECT_EQ(ui().播放条->maximum(), 3);
    EXPECT_EQ(ui().播放条->value(), 1);
    EXPECT_EQ(m_window->PlayPosition(), 1);
    EXPECT_EQ(m_window->LastFrameId(), 3);
    EXPECT_TRUE(ui().超级按钮1->isEnabled());
    EXPECT_EQ(ui().时间显示->text(), QStringLiteral("2013年5月8日14时3分9秒"));
    EXPECT_EQ(m_window->windowTitle().left(6), QStringLiteral("录像回放 ["));

    ui().播放速度->setValue(ui().播放速度->minimum());
    ui().超级按钮1->click();
    EXPECT_TRUE(playing());
    EXPECT_EQ(ui().超级按钮1->tag(), QStringLiteral("2"));
    EXPECT_FALSE(ui().L1->isEnabled()); // sources, list and delete wait while it plays
    EXPECT_FALSE(ui().D1->isEnabled());
    EXPECT_FALSE(ui().删除按钮->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !playing(); }, 10000));
    EXPECT_EQ(shownIds(), (std::vector<qint64>{1, 2, 3}));
    EXPECT_EQ(ui().播放条->value(), 1);
    EXPECT_EQ(ui().超级按钮1->tag(), QStringLiteral("1"));
    EXPECT_EQ(m_window->storePlayer().shownId(), 3);
    EXPECT_TRUE(ui().L1->isEnabled());
    EXPECT_TRUE(ui().D2->isEnabled());
}

// Playing a store changes nothing on disk: the same files with the same
// contents while it plays and once it has played, on a writable folder and
// on one nobody may write (as read-only media), where it plays all the same.
class StoreLeftAlone : public StorePlayback, public ::testing::WithParamInterface<bool> {};

TEST_P(StoreLeftAlone, PlayingChangesNothingOnDisk)
{
    const bool readOnly = GetParam();
    const QString folder = m_home.video();
    ImmutableFiles immutable;
    if (readOnly) {
        if (!immutable.add(m_home.video(kStoreA + ".Av")))
            GTEST_SKIP() << "the file system has no immutable attribute";
        ASSERT_TRUE(immutable.add(folder));
    }
    const std::map<QString, QByteArray> before = folderState(folder);
    ASSERT_EQ(before.size(), 1u);
    choose(kStoreA);
    ASSERT_TRUE(waitShown(1));
    ui().播放速度->setValue(ui().播放速度->minimum());
    ui().超级按钮1->click();
    ASSERT_TRUE(waitUntil([&] { return !playing(); }, 10000));
    EXPECT_EQ(shownIds(), (std::vector<qint64>{1, 2, 3}));
    EXPECT_EQ(folderState(folder), before) << "while the store is open";
    chooseSource(ui().D1); // lets the store go
    EXPECT_EQ(folderState(folder), before) << "after";
}

INSTANTIATE_TEST_SUITE_P(Folders, StoreLeftAlone, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "ReadOnly" : "Writable");
                         });

// Pausing at record 2 and pressing play again goes on with record 3.
TEST_F(StorePlayback, PauseAndContinue)
{
    choose(kStoreA);
    ASSERT_TRUE(waitShown(1));
    ui().播放速度->setValue(ui().播放速度->maximum());
    QObject::connect(&m_window->storePlayer(), &StorePlayer::shown, m_window, [this](qint64 id) {
        if (id == 2 && playing())
            ui().超级按钮1->click();
    });
    ui().超级按钮1->click();
    ASSERT_TRUE(waitUntil([&] { return !playing(); }, 10000));
    EXPECT_EQ(shownIds(), (std::vector<qint64>{1, 2}));
    EXPECT_EQ(m_window->PlayPosition(), 2);
    EXPECT_EQ(ui().播放条->value(), 2);
    EXPECT_TRUE(m_window->PauseRequested());

    ui().超级按钮1->click();
    ASSERT_TRUE(waitShown(3));
    ASSERT_TRUE(waitUntil([&] { return !playing(); }, 10000));
    EXPECT_EQ(shownIds(), (std::vector<qint64>{1, 2, 3}));
}

// First and last records 75 s apart: "00:01:15" after the slash.
TEST_F(StorePlayback, ClockSpansTheStore)
{
    StoreSpec spec;
    spec.gapBefore = [](int k) { return k == 2 ? 75'000 - 400 : 0; };
    writeStore(kStoreB + ".Av", m_pictures, spec);
    chooseSource(ui().D2);
    choose(kStoreB);
    ASSERT_TRUE(waitShown(1));
    EXPECT_EQ(ui().当前时间->text(), QStringLiteral("00:00:00/00:01:15"));
    ui().播放条->setValue(3);
    ASSERT_TRUE(waitShown(3));
    EXPECT_EQ(ui().当前时间->text(), QStringLiteral("00:01:15/00:01:15"));
    EXPECT_EQ(ui().时间显示->text(), QStringLiteral("2013年5月8日14时4分24秒"));
}

// An empty store is reported, deleted and taken off the list, also right
// after another store has played; the other store stays.
TEST_F(StorePlayback, EmptyStoreIsDeletedAfterAnotherPlayed)
{
    FrameStoreWriter empty;
    Error error;
    ASSERT_TRUE(
        empty.create(QFile::encodeName(m_home.video(kStoreB + ".Av")).toStdString(), &error));
    empty.close();
    chooseSource(ui().D2);
    choose(kStoreA);
    ASSERT_TRUE(waitShown(1));
    ui().播放速度->setValue(ui().播放速度->minimum());
    ui().超级按钮1->click();
    ASSERT_TRUE(waitUntil([&] { return !playing(); }, 10000));

    const auto box = answerNextBox(QMessageBox::Ok);
    choose(kStoreB);
    ASSERT_TRUE(waitUntil([&] { return box->answered; }, 5000));
    EXPECT_EQ(box->text, QStringLiteral("此文件无影像，系统自动删除！"));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(m_home.video(kStoreB + ".Av")); }, 5000));
    EXPECT_EQ(rowOf(kStoreB), -1);
    EXPECT_EQ(ui().L1->count(), 1);
    EXPECT_FALSE(ui().删除按钮->isEnabled());
    EXPECT_FALSE(ui().超级按钮1->isEnabled());
    EXPECT_TRUE(ui().L1->isEnabled());
    EXPECT_TRUE(QFile::exists(m_home.video(kStoreA + ".Av")));
}

// Stores that cannot be opened are never deleted; the window says why.
TEST_F(StorePlayback, UnreadableStoreIsKept)
{
    QFile text(m_home.video("text.Av"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no store");
    text.close();
    QFile jet(m_home.video("cut.Av"));
    ASSERT_TRUE(jet.open(QIODevice::WriteOnly));
    jet.write(QByteArray("\0\1\0\0Standard Jet DB\0", 20) + QByteArray(2000, '\0'));
    jet.close();
    chooseSource(ui().D2);
    for (const QString& name : {QStringLiteral("text"), QStringLiteral("cut")}) {
        choose(name);
        EXPECT_TRUE(ui().时间显示->text().startsWith(QStringLiteral("无法打开")))
            << name.toStdString();
        EXPECT_TRUE(QFile::exists(m_home.video(name + ".Av")));
        EXPECT_GE(rowOf(name), 0);
        EXPECT_TRUE(ui().L1->isEnabled());
        EXPECT_FALSE(ui().超级按钮1->isEnabled());
    }
}

// Jumps of the slider to records in any order show the picture of that
// record, not a smear of the records between (PSNR against the source).
TEST_F(StorePlayback, SliderJumpsShowThatRecord)
{
    const std::vector<BgrPicture> source = pictures(45, 320, 240);
    ASSERT_EQ(source.size(), 45u);
    writeStore(kStoreB + ".Av", source);
    chooseSource(ui().D2);
    choose(kStoreB);
    ASSERT_TRUE(waitShown(1));
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> any(1, 45);
    std::vector<int> jumps{45, 44, 2, 11, 10, 12, 30};
    for (int i = 0; i < 12; ++i)
        jumps.push_back(any(random));
    int at = 1;
    for (int id : jumps) {
        if (id == at)
            continue;
        ui().播放条->setValue(id);
        ASSERT_TRUE(waitShown(id)) << "record " << id;
        EXPECT_TRUE(m_shown.back().pictureShown);
        const QImage shown = viewPicture(ui().V1, QSize(320, 240));
        EXPECT_GE(psnr(viewOf(shown), source[std::size_t(id - 1)].view()), 30.0) << "record " << id;
        at = id;
    }
}

// The picture of record `id` of the store at `path`, decoded from its first
// record on.
BgrPicture decodedRecord(const QString& path, qint64 id)
{
    Error error;
    const std::unique_ptr<StoreReader> reader =
        openStoreReader(QFile::encodeName(path).toStdString(), &error);
    FrameRecordDecoder decoder;
    BgrPicture picture;
    for (qint64 k = 1; reader && k <= id; ++k) {
        StoreRecord record;
        if (reader->read(k, &record, &error) == ReadStatus::Ok)
            decoder.decode(record.pic, picture, &error);
    }
    return picture;
}

// The saved file is a new 24-bit BMP of the record's own picture at its
// own size (160 x 120, not V1's 608 x 456), with the user's usual mode.
TEST_F(StorePlayback, SavesTheShownRecordAtItsOwnSize)
{
    choose(kStoreA);
    ASSERT_TRUE(waitShown(1));
    ui().播放条->setValue(2);
    ASSERT_TRUE(waitShown(2));
    const UmaskFor mask(022);
    const QString target = m_home.path("record.bmp");
    const auto answered = answerFileDialog(target);
    ui().保存按钮->click();
    EXPECT_TRUE(waitUntil([&] { return *answered; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(target); }, 5000));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(quint8(bytes[28]), 24); // bits per pixel
    const QImage saved = QImage(target).convertToFormat(QImage::Format_BGR888);
    EXPECT_EQ(saved.size(), QSize(160, 120));
    EXPECT_NE(saved.size(), ui().V1->size());
    const BgrPicture record = decodedRecord(m_home.video(kStoreA + ".Av"), 2);
    EXPECT_GE(psnr(viewOf(saved), record.view()), 60.0);
    EXPECT_EQ(modeOf(target), 0644);
}

struct DamageCase {
    const char* name;
    std::function<void(std::vector<std::uint8_t>& pic)> damage;
};

class DamagedRecordPlayback : public PlaybackWindowTest,
                              public ::testing::WithParamInterface<DamageCase> {};

// Record 4 of 20 (key frames at 1 and 11) is damaged. Play says it was
// skipped and goes on drawing records 5 ... 10, which decode on from record
// 3, instead of standing still until the key frame at 11; a jump past the
// damaged record draws the record asked for.
TEST_P(DamagedRecordPlayback, IsSkippedAndPlayGoesOn)
{
    const std::vector<BgrPicture> source = pictures(20);
    if (source.size() != 20)
        GTEST_SKIP() << "ffmpeg command line not available";
    StoreSpec spec;
    spec.damage = [&](int k, std::vector<std::uint8_t>& pic) {
        if (k == 3)
            GetParam().damage(pic);
    };
    writeStore(kStoreB + ".Av", source, spec);
    chooseSource(ui().D2);
    choose(kStoreB);
    ASSERT_TRUE(waitShown(1));
    ui().播放速度->setValue(ui().播放速度->minimum());
    ui().超级按钮1->click();
    ASSERT_TRUE(waitUntil([&] { return !playing(); }, 20000));
    ASSERT_EQ(m_shown.size(), 20u);
    for (const ShownRecord& r : m_shown) {
        EXPECT_EQ(r.pictureShown, r.id != 4) << "record " << r.id;
        if (r.id == 4) {
            EXPECT_TRUE(r.status.contains(QStringLiteral("第4条记录已损坏，已跳过")))
                << r.status.toStdString();
        }
    }
    EXPECT_EQ(m_window->storePlayer().shownId(), 20);
    EXPECT_TRUE(ui().时间显示->text().contains(QStringLiteral("已跳过1条损坏的记录")))
        << ui().时间显示->text().toStdString();

    ui().播放条->setValue(7);
    ASSERT_TRUE(waitShown(7));
    EXPECT_TRUE(m_shown.back().pictureShown);
    EXPECT_EQ(m_window->storePlayer().shownId(), 7);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DamagedRecordPlayback,
    ::testing::Values(
        DamageCase{"Empty", [](std::vector<std::uint8_t>& pic) { pic.clear(); }},
        DamageCase{"NotARecord", [](std::vector<std::uint8_t>& pic) { pic[0] = 'X'; }},
        DamageCase{"CutShort", [](std::vector<std::uint8_t>& pic) { pic.resize(30); }},
        DamageCase{
            "GarbageData",
            [](std::vector<std::uint8_t>& pic) { std::fill(pic.begin() + 52, pic.end(), 0xFF); }}),
    [](const auto& info) { return std::string(info.param.name); });

class LegacyPlayback : public PlaybackWindowTest {
protected:
    void SetUp() override
    {
        if (!legacyFixturesPresent())
            GTEST_SKIP() << "legacy fixtures not present";
        for (const QString& fixture : {kLegacyStore, kLegacyEmptyStore}) {
            const QString copy = m_home.video(QFileInfo(fixture).fileName());
            ASSERT_TRUE(QFile::copy(fixture, copy));
            QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        PlaybackWindowTest::SetUp();
        chooseSource(ui().D2);
    }
    const QString m_store = QFileInfo(kLegacyStore).completeBaseName();
    const QString m_empty = QFileInfo(kLegacyEmptyStore).completeBaseName();
};

// The 30 Windows Media Video 9 records play in order, each drawn, the first
// one as the reference picture; the file is not changed.
TEST_F(LegacyPlayback, PlaysInOrder)
{
    QFile before(m_home.video(m_store + ".Av"));
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();

    choose(m_store);
    ASSERT_TRUE(waitShown(1));
    EXPECT_EQ(ui().当前时间->text(), QStringLiteral("00:00:00/00:00:05"));
    const QImage reference =
        QImage(kLegacyFixtures + "frame0.png").convertToFormat(QImage::Format_BGR888);
    EXPECT_GE(psnr(viewOf(viewPicture(ui().V1, QSize(720, 480))), viewOf(reference)), 35.0);

    ui().播放速度->setValue(ui().播放速度->minimum());
    ui().超级按钮1->click();
    ASSERT_TRUE(waitUntil([&] { return !playing(); }, 20000));
    ASSERT_EQ(m_shown.size(), 30u);
    for (std::size_t k = 0; k < m_shown.size(); ++k) {
        EXPECT_EQ(m_shown[k].id, qint64(k + 1));
        EXPECT_TRUE(m_shown[k].pictureShown) << "record " << k + 1;
    }
    EXPECT_EQ(ui().时间显示->text(), QStringLiteral("2013年5月8日14时3分14秒"));
    QFile after(m_home.video(m_store + ".Av"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
}

TEST_F(LegacyPlayback, EmptyStoreGoesThroughTheEmptyStoreFlow)
{
    const auto box = answerNextBox(QMessageBox::Ok);
    choose(m_empty);
    ASSERT_TRUE(waitUntil([&] { return box->answered; }, 5000));
    EXPECT_EQ(box->text, QStringLiteral("此文件无影像，系统自动删除！"));
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(m_home.video(m_empty + ".Av")); }, 5000));
    EXPECT_EQ(rowOf(m_empty), -1);
    EXPECT_GE(rowOf(m_store), 0);
}

// Export from L1's menu: a video of 30 pictures, reported when done.
TEST_F(LegacyPlayback, ExportsFromTheListMenu)
{
    const QString out = m_home.video("legacy.mkv");
    const int row = rowOf(m_store);
    ASSERT_GE(row, 0);
    const QRect place = ui().L1->visualItemRect(ui().L1->item(row));
    const auto menu = std::make_shared<bool>(false);
    auto* poll = new QTimer(m_window);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup)
            return;
        *menu = true;
        poll->deleteLater();
        popup->setActiveAction(popup->actions().value(0));
        QTest::keyClick(popup, Qt::Key_Return);
    });
    poll->start(20);
    const auto dialog = answerFileDialog(out);
    const auto box = answerNextBox(QMessageBox::Ok);
    emit ui().L1->customContextMenuRequested(place.center());
    ASSERT_TRUE(waitUntil([&] { return box->answered; }, 60000));
    EXPECT_TRUE(*menu);
    EXPECT_TRUE(*dialog);
    EXPECT_TRUE(box->text.startsWith(QStringLiteral("已导出 30 帧"))) << box->text.toStdString();
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_packets", "-show_entries",
                            "stream=nb_read_packets", "-of", "csv=p=0", out});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), QByteArray("30"));
}

} // namespace
} // namespace orvalo::test
