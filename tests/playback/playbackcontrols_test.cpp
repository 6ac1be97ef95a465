// The playback window's controls over both kinds of video: the title and the
// time labels follow what is loaded, the store list's menu opens on the
// first right-click, a click on the position bar jumps there, and the
// date-time label stays clear of the picture's own time stamp.
#include "avitesting.h"
#include "windowfixture.h"

#include <QTest>

namespace orvalo::test {
namespace {

const QString kRecording = QStringLiteral("2013年5月8日14时3分9秒--57");
const QString kStore = QStringLiteral("2013年5月8日14时3分9秒--(1)57");
const QString kOtherStore = QStringLiteral("2013年5月8日15时--(2)21");

// A home with one recording (270 pictures at 9 a second) and two stores
// (45 records of 160 x 120 and 10 of 320 x 180).
class ControlsTest : public PlaybackWindowTest {
protected:
    void SetUp() override
    {
        const std::vector<BgrPicture> small =
            lavfiPictures("testsrc2=size=160x120:rate=5", 160, 120, 45);
        const std::vector<BgrPicture> wide =
            lavfiPictures("testsrc2=size=320x180:rate=5", 320, 180, 10);
        if (small.size() != 45 || wide.size() != 10 ||
            !makeAvi(m_home.video(kRecording + ".Avi"), 9, 270))
            GTEST_SKIP() << "ffmpeg command line not available";
        writeStore(kStore + ".Av", small);
        writeStore(kOtherStore + ".Av", wide);
        PlaybackWindowTest::SetUp();
    }

