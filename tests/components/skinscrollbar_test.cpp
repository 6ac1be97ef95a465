// SkinScrollBar on a real host: geometry, hit test, and input from real mouse
// and wheel events, with the repeat timer's ticks delivered by the test.
#define QTEST_QPA_MOUSE_HANDLING // QTest mouse input goes through the window system layer
#include "skin/skinscrollbar.h"

#include "componentfixtures.h"

#include <QTimerEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <vector>

namespace orvalo {
namespace {

constexpr int kHourMs = 3600 * 1000;

// A 300 x 220 host with the bar 200 high, range 1 .. 101 unless given.
class BarHost {
public:
    explicit BarHost(SkinScrollBarOptions options = {.maximum = 101}) : window(QSize(320, 240))
    {
        host = new QWidget(&window);
        host->setGeometry(10, 10, 300, 220);
        bar.setRepeatInterval(kHourMs); // ticks come from the test only
        bar.Attach(host, options);
        bar.setVisible(true);
        bar.setBarHeight(200);
        bar.setChangeHandler([this](int position) { changes.push_back(position); });
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void tick()
    {
        ASSERT_NE(bar.repeatTimerId(), 0);
        QTimerEvent event(bar.repeatTimerId());
        QCoreApplication::sendEvent(host, &event);
    }
    void wheel(int delta)
    {
        const QPointF at(100, 100);
        QWheelEvent event(at, host->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(host, &event);
    }

    test::BackgroundWindow window;
    QWidget* host = nullptr;
    SkinScrollBar bar;
    std::vector<int> changes;
};

// ---------------------------------------------------------------------------
// Geometry and hit test

TEST(SkinScrollBarGeometry, PlacesBarArrowsAndThumb)
{
    BarHost h;
    EXPECT_EQ(h.bar.barRect(), QRect(282, 2, 17, 200));
    EXPECT_EQ(h.bar.upArrowRect(), QRect(283, 2, 15, 15));
    EXPECT_EQ(h.bar.downArrowRect(), QRect(283, 186, 15, 15));
    // ty = 17 + floor((p - 1) * (200 - 30 - 30) / 100)
    const std::pair<int, int> cases[] = {{1, 17}, {2, 18}, {51, 87}, {100, 155}, {101, 157}};
    for (const auto& [position, top] : cases) {
        h.bar.setPosition(position);
        EXPECT_EQ(h.bar.thumbRect(), QRect(283, top, 15, 30)) << "position " << position;
    }
    h.bar.setThumbLength(60); // ty = 17 + floor(50 * 110 / 100)
    h.bar.setPosition(51);
    EXPECT_EQ(h.bar.thumbRect(), QRect(283, 72, 15, 60));
}

// An empty range, or a thumb too long to travel, keeps the thumb at the top
// instead of dividing by zero.
TEST(SkinScrollBarGeometry, DegenerateRangesKeepTheThumbAtTheTop)
{
    BarHost h({.minimum = 5, .maximum = 5});
    EXPECT_EQ(h.bar.thumbRect().top(), 17);
    h.bar.setMaximum(50);
    h.bar.setThumbLength(170); // 200 - 30 - 170 = 0
    h.bar.setPosition(50);
    EXPECT_EQ(h.bar.thumbRect().top(), 17);
}

TEST(SkinScrollBarHitTest, ThumbThenArrowsThenTrackWithEdges)
{
    BarHost h;
    h.bar.setPosition(51); // thumb (283, 87, 15, 30)
    using P = SkinScrollBar::Part;
    struct Case {
        QPointF at;
        P part;
    };
    const Case cases[] = {
        {{283, 87}, P::Thumb},      {{298, 117}, P::Thumb},  {{290, 100}, P::Thumb},
        {{283, 2}, P::UpArrow},     {{298, 17}, P::UpArrow}, {{283, 186}, P::DownArrow},
        {{298, 201}, P::DownArrow}, {{282, 87}, P::Track},   {{299, 50}, P::Track},
        {{290, 202}, P::Track},     {{290, 118}, P::Track},  {{281, 50}, P::NoPart},
        {{300, 50}, P::NoPart},     {{290, 203}, P::NoPart}, {{290, 1}, P::NoPart},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.bar.hitTest(c.at), c.part) << c.at.x() << "," << c.at.y();
    // The thumb wins where it covers an arrow.
    h.bar.setPosition(1); // thumb (283, 17, 15, 30)
    EXPECT_EQ(h.bar.hitTest(QPointF(290, 17)), P::Thumb);
    h.bar.setVisible(false);
    EXPECT_EQ(h.bar.hitTest(QPointF(290, 100)), P::NoPart);
}

// ---------------------------------------------------------------------------
// Holding an arrow or the track

struct HoldCase {
    const char* name;
    QPoint press;
    int lineStep, page, start;
    std::vector<int> afterTicks; // position after each tick
};

class SkinScrollBarHoldTest : public ::testing::TestWithParam<HoldCase> {};

TEST_P(SkinScrollBarHoldTest, MovesOneStepPerTickFromTheFirstTick)
{
    const HoldCase& c = GetParam();
    BarHost h({.maximum = 101, .lineStep = c.lineStep, .page = c.page});
    h.bar.setPosition(c.start);
    EXPECT_EQ(h.bar.repeatTimerId(), 0);
    QTest::mousePress(h.host, Qt::LeftButton, {}, c.press);
    EXPECT_EQ(h.bar.position(), c.start) << "the press itself moves nothing";
    EXPECT_TRUE(h.changes.empty());
    std::vector<int> seen;
    for (std::size_t i = 0; i < c.afterTicks.size(); ++i) {
        h.tick();
        seen.push_back(h.bar.position());
    }
    EXPECT_EQ(seen, c.afterTicks);
    EXPECT_EQ(h.changes, c.afterTicks); // every step runs the change routine, clamped or not
    EXPECT_EQ(h.bar.thumbRect().top(), h.bar.thumbTopFor(h.bar.position()));
    QTest::mouseRelease(h.host, Qt::LeftButton, {}, c.press);
    EXPECT_EQ(h.bar.repeatTimerId(), 0);
    EXPECT_EQ(h.bar.pressedPart(), SkinScrollBar::NoPart);
    EXPECT_FALSE(h.bar.isMouseDown());
}

// Thumb at 87 for position 51: the track column x = 282 is left of the thumb.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkinScrollBarHoldTest,
    ::testing::Values(HoldCase{"downArrow", {290, 190}, 1, 10, 51, {52, 53, 54}},
                      HoldCase{"upArrowStep3", {290, 10}, 3, 10, 51, {48, 45, 42}},
                      HoldCase{"upArrowClamps", {290, 10}, 1, 10, 2, {1, 1}},
                      HoldCase{"downArrowClamps", {290, 190}, 4, 10, 99, {101, 101}},
                      HoldCase{"trackBelowThumb", {290, 150}, 1, 10, 51, {61, 71, 81}},
                      HoldCase{"trackAtThumbTop", {282, 87}, 1, 10, 51, {61}},
                      HoldCase{"trackAboveThumb", {282, 86}, 1, 10, 51, {41, 31}},
                      HoldCase{"trackAboveClamps", {290, 40}, 1, 30, 51, {21, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SkinScrollBarHold, PressOutsideTheBarStartsNothing)
{
    BarHost h;
    QTest::mousePress(h.host, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(h.bar.isMouseDown());
    EXPECT_EQ(h.bar.pressedPart(), SkinScrollBar::NoPart);
    EXPECT_EQ(h.bar.repeatTimerId(), 0);
    QTest::mouseRelease(h.host, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(h.changes.empty());
}

// ---------------------------------------------------------------------------
// Wheel

struct WheelCase {
    int page;
    int delta; // eighths of a degree; negative: turned towards the user
    int moved;
};

class SkinScrollBarWheelTest : public ::testing::TestWithParam<WheelCase> {};

TEST_P(SkinScrollBarWheelTest, MovesATenthOfThePageAtLeastOne)
{
    const WheelCase& c = GetParam();
    BarHost h({.maximum = 1000, .page = c.page});
    h.bar.setPosition(500);
    h.wheel(c.delta);
    EXPECT_EQ(h.bar.position(), 500 + c.moved);
    EXPECT_EQ(h.changes, std::vector<int>{500 + c.moved});
}

INSTANTIATE_TEST_SUITE_P(Cases, SkinScrollBarWheelTest,
                         ::testing::Values(WheelCase{220, -120, 22}, WheelCase{220, 120, -22},
                                           WheelCase{5, -120, 1}, WheelCase{5, 120, -1},
                                           WheelCase{19, -120, 1}, WheelCase{20, -120, 2},
                                           WheelCase{220, -240, 44}));

TEST(SkinScrollBarWheel, FineWheelStepsAddUpToNotches)
{
    BarHost h({.maximum = 1000, .page = 220});
    h.bar.setPosition(500);
    h.wheel(-60);
    EXPECT_EQ(h.bar.position(), 500);
    EXPECT_TRUE(h.changes.empty());
    h.wheel(-60);
    EXPECT_EQ(h.bar.position(), 522);
}

TEST(SkinScrollBarWheel, HiddenBarIgnoresTheWheel)
{
    BarHost h;
    h.bar.setVisible(false);
    h.wheel(-120);
    EXPECT_EQ(h.bar.position(), 1);
    EXPECT_TRUE(h.changes.empty());
}

// ---------------------------------------------------------------------------
// Thumb drag

TEST(SkinScrollBarDrag, ThumbFollowsTheMouseAndGivesThePosition)
{
    BarHost h; // bar 200, thumb 30, range 1 .. 101: (101 / 140) per pixel above 16
    const QPoint grip(290, 20);
    ASSERT_EQ(h.bar.hitTest(grip), SkinScrollBar::Thumb);
    QTest::mouseMove(h.host, grip);
    QTest::mousePress(h.host, Qt::LeftButton, {}, grip);
    struct Step {
        int mouseY;
        int thumbTop;
        int position;
    };
    const Step steps[] = {
        {90, 87, 51},   // 17 + 70 = 87: floor(101 / 140 * 71)
        {91, 88, 51},   // floor(101 / 140 * 72) = 51
        {-200, 16, 1},  // kept at 16: 0, clamped to the minimum
        {-190, 26, 7},  // by the mouse's change, not to where it is: floor(101 / 140 * 10)
        {220, 157, 101} // kept at 200 - 30 - 13: floor(101 / 140 * 141) = 101, clamped
    };
    std::vector<int> expected;
    for (const Step& s : steps) {
        QTest::mouseMove(h.host, QPoint(290, s.mouseY));
        EXPECT_EQ(h.bar.thumbRect().top(), s.thumbTop) << "mouse y " << s.mouseY;
        EXPECT_EQ(h.bar.position(), s.position) << "mouse y " << s.mouseY;
        expected.push_back(s.position);
    }
    EXPECT_EQ(h.changes, expected);
    QTest::mouseRelease(h.host, Qt::LeftButton, {}, QPoint(290, 220));
    EXPECT_EQ(h.bar.pressedPart(), SkinScrollBar::NoPart);
}

TEST(SkinScrollBarHover, PartUnderTheMouseFollowsMovesAndLeave)
{
    BarHost h;
    h.bar.setPosition(51);
    int redraws = 0;
    h.bar.setRedrawHandler([&redraws] { ++redraws; });
    QTest::mouseMove(h.host, QPoint(290, 100));
    EXPECT_EQ(h.bar.partUnderMouse(), SkinScrollBar::Thumb);
    QTest::mouseMove(h.host, QPoint(290, 190));
    EXPECT_EQ(h.bar.partUnderMouse(), SkinScrollBar::DownArrow);
    EXPECT_EQ(redraws, 2);
    QTest::mouseMove(&h.window, QPoint(2, 2)); // out of the host
    EXPECT_EQ(h.bar.partUnderMouse(), SkinScrollBar::NoPart);
    EXPECT_EQ(redraws, 3);
}

TEST(SkinScrollBarArrows, BuiltInPicturesAreBlackTriangles)
{
    const QImage& down = downArrowPicture();
    const QImage& up = upArrowPicture();
    ASSERT_EQ(down.size(), QSize(7, 4));
    ASSERT_EQ(up.size(), QSize(7, 4));
    for (int row = 0; row < 4; ++row) {
        int inDown = 0;
        int inUp = 0;
        for (int x = 0; x < 7; ++x) {
            inDown += down.pixelColor(x, row) == QColor(Qt::black) ? 1 : 0;
            inUp += up.pixelColor(x, 3 - row) == QColor(Qt::black) ? 1 : 0;
            if (down.pixelColor(x, row).alpha() != 0) {
                EXPECT_EQ(down.pixelColor(x, row), QColor(Qt::black));
            }
        }
        EXPECT_EQ(inDown, 7 - 2 * row) << "row " << row;
        EXPECT_EQ(inUp, 7 - 2 * row) << "row " << row;
    }
}

} // namespace
} // namespace orvalo
