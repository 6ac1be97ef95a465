// SkinPanel on real frames and group boxes over a window with a known
// background, checked on grabbed window pixels.
#include "skin/skinpanel.h"

#include "componentfixtures.h"
#include "skin/skinengine.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <gtest/gtest.h>

namespace orvalo {
namespace {

using test::near;
using test::over;

// A 160 x 110 panel at (20, 20) in a 200 x 150 window with a blue background.
template <typename Host = QFrame> class PanelWindow {
public:
    PanelWindow() : window(QSize(200, 150))
    {
        host = new Host(&window);
        host->setGeometry(20, 20, 160, 110);
    }
    void attach(SkinPanelOptions options = {.shape = PanelRounded, .border = true})
    {
        panel.Attach(host, options);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QImage grab() { return window.grab().toImage(); }

    test::BackgroundWindow window;
    Host* host = nullptr;
    SkinPanel panel;
};

TEST(SkinPanelBorder, DarkOutlineThenLightInnerOutline)
{
    PanelWindow<> w;
    w.attach();
    const QImage image = w.grab();
    const QColor bg = w.window.background;
    const QColor dark = over(bg, Qt::black, 150);
    // Left, right, top and bottom edges, away from the corners.
    EXPECT_TRUE(near(image.pixelColor(20, 75), dark, 2));
    EXPECT_TRUE(near(image.pixelColor(20 + 159, 75), dark, 2));
    EXPECT_TRUE(near(image.pixelColor(100, 20), dark, 2));
    EXPECT_TRUE(near(image.pixelColor(100, 20 + 109), dark, 2));
    const QColor light = over(bg, Qt::white, 120);
    EXPECT_TRUE(near(image.pixelColor(21, 75), light, 2));
    EXPECT_TRUE(near(image.pixelColor(20 + 158, 75), light, 2));
    EXPECT_TRUE(near(image.pixelColor(100, 21), light, 2));
    EXPECT_TRUE(near(image.pixelColor(100, 20 + 108), light, 2));
    // No fill inside, nothing outside.
    EXPECT_TRUE(near(image.pixelColor(100, 75), bg, 1));
    EXPECT_TRUE(near(image.pixelColor(19, 75), bg, 1));
    // The rounded corner leaves the corner pixel mostly uncovered.
    EXPECT_GT(image.pixelColor(20, 20).blue(), dark.blue() + 40);
}

TEST(SkinPanelBorder, OffByDefault)
{
    PanelWindow<> w;
    w.attach({});
    EXPECT_TRUE(near(w.grab().pixelColor(20, 75), w.window.background, 1));
    EXPECT_FALSE(w.panel.border());
    EXPECT_EQ(w.panel.shape(), PanelRounded);
    EXPECT_EQ(w.panel.shadowSide(), ShadowNone);
}

// The group box's own frame and title are replaced by the panel.
TEST(SkinPanelBorder, GroupBoxTitleAndFrameAreNotDrawn)
{
    PanelWindow<QGroupBox> w;
    w.host->setTitle(QStringLiteral("参数设置 Settings"));
    w.attach();
    const QImage image = w.grab();
    for (int y = 24; y < 120; ++y) {
        for (int x = 24; x < 170; ++x)
            ASSERT_TRUE(near(image.pixelColor(x, y), w.window.background, 1)) << x << "," << y;
    }
}

// ---------------------------------------------------------------------------
// Fills

struct FillCase {
    const char* name;
    int style;
    WinColour colour1;
    int opacity1;
    WinColour colour2;
    int opacity2;
    qreal t;         // across the gradient's direction, 0 .. 1
    int grey, alpha; // expected colour (grey level) and opacity at t
};

class SkinPanelFillTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(SkinPanelFillTest, GradientAcrossTheBody)
{
    const FillCase& c = GetParam();
    PanelWindow<> w;
    w.attach({.shape = PanelRectangle});
    w.panel.SetColours(c.style, c.colour1, c.opacity1, c.colour2, c.opacity2);
    const bool vertical = c.style == FillDown || c.style == FillUp;
    // The pixel whose centre lies at t across the 160 x 110 body.
    const int x = vertical ? 100 : 20 + std::min(159, int(c.t * 160));
    const int y = vertical ? 20 + std::min(109, int(c.t * 110)) : 75;
    const QColor expected = over(w.window.background, QColor(c.grey, c.grey, c.grey), c.alpha);
    EXPECT_TRUE(near(w.grab().pixelColor(x, y), expected, 3))
        << "at " << x << "," << y << " expected grey " << c.grey << " at " << c.alpha;
    const QColor direct =
        panelFillColourAt(c.style, c.t, c.colour1, c.opacity1, c.colour2, c.opacity2);
    EXPECT_TRUE(near(direct, QColor(c.grey, c.grey, c.grey, c.alpha), 1));
}

// Colours blend channel by channel with their opacities. Style 5 keeps colour
// 1 at both edges and goes halfway to colour 2 at the centre.
INSTANTIATE_TEST_SUITE_P(
    Styles, SkinPanelFillTest,
    ::testing::Values(
        // w1 of CaptureWindow and SurveillanceWindow
        FillCase{"down0", 1, 0xFFFFFF, 150, 0x000000, 80, 0.0, 255, 150},
        FillCase{"downHalf", 1, 0xFFFFFF, 150, 0x000000, 80, 0.5, 128, 115},
        FillCase{"downEnd", 1, 0xFFFFFF, 150, 0x000000, 80, 1.0, 0, 80},
        // w2 of CaptureWindow and SurveillanceWindow
        FillCase{"band0", 5, 0xFFFFFF, 250, 0x000000, 80, 0.0, 255, 250},
        FillCase{"bandQuarter", 5, 0xFFFFFF, 250, 0x000000, 80, 0.25, 191, 208},
        FillCase{"bandCentre", 5, 0xFFFFFF, 250, 0x000000, 80, 0.5, 128, 165},
        FillCase{"bandThreeQuarters", 5, 0xFFFFFF, 250, 0x000000, 80, 0.75, 191, 208},
        FillCase{"bandEnd", 5, 0xFFFFFF, 250, 0x000000, 80, 1.0, 255, 250},
        FillCase{"up0", 2, 0xFFFFFF, 200, 0x000000, 100, 0.0, 0, 100},
        FillCase{"right0", 3, 0xFFFFFF, 200, 0x000000, 100, 0.0, 255, 200},
        FillCase{"rightEnd", 3, 0xFFFFFF, 200, 0x000000, 100, 1.0, 0, 100},
        FillCase{"left0", 4, 0xFFFFFF, 200, 0x000000, 100, 0.0, 0, 100},
        FillCase{"none", 0, 0xFFFFFF, 200, 0x000000, 100, 0.5, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SkinPanelFill, SetColoursKeepsWhatIsNotGiven)
{
    PanelWindow<> w;
    w.attach({.shape = PanelRectangle});
    w.panel.SetColours(1, 0xFFFFFF, 150, 0x000000, 80);
    w.panel.SetColours(std::nullopt, std::nullopt, 200);
    EXPECT_EQ(w.panel.fillStyle(), 1);
    const QColor top = w.grab().pixelColor(100, 20);
    EXPECT_TRUE(near(top, over(w.window.background, Qt::white, 200), 3));
    // Defaults before any SetColours: style 0 draws no fill.
    PanelWindow<> fresh;
    fresh.attach({.shape = PanelRectangle});
    EXPECT_TRUE(near(fresh.grab().pixelColor(100, 75), fresh.window.background, 1));
}

// ---------------------------------------------------------------------------
// Controls inside a panel

TEST(SkinPanelChildren, LabelShowsThePanelBehindIt)
{
    PanelWindow<> w;
    auto* label = new QLabel(QStringLiteral("亮度"), w.host);
    label->setGeometry(10, 40, 120, 20);
    w.attach();
    w.panel.SetColours(1, 0xFFFFFF, 150, 0x000000, 80);
    const QImage image = w.grab();
    // Right part of the label, clear of its text: window row 20 + 40 + 10.
    const int y = 70;
    const qreal t = (y - 20 + 0.5) / 110;
    const QColor fill =
        over(w.window.background, QColor::fromRgbF(1 - t, 1 - t, 1 - t), 150 + (80 - 150) * t);
    const QColor under = image.pixelColor(20 + 10 + 110, y);
    EXPECT_TRUE(near(under, fill, 3));
    EXPECT_FALSE(near(under, w.window.background, 20));
}

TEST(SkinPanelChildren, MarksPanelsThatHoldControls)
{
    test::BackgroundWindow window(QSize(300, 200));
    auto* outerHost = new QFrame(&window);
    outerHost->setGeometry(10, 10, 280, 180);
    auto* innerHost = new QGroupBox(outerHost);
    innerHost->setGeometry(10, 10, 200, 100);
    auto* holder = new QWidget(innerHost);
    auto* label = new QLabel("x", holder);
    auto* bare = new QFrame(outerHost); // no controls inside
    SkinPanel outer, inner, empty;
    outer.Attach(outerHost);
    inner.Attach(innerHost);
    empty.Attach(bare);
    EXPECT_EQ(outerHost->property("Wxk_Zpf").toInt(), 1);
    EXPECT_EQ(outerHost->property("Mb_zpf").value<QObject*>(), nullptr);
    EXPECT_EQ(innerHost->property("Wxk_Zpf").toInt(), 1);
    EXPECT_EQ(innerHost->property("Mb_zpf").value<QObject*>(), outerHost);
    EXPECT_FALSE(bare->property("Wxk_Zpf").isValid());
    EXPECT_FALSE(label->property("Wxk_Zpf").isValid());

    // With the skin leaving controls alone, panels are not marked.
    SkinEngine engine;
    engine.SetControlOptions(false);
    auto* plainHost = new QFrame(&window);
    new QLabel("y", plainHost);
    SkinPanel plain;
    plain.Attach(plainHost);
    EXPECT_FALSE(plainHost->property("Wxk_Zpf").isValid());
}

// ---------------------------------------------------------------------------
// Shapes, shadows, surface

TEST(SkinPanelShape, BodyRectangleByShadowSide)
{
    const QSize size(100, 80);
    const std::pair<int, QRectF> cases[] = {
        {ShadowNone, {0, 0, 100, 80}}, {ShadowAllRound, {6, 6, 88, 68}},
        {ShadowTop, {0, 6, 100, 74}},  {ShadowBottom, {0, 0, 100, 74}},
        {ShadowLeft, {6, 0, 94, 80}},  {ShadowRight, {0, 0, 94, 80}}};
    for (const auto& [side, body] : cases)
        EXPECT_EQ(panelBodyRect(size, side), body) << "side " << side;
}

TEST(SkinPanelShape, EllipseAndShadowStayInTheirPlaces)
{
    PanelWindow<> w;
    w.attach({.shape = PanelEllipse, .shadowSide = ShadowBottom});
    w.panel.SetColours(1, 0xFFFFFF, 255, 0xFFFFFF, 255);
    const QImage image = w.grab();
    EXPECT_TRUE(near(image.pixelColor(100, 70), QColor(Qt::white), 1));  // the centre
    EXPECT_TRUE(near(image.pixelColor(22, 22), w.window.background, 1)); // outside the ellipse
    // Below the body (104 high): shadow, darker than the background.
    const QColor shadow = image.pixelColor(100, 20 + 106);
    EXPECT_LT(shadow.blue(), w.window.background.blue() - 5);
    EXPECT_EQ(w.panel.surface().size(), QSize(160, 110));
    EXPECT_EQ(w.panel.bodyRect(), QRectF(0, 0, 160, 104));
}

} // namespace
} // namespace orvalo