    // Chooses `text` in the list of the source of `button` and waits for
    // its first picture.
    void load(QRadioButton* button, const QString& text)
    {
        chooseSource(button);
        choose(text);
        if (button == ui().D2)
            ASSERT_TRUE(waitShown(1));
        else
            ASSERT_TRUE(waitUntil([&] { return !ui().G1->picture().isNull(); }, 5000));
        ASSERT_TRUE(waitUntil(
            [&] { return m_window->windowTitle().startsWith(QStringLiteral("录像回放 [")); },
            5000));
        ASSERT_TRUE(waitUntil([&] { return !ui().时间显示->text().isEmpty(); }, 5000));
    }
};

// ---------------------------------------------------------------- title and time

enum class Then { ChooseRecordings, ChooseStores, ChoosePhotos, DeleteIt };

struct ForgetCase {
    const char* name;
    bool store; // a store is loaded, else the recording
    Then then;
};

class ForgetsTheItem : public ControlsTest, public ::testing::WithParamInterface<ForgetCase> {};

// Once the item is no longer loaded (another list, or the item deleted),
// the title and the time labels no longer show it.
TEST_P(ForgetsTheItem, TitleAndTimeFollow)
{
    const ForgetCase& c = GetParam();
    if (c.store)
        load(ui().D2, kStore);
    else
        load(ui().D1, kRecording);
    switch (c.then) {
    case Then::ChooseRecordings:
        chooseSource(ui().D1);
        break;
    case Then::ChooseStores:
        chooseSource(ui().D2);
        break;
    case Then::ChoosePhotos:
        chooseSource(ui().D3);
        break;
    case Then::DeleteIt: {
        const QString file =
            c.store ? m_home.video(kStore + ".Av") : m_home.video(kRecording + ".Avi");
        const auto box = answerNextBox(QMessageBox::Yes);
        ui().删除按钮->click();
        ASSERT_TRUE(waitUntil([&] { return box->answered; }, 30000));
        ASSERT_TRUE(waitUntil([&] { return !QFile::exists(file); }, 5000));
        break;
    }
    }
    waitFor(100); // answers still on their way do not bring the item back
    EXPECT_EQ(m_window->windowTitle(), QStringLiteral("录像回放"));
    EXPECT_EQ(ui().时间显示->text(), QString());
    EXPECT_FALSE(ui().时间显示->isVisible());
    EXPECT_EQ(ui().当前时间->text(), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForgetsTheItem,
    ::testing::Values(ForgetCase{"RecordingThenStores", false, Then::ChooseStores},
                      ForgetCase{"RecordingThenPhotos", false, Then::ChoosePhotos},
                      ForgetCase{"StoreThenRecordings", true, Then::ChooseRecordings},
                      ForgetCase{"StoreThenPhotos", true, Then::ChoosePhotos},
                      ForgetCase{"RecordingDeleted", false, Then::DeleteIt},
                      ForgetCase{"StoreDeleted", true, Then::DeleteIt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the store menu

// A right-click on a store other than the one loaded opens its menu at once,
// for that store, and leaves the loaded one as it is.
TEST_F(ControlsTest, StoreMenuOpensOnTheFirstRightClick)
{
    load(ui().D2, kStore);
    const int row = rowOf(kOtherStore);
    ASSERT_GE(row, 0);
    const auto offered = std::make_shared<QString>();
    const auto menuSeen = std::make_shared<bool>(false);
    auto* poll = new QTimer(m_window);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            *menuSeen = true;
            menu->setActiveAction(menu->actions().value(0));
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                *offered = name->text();
            dialog->reject();
            poll->deleteLater();
        }
    });
    poll->start(20);
    // Through the window, as the window system delivers a right-click: the
    // press, then the context-menu event Qt makes of it.
    QWidget* viewport = ui().L1->viewport();
    const QPoint at =
        viewport->mapTo(m_window, ui().L1->visualItemRect(ui().L1->item(row)).center());
    QTest::mouseClick(m_window->windowHandle(), Qt::RightButton, {}, at);
    ASSERT_TRUE(waitUntil([&] { return !offered->isEmpty(); }, 5000)) << "no menu";
    EXPECT_TRUE(*menuSeen);
    EXPECT_EQ(*offered, kOtherStore + QStringLiteral(".mkv"));
    EXPECT_EQ(ui().L1->currentRow(), rowOf(kStore));
    EXPECT_EQ(m_window->storePlayer().info().path, m_home.video(kStore + ".Av"));
}

// ---------------------------------------------------------------- the position bar

struct JumpCase {
    const char* name;
    bool store;
    double at; // where along the bar, 0 ... 1
};

class PositionBarClick : public ControlsTest, public ::testing::WithParamInterface<JumpCase> {};

// A click on the bar puts the position under the mouse (not one page on
// from where it was) and the player goes there.
TEST_P(PositionBarClick, JumpsThere)
{
    const JumpCase& c = GetParam();
    if (c.store)
        load(ui().D2, kStore);
    else
        load(ui().D1, kRecording);
    QSlider* bar = ui().播放条;
    const int before = bar->value();
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(int(bar->width() * c.at), bar->height() / 2));
    const double span = bar->maximum() - bar->minimum();
    const double wanted = bar->minimum() + span * c.at;
    EXPECT_NEAR(bar->value(), wanted, span * 0.06) << "from " << before;
    if (c.store) {
        ASSERT_TRUE(waitShown(bar->value()));
        EXPECT_TRUE(m_shown.back().pictureShown);
        EXPECT_EQ(m_window->storePlayer().shownId(), bar->value());
    } else {
        const qint64 frame = qint64(bar->value()) * ui().G1->totalFrames() / bar->maximum();
        EXPECT_TRUE(waitUntil([&] { return ui().G1->currentFrame() == frame; }, 5000))
            << ui().G1->currentFrame() << " for " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PositionBarClick,
                         ::testing::Values(JumpCase{"RecordingThreeQuarters", false, 0.75},
                                           JumpCase{"RecordingNearTheStart", false, 0.2},
                                           JumpCase{"StoreThreeQuarters", true, 0.75},
                                           JumpCase{"StoreMiddle", true, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the date-time label

struct LabelCase {
    const char* name;
    bool store;
    const char* item;
    QSize picture;        // its own size; empty: it fills the view
    bool belowThePicture; // the picture leaves a band below it
};

class DateTimeLabel : public ControlsTest, public ::testing::WithParamInterface<LabelCase> {};

// Luminance of a pixel.
int lumaOf(QRgb p)
{
    return (qRed(p) * 299 + qGreen(p) * 587 + qBlue(p) * 114) / 1000;
}

// The label shows whole, inside the view, clear of the top-left corner where
// cameras print their own time stamp, and reads as light text on a dark band.
TEST_P(DateTimeLabel, StaysClearOfThePicturesStamp)
{
    const LabelCase& c = GetParam();
    load(c.store ? ui().D2 : ui().D1, QString::fromUtf8(c.item));
    QLabel* label = ui().时间显示;
    ASSERT_TRUE(label->isVisible());
    QWidget* view = c.store ? static_cast<QWidget*>(ui().V1) : static_cast<QWidget*>(ui().G1);
    const QRect picture =
        PictureBox::pictureRect(view->size(), c.picture).translated(view->geometry().topLeft());
    const QRect stamp(picture.topLeft(), QSize(picture.width() * 2 / 5, picture.height() / 6));
    const QRect place = label->geometry(); // both in w1
    EXPECT_FALSE(place.intersects(stamp)) << "label over the picture's own time stamp";
    EXPECT_TRUE(view->geometry().contains(place));
    EXPECT_GE(place.width(), label->sizeHint().width()) << "text cut off";
    if (c.belowThePicture) {
        EXPECT_GT(place.top(), picture.bottom());
    }

    const QImage shot = ui().w1->grab(place).toImage();
    int bright = 0;
    qint64 sum = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const int l = lumaOf(shot.pixel(x, y));
            sum += l;
            bright += l > 200;
        }
    }
    const qint64 pixels = qint64(shot.width()) * shot.height();
    ASSERT_GT(pixels, 0);
    EXPECT_LT(sum / pixels, 110) << "no dark band behind the text";
    EXPECT_GT(bright, 10) << "no light text";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DateTimeLabel,
    ::testing::Values(
        LabelCase{"Recording", false, "2013年5月8日14时3分9秒--57", {}, false},
        LabelCase{"StoreFillingTheView", true, "2013年5月8日14时3分9秒--(1)57", {160, 120}, false},
        LabelCase{"WideStore", true, "2013年5月8日15时--(2)21", {320, 180}, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace orvalo::test
