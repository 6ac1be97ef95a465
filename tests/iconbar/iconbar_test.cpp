// IconBar on a real host widget: layout, hit test, clicks, hover fade and
// caption colours, driven by real mouse and timer events and checked on the
// bar's rendered surface.
#define QTEST_QPA_MOUSE_HANDLING // QTest mouse input goes through the window system layer
#include "skin/iconbar.h"

#include "skin/skinengine.h"

#include <QBuffer>
#include <QFile>
#include <QHelpEvent>
#include <QTest>
#include <QTimerEvent>
#include <QToolTip>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

// Readable failure messages.
void PrintTo(const QRectF& r, std::ostream* os)
{
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

namespace orvalo {
namespace {

QByteArray launcherPicture(const char* name)
{
    QFile file(QStringLiteral(ORVALO_SOURCE_DIR "/resources/launcher/%1.png").arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray solidRedPng()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

constexpr int kHourMs = 3600 * 1000;
const QPoint kGap(82, 40); // between the cells of items 1 and 2

// MainWindow's arrangement: a 380 x 190 window with a blue background and the
// 343 x 102 host at (22, 50).
class Launcher {
public:
    explicit Launcher(IconBarOptions options = {.tabMode = true}, QSize cell = {80, 80})
    {
        window.resize(380, 190);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor(40, 90, 200));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        host = new QWidget(&window);
        host->setGeometry(22, 50, 343, 102);
        bar.setFadeInterval(kHourMs); // ticks come from the test only
        bar.Attach(host, cell.width(), cell.height(), options);
    }

    void addLauncherItems(const IconBarItemOptions& options = {})
    {
        const char* pictures[] = {"capture", "surveillance", "playback", "settings"};
        const QString captions[] = {"拍照录像", "监控防盗", "录像回放", "系统配置"};
        for (int i = 0; i < 4; ++i)
            bar.AddItem(launcherPicture(pictures[i]), captions[i], options);
    }

    void setLauncherFont()
    {
        bar.SetFont(QStringLiteral("宋体"), std::nullopt, 0xFFFFFF, 0x0080FF, true);
    }

    void show()
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        host->repaint(); // composes the surface
        ASSERT_FALSE(bar.surface().isNull());
        leave(); // start outside the host: Qt drops moves to the cursor's current place
        ASSERT_FALSE(bar.mouseInside());
    }

    QPoint centreOf(int item) const { return bar.cellRect(item).center(); }
    void move(QPoint at) { QTest::mouseMove(host, at); }
    void leave() { QTest::mouseMove(&window, QPoint(5, 5)); }
    void click(QPoint at)
    {
        move(at);
        QTest::mousePress(host, Qt::LeftButton, {}, at);
        QTest::mouseRelease(host, Qt::LeftButton, {}, at);
    }
    void tick()
    {
        ASSERT_NE(bar.fadeTimerId(), 0);
        QTimerEvent event(bar.fadeTimerId());
        QCoreApplication::sendEvent(host, &event);
    }
    QColor pixel(int x, int y) const { return bar.surface().pixelColor(x, y); }
    int alphaAt(int x, int y) const { return pixel(x, y).alpha(); }

    QWidget window;
    QWidget* host = nullptr;
    IconBar bar; // after the window: let go of the host before it goes
};

// The outer outline of a cell's left edge is drawn in black at the item's
// opacity; nothing else covers this pixel.
int outlineOpacity(const Launcher& launcher, int item)
{
    const QRect cell = launcher.bar.cellRect(item);
    return launcher.alphaAt(cell.x(), cell.y() + cell.height() / 2);
}

// ---------------------------------------------------------------------------
// Layout

TEST(IconBarLayout, CellsFollowEachOtherFivePixelsApart)
{
    for (const int orientation : {0, 1}) {
        Launcher launcher({.tabMode = true, .orientation = orientation});
        launcher.addLauncherItems();
        for (int n = 1; n <= 4; ++n) {
            const int along = (n - 1) * 85;
            const QPoint expected = orientation == 0 ? QPoint(along, 0) : QPoint(0, along);
            EXPECT_EQ(launcher.bar.cellRect(n), QRect(expected, QSize(80, 80)))
                << "orientation " << orientation << " item " << n;
        }
    }
}

struct LayoutCase {
    const char* name;
    QSize cell;
    int style;
    QString caption;
    int dropDownWidth;
    std::optional<int> fontSize; // SetFont size; none: no SetFont (size 12)
    QRectF icon;                 // in the cell of item 2
    QRectF caption_;
};

class IconBarItemLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

bool isIconRed(const QColor& c)
{
    return c.alpha() > 245 && c.red() > 245 && c.green() < 10;
}

TEST_P(IconBarItemLayoutTest, PlacesIconAndCaption)
{
    const LayoutCase& c = GetParam();
    Launcher launcher({.tabMode = true}, c.cell);
    IconBarItemOptions options{.style = c.style};
    if (c.dropDownWidth > 0) {
        options.dropDownOffset = c.cell.width() - c.dropDownWidth;
        options.dropDownWidth = c.dropDownWidth;
    }
    launcher.bar.AddItem(solidRedPng(), c.caption, options);
    launcher.bar.AddItem(solidRedPng(), c.caption, options);
    if (c.fontSize)
        launcher.bar.SetFont(QStringLiteral("宋体"), c.fontSize, 0xFFFFFF, 0x0080FF, true);
    launcher.show();

    const QRect cell = launcher.bar.cellRect(2);
    const QPointF origin = cell.topLeft();
    const auto near = [](const QRectF& a, const QRectF& b) {
        return std::abs(a.x() - b.x()) < 1e-9 && std::abs(a.y() - b.y()) < 1e-9 &&
               std::abs(a.width() - b.width()) < 1e-9 && std::abs(a.height() - b.height()) < 1e-9;
    };
    EXPECT_PRED2(near, launcher.bar.iconRect(2), c.icon.translated(origin));
    const QRectF caption = c.caption_.isNull() ? QRectF() : c.caption_.translated(origin);
    EXPECT_PRED2(near, launcher.bar.captionRect(2), caption);

    // The icon lands on the pixels of its rectangle, and not one pixel beside.
    const QRectF icon = launcher.bar.iconRect(2);
    const int midX = int(icon.center().x());
    const int midY = int(icon.center().y());
    EXPECT_TRUE(isIconRed(launcher.pixel(int(icon.left() + 1), midY)));
    EXPECT_TRUE(isIconRed(launcher.pixel(int(icon.right() - 1), midY)));
    EXPECT_TRUE(isIconRed(launcher.pixel(midX, int(icon.top() + 1))));
    EXPECT_TRUE(isIconRed(launcher.pixel(midX, int(icon.bottom() - 1))));
    EXPECT_LT(launcher.alphaAt(int(std::floor(icon.left() - 1)), midY), 10);
    EXPECT_LT(launcher.alphaAt(int(std::floor(icon.right() + 1)), midY), 10);
    EXPECT_LT(launcher.alphaAt(midX, int(std::floor(icon.top() - 1))), 10);

    // Caption pixels stay within the caption rectangle (1 pixel of outline).
    if (c.caption.isEmpty())
        return;
    const QRectF allowed = launcher.bar.captionRect(2).adjusted(-1.5, -1.5, 1.5, 1.5);
    const int dropDownLeft = cell.left() + cell.width() - c.dropDownWidth; // the arrow's part
    int captionPixels = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x < dropDownLeft; ++x) {
            const QColor p = launcher.pixel(x, y);
            if (p.alpha() < 100 || QRectF(x, y, 1, 1).intersects(icon))
                continue;
            ++captionPixels;
            EXPECT_TRUE(allowed.contains(QPointF(x + 0.5, y + 0.5))) << x << "," << y;
        }
    }
    EXPECT_GT(captionPixels, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IconBarItemLayoutTest,
    ::testing::Values(
        // MainWindow's launcher: 80 x 80, caption size 13, style 0.
        LayoutCase{
            "launcher", {80, 80}, 0, "拍照录像", 0, 13, {13.2, 4, 53.6, 53.6}, {0, 60.6, 80, 26.4}},
        LayoutCase{"attachFont12",
                   {80, 80},
                   0,
                   "拍照录像",
                   0,
                   std::nullopt,
                   {12.8, 4, 54.4, 54.4},
                   {0, 61.4, 80, 25.6}},
        LayoutCase{"narrowCell", {40, 80}, 0, "拍照", 0, 13, {2, 4, 36, 36}, {0, 43, 40, 44}},
        LayoutCase{
            "dropDown", {80, 80}, 0, "拍照", 20, 13, {3.2, 4, 53.6, 53.6}, {0, 60.6, 60, 26.4}},
        LayoutCase{"style1", {160, 40}, 1, "拍照录像", 0, 13, {3, 4, 32, 32}, {37, 2, 121, 38}},
        LayoutCase{"noCaption", {80, 80}, 0, "", 0, 13, {12, 12, 56, 56}, {}},
        LayoutCase{"noCaptionStyle1", {80, 60}, 1, "", 0, 13, {12, 2, 56, 56}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// x strictly inside a cell, y from its top to its bottom edge inclusive.
TEST(IconBarHitTest, EdgesByRealMouseMoves)
{
    Launcher launcher;
    launcher.addLauncherItems();
    launcher.show();
    struct Case {
        QPoint at;
        int item;
    };
    const Case cases[] = {{{1, 40}, 1},   {{0, 40}, 0},  {{79, 40}, 1},  {{80, 40}, 0},
                          {{40, 80}, 1},  {{40, 81}, 0}, {{40, 1}, 1},   {{84, 40}, 0},
                          {{85, 40}, 0},  {{86, 40}, 2}, {{164, 40}, 2}, {{165, 40}, 0},
                          {{300, 80}, 4}, {{300, 95}, 0}};
    for (const Case& c : cases) {
        launcher.move(c.at);
        EXPECT_EQ(launcher.bar.itemUnderMouse(), c.item) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(launcher.bar.hitTest(c.at), c.item);
    }
    EXPECT_EQ(launcher.bar.hitTest(QPointF(79.5, 80)), 1);
    EXPECT_EQ(launcher.bar.hitTest(QPointF(0.5, 80.5)), 0);
}

// ---------------------------------------------------------------------------
// Clicks

struct ClickCase {
    const char* name;
    bool tabMode;
    bool toggle;
    std::vector<int> clicks; // item numbers; 0 clicks the gap between items 1 and 2
    std::vector<int> routineRuns;
    std::vector<int> selectedAfter;
    bool clickSelectedAgain = false;
};

class IconBarClickTest : public ::testing::TestWithParam<ClickCase> {};

TEST_P(IconBarClickTest, RunsTheRoutineByTheClickRules)
{
    const ClickCase& c = GetParam();
    Launcher launcher({.tabMode = c.tabMode, .clickSelectedAgain = c.clickSelectedAgain});
    launcher.addLauncherItems({.toggle = c.toggle});
    std::vector<int> runs;
    launcher.bar.SetClickHandler([&runs](int item) { runs.push_back(item); });
    launcher.show();
    for (const int item : c.clicks)
        launcher.click(item == 0 ? kGap : launcher.centreOf(item));
    EXPECT_EQ(runs, c.routineRuns);
    std::vector<int> selected;
    for (int n = 1; n <= launcher.bar.itemCount(); ++n) {
        if (launcher.bar.isSelected(n))
            selected.push_back(n);
    }
    EXPECT_EQ(selected, c.selectedAfter);
    // Whatever is selected shows the selected look (dark outline at 120).
    for (int n = 1; n <= 4; ++n) {
        if (launcher.bar.isSelected(n)) {
            EXPECT_NEAR(outlineOpacity(launcher, n), 120, 2) << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IconBarClickTest,
    ::testing::Values(
        ClickCase{"tabSameTwice", true, false, {1, 1}, {1}, {1}},
        ClickCase{"tabOtherBetween", true, false, {1, 2, 1}, {1, 2, 1}, {1}},
        ClickCase{"tabRepeatedPairs", true, false, {3, 3, 4, 4, 3}, {3, 4, 3}, {3}},
        ClickCase{"tabGapBetween", true, false, {1, 0, 1}, {1}, {1}},
        ClickCase{"tabAgainSameTwice", true, false, {1, 1}, {1, 1}, {1}, true},
        ClickCase{"tabAgainRepeatedPairs", true, false, {3, 3, 4, 3}, {3, 3, 4, 3}, {3}, true},
        ClickCase{"plainSameTwice", false, false, {1, 1}, {1, 1}, {}},
        ClickCase{"toggleFlips", false, true, {1, 1, 2}, {1, 1, 2}, {2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IconBarClick, AfterClearSelectionTheSameTabRunsAgain)
{
    Launcher launcher;
    launcher.addLauncherItems();
    std::vector<int> runs;
    launcher.bar.SetClickHandler([&runs](int item) { runs.push_back(item); });
    launcher.show();
    launcher.click(launcher.centreOf(2));
    launcher.bar.ClearSelection();
    EXPECT_FALSE(launcher.bar.isSelected(2));
    launcher.click(launcher.centreOf(2));
    EXPECT_EQ(runs, (std::vector<int>{2, 2}));
    EXPECT_TRUE(launcher.bar.isSelected(2));
}

TEST(IconBarClick, PressShowsPressedLookThenTabClickShowsSelectedLook)
{
    Launcher launcher;
    launcher.addLauncherItems();
    launcher.show();
    const QPoint at = launcher.centreOf(1);
    launcher.move(at);
    QTest::mousePress(launcher.host, Qt::LeftButton, {}, at);
    EXPECT_NEAR(outlineOpacity(launcher, 1), 120, 2);
    EXPECT_GT(launcher.alphaAt(3, 75), 70); // the pressed gloss brightens towards the bottom
    QTest::mouseRelease(launcher.host, Qt::LeftButton, {}, at);
    EXPECT_NEAR(outlineOpacity(launcher, 1), 120, 2);
    EXPECT_LT(launcher.alphaAt(3, 75), 10); // the selected gloss covers the top half only
    EXPECT_GT(launcher.alphaAt(3, 10), 60);
}

// An item selected from the start loses its look when another is clicked,
// though it was never the last clicked item.
TEST(IconBarClick, TabClickRedrawsEveryItemThatLostItsSelection)
{
    Launcher launcher;
    launcher.bar.AddItem(launcherPicture("capture"), "拍照录像");
    launcher.bar.AddItem(launcherPicture("surveillance"), "监控防盗", {.selected = true});
    launcher.show();
    EXPECT_NEAR(outlineOpacity(launcher, 2), 120, 2);
    launcher.click(launcher.centreOf(1));
    EXPECT_FALSE(launcher.bar.isSelected(2));
    EXPECT_EQ(outlineOpacity(launcher, 2), 0);
    EXPECT_NEAR(outlineOpacity(launcher, 1), 120, 2);
}

TEST(IconBarClick, TabModeShowsThePageWindowOfTheSelectedItem)
{
    Launcher launcher;
    QWidget first(&launcher.window), second(&launcher.window);
    first.hide();
    second.hide();
    launcher.bar.AddItem(launcherPicture("capture"), "拍照录像", {.pageWindow = &first});
    launcher.bar.AddItem(launcherPicture("surveillance"), "监控防盗", {.pageWindow = &second});
    launcher.show();
    launcher.click(launcher.centreOf(1));
    EXPECT_TRUE(first.isVisible());
    EXPECT_FALSE(second.isVisible());
    launcher.click(launcher.centreOf(2));
    EXPECT_FALSE(first.isVisible());
    EXPECT_TRUE(second.isVisible());
}

TEST(IconBarClick, DropDownPartRunsTheDropDownRoutineOnly)
{
    Launcher launcher({.tabMode = false});
    launcher.bar.AddItem(launcherPicture("capture"), "拍照",
                         {.dropDownOffset = 60, .dropDownWidth = 20});
    std::vector<int> clicks, dropDowns;
    launcher.bar.SetClickHandler([&](int item) { clicks.push_back(item); });
    launcher.bar.SetDropDownHandler([&](int item) { dropDowns.push_back(item); });
    launcher.show();
    // The arrow sits right of the offset, vertically centred.
    int dark = 0;
    for (int y = 37; y < 43; ++y) {
        for (int x = 62; x < 69; ++x)
            dark += launcher.alphaAt(x, y) > 100 ? 1 : 0;
    }
    EXPECT_GT(dark, 8);
    launcher.click({70, 40});
    EXPECT_EQ(dropDowns, std::vector<int>{1});
    EXPECT_TRUE(clicks.empty());
    launcher.click({60, 40}); // on the offset itself: not the drop-down part
    EXPECT_EQ(clicks, std::vector<int>{1});
    EXPECT_EQ(dropDowns, std::vector<int>{1});
}

// ---------------------------------------------------------------------------
// Hover fade

class IconBarFadeTest : public ::testing::TestWithParam<int> {};

// However far the fade-in came, the fade-out runs 140, 120, ..., 0.
TEST_P(IconBarFadeTest, FadeInThenFadeOut)
{
    const int fadeInTicks = GetParam();
    Launcher launcher;
    launcher.addLauncherItems();
    launcher.show();
    launcher.move(launcher.centreOf(1));
    EXPECT_EQ(launcher.bar.hotItem(), 1);
    EXPECT_EQ(launcher.bar.fadeInSlot(), (IconBar::FadeSlot{1, 0}));
    for (int step = 1; step <= fadeInTicks; ++step) {
        launcher.tick();
        EXPECT_NEAR(outlineOpacity(launcher, 1), 20 * step, 2) << "fade-in step " << step;
    }
    launcher.move(kGap);
    EXPECT_EQ(launcher.bar.hotItem(), 0);
    EXPECT_EQ(launcher.bar.fadeOutSlot(), (IconBar::FadeSlot{1, 0}));
    std::vector<int> seen;
    for (int step = 1; step <= IconBar::kFadeSteps; ++step) {
        launcher.tick();
        seen.push_back(int(std::lround(outlineOpacity(launcher, 1) / 20.0)) * 20);
        EXPECT_NEAR(outlineOpacity(launcher, 1), 160 - 20 * step, 2);
    }
    EXPECT_EQ(seen, (std::vector<int>{140, 120, 100, 80, 60, 40, 20, 0}));
    EXPECT_EQ(outlineOpacity(launcher, 2), 0);
    // Still inside: the timer keeps running for the next item.
    launcher.tick();
    EXPECT_NE(launcher.bar.fadeTimerId(), 0);
    launcher.leave();
    EXPECT_FALSE(launcher.bar.mouseInside());
    launcher.tick();
    EXPECT_EQ(launcher.bar.fadeTimerId(), 0);
}

INSTANTIATE_TEST_SUITE_P(FadeInTicks, IconBarFadeTest, ::testing::Values(0, 3, 8));

TEST(IconBarFade, MovingToAnotherItemFadesOneOutAndTheOtherIn)
{
    Launcher launcher;
    launcher.addLauncherItems();
    launcher.show();
    launcher.move(launcher.centreOf(1));
    for (int i = 0; i < 8; ++i)
        launcher.tick();
    launcher.move(launcher.centreOf(2));
    EXPECT_EQ(launcher.bar.hotItem(), 2);
    for (int step = 1; step <= 8; ++step) {
        launcher.tick();
        EXPECT_NEAR(outlineOpacity(launcher, 1), 160 - 20 * step, 2);
        EXPECT_NEAR(outlineOpacity(launcher, 2), 20 * step, 2);
    }
    // Leaving the host hands the hot item to the fade-out.
    launcher.leave();
    EXPECT_EQ(launcher.bar.fadeOutSlot(), (IconBar::FadeSlot{2, 0}));
    for (int step = 1; step <= 8; ++step)
        launcher.tick();
    EXPECT_EQ(outlineOpacity(launcher, 2), 0);
    EXPECT_EQ(launcher.bar.fadeTimerId(), 0);
}

TEST(IconBarFade, SelectedItemKeepsItsLookWhileFading)
{
    Launcher launcher;
    launcher.addLauncherItems();
    launcher.show();
    launcher.click(launcher.centreOf(1));
    launcher.move(kGap);
    for (int step = 1; step <= 8; ++step) {
        launcher.tick();
        EXPECT_NEAR(outlineOpacity(launcher, 1), 120, 2) << step;
    }
}

// A visit that touches no item ends with the timer stopped.
TEST(IconBarFade, VisitWithoutItemsStopsTheTimer)
{
    Launcher launcher;
    launcher.addLauncherItems();
    launcher.show();
    launcher.move(kGap);
    EXPECT_TRUE(launcher.bar.mouseInside());
    EXPECT_NE(launcher.bar.fadeTimerId(), 0);
    launcher.leave();
    launcher.tick();
    EXPECT_EQ(launcher.bar.fadeTimerId(), 0);
}

// ---------------------------------------------------------------------------
// Captions

struct ColourRule {
    const char* what;
    int minAlpha, maxAlpha;
    QColor colour; // each channel within 12
};

struct CaptionCase {
    const char* name;
    std::function<void(IconBar&)> setUp;
    std::vector<ColourRule> mustAppear;    // each at least 5 times in the caption
    QColor backdrop = QColor(40, 90, 200); // what the window shows behind the bar
};

class IconBarCaptionTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(IconBarCaptionTest, DrawsCaptionInItsColours)
{
    const CaptionCase& c = GetParam();
    SkinEngine engine;
    SkinOptions skin;
    skin.colour = 0x00FF00; // green base colour, inverse magenta
    engine.SetSkin(skin);
    Launcher launcher({.plainCaptionColour = 0x0000FF, .tabMode = true});
    QPalette palette = launcher.window.palette();
    palette.setColor(QPalette::Window, c.backdrop);
    launcher.window.setPalette(palette);
    launcher.addLauncherItems();
    c.setUp(launcher.bar);
    launcher.show();
    const QRect caption = launcher.bar.captionRect(1).toAlignedRect() & launcher.bar.cellRect(1);
    for (const ColourRule& rule : c.mustAppear) {
        int count = 0;
        for (int y = caption.top(); y <= caption.bottom(); ++y) {
            for (int x = caption.left(); x <= caption.right(); ++x) {
                const QColor p = launcher.pixel(x, y);
                count += p.alpha() >= rule.minAlpha && p.alpha() <= rule.maxAlpha &&
                         std::abs(p.red() - rule.colour.red()) <= 12 &&
                         std::abs(p.green() - rule.colour.green()) <= 12 &&
                         std::abs(p.blue() - rule.colour.blue()) <= 12;
            }
        }
        EXPECT_GE(count, 5) << rule.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IconBarCaptionTest,
                         ::testing::Values(
                             // MainWindow's captions: white text, orange outline (R 255, G 128, B
                             // 0) at opacity 150, about 212 where two outline copies overlap.
                             CaptionCase{"outlined",
                                         [](IconBar& bar) {
                                             bar.SetFont(QStringLiteral("宋体"), std::nullopt,
                                                         0xFFFFFF, 0x0080FF, true);
                                             bar.SetInvertedCaptions();
                                         },
                                         {{"white text", 250, 255, QColor(255, 255, 255)},
                                          {"orange outline", 140, 215, QColor(255, 128, 0)}}},
                             // On a red skin white does not stand out and orange round it
                             // does not help: the outline turns black.
                             CaptionCase{"outlinedOnRed",
                                         [](IconBar& bar) {
                                             bar.SetFont(QStringLiteral("宋体"), std::nullopt,
                                                         0xFFFFFF, 0x0080FF, true);
                                         },
                                         {{"white text", 250, 255, QColor(255, 255, 255)},
                                          {"black outline", 140, 215, QColor(0, 0, 0)}},
                                         QColor(255, 0, 0)},
                             CaptionCase{"halo",
                                         [](IconBar& bar) {
                                             bar.SetFont(QStringLiteral("宋体"), std::nullopt,
                                                         0x000000, 0xFFFFFF, false);
                                         },
                                         {{"black text", 250, 255, QColor(0, 0, 0)},
                                          {"white halo", 20, 200, QColor(255, 255, 255)}}},
                             CaptionCase{"plainInverted",
                                         [](IconBar& bar) { bar.SetInvertedCaptions(); },
                                         {{"magenta text", 250, 255, QColor(255, 0, 255)}}},
                             CaptionCase{"plainColour",
                                         [](IconBar& bar) { bar.SetInvertedCaptions(false); },
                                         {{"red text", 250, 255, QColor(255, 0, 0)}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Tooltips, redraw

TEST(IconBarTooltip, ShowsTheItemsTooltipOverItsCell)
{
    Launcher launcher;
    launcher.bar.AddItem(launcherPicture("capture"), "拍照录像", {.tooltip = "拍照和录像"});
    launcher.bar.AddItem(launcherPicture("surveillance"), "监控防盗");
    launcher.show();
    const auto ask = [&](QPoint at) {
        QHelpEvent event(QEvent::ToolTip, at, launcher.host->mapToGlobal(at));
        QCoreApplication::sendEvent(launcher.host, &event);
    };
    ask(launcher.centreOf(2));
    EXPECT_FALSE(QToolTip::isVisible());
    ask(launcher.centreOf(1));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("拍照和录像"));
    QToolTip::hideText();
}

TEST(IconBarRedraw, FillColourAndResizeRecompose)
{
    Launcher launcher({.fillColour = 0x0000FF, .tabMode = true});
    launcher.addLauncherItems();
    launcher.show();
    EXPECT_EQ(launcher.pixel(340, 100), QColor(255, 0, 0)); // filled outside the cells too
    launcher.host->resize(400, 102);
    launcher.host->repaint();
    EXPECT_EQ(launcher.bar.surface().size(), QSize(400, 102));
    EXPECT_EQ(launcher.pixel(399, 100), QColor(255, 0, 0));
}

TEST(IconBarLifetime, HostDestroyedFirstLeavesTheBarInert)
{
    auto launcher = std::make_unique<Launcher>();
    launcher->addLauncherItems();
    launcher->show();
    launcher->move(launcher->centreOf(1));
    delete launcher->host;
    EXPECT_EQ(launcher->bar.host(), nullptr);
    EXPECT_EQ(launcher->bar.itemCount(), 0);
    EXPECT_EQ(launcher->bar.fadeTimerId(), 0);
    EXPECT_EQ(launcher->bar.AddItem(launcherPicture("capture"), "x"), 0);
    // A fresh host can be attached again.
    auto* host = new QWidget(&launcher->window);
    EXPECT_TRUE(launcher->bar.Attach(host, 80, 80));
    EXPECT_FALSE(launcher->bar.Attach(host, 80, 80));
}

} // namespace
} // namespace orvalo
