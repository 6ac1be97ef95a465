// ThumbnailList on a real host: layout, picture sizing, item backgrounds,
// captions, item changes, clicks and scrolling, driven by real mouse and
// wheel events and checked on the list's rendered surface.
#define QTEST_QPA_MOUSE_HANDLING // QTest mouse input goes through the window system layer
#include "skin/thumbnaillist.h"

#include "componentfixtures.h"
#include "skin/skinengine.h"

#include <QWheelEvent>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace orvalo {
namespace {

using test::near;
using test::solidPicture;

constexpr int kHourMs = 3600 * 1000;
const QColor kRed(255, 0, 0);

// A list of `size` at (10, 10) in a window with a blue background.
class Strip {
public:
    explicit Strip(QSize size, int items = 0, ThumbnailListOptions options = {})
        : window(size + QSize(20, 20))
    {
        host = new QWidget(&window);
        host->setGeometry(10, 10, size.width(), size.height());
        list.scrollBar().setRepeatInterval(kHourMs);
        list.Attach(host, options);
        list.SetClickHandler([this](int index) { clicks.push_back(index); });
        list.SetRightClickHandler([this](int index) { rightClicks.push_back(index); });
        for (int n = 1; n <= items; ++n)
            list.AddItem(solidPicture({30, 20}, kRed), QStringLiteral("照片%1").arg(n));
    }

    void show()
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        leave(); // start outside the host
    }

    QPoint centreOf(int index) const { return list.cellRect(index).center().toPoint(); }
    void move(QPoint at) { QTest::mouseMove(host, at); }
    void leave() { QTest::mouseMove(&window, QPoint(2, 2)); }
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        move(at);
        QTest::mousePress(host, button, {}, at);
        QTest::mouseRelease(host, button, {}, at);
    }
    void wheel(int delta)
    {
        const QPointF at(40, 40);
        QWheelEvent event(at, host->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(host, &event);
    }
    const QImage& surface()
    {
        host->repaint();
        return list.surface();
    }
    QColor pixel(qreal x, qreal y) { return surface().pixelColor(int(x), int(y)); }

    test::BackgroundWindow window;
    QWidget* host = nullptr;
    ThumbnailList list; // after the window: lets go of the host first
    std::vector<int> clicks;
    std::vector<int> rightClicks;
};

// ---------------------------------------------------------------------------
// Layout

struct LayoutCase {
    int width;
    int columns;
    qreal gap;
    QPointF cell2, cell6;
};

class ThumbnailLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(ThumbnailLayoutTest, ColumnsGapAndCells)
{
    const LayoutCase& c = GetParam();
    Strip strip({c.width, 600}, 6);
    EXPECT_EQ(strip.list.columns(), c.columns);
    EXPECT_DOUBLE_EQ(strip.list.gap(), c.gap);
    EXPECT_EQ(strip.list.cellRect(1), QRectF(10, 5, 74, 74));
    EXPECT_EQ(strip.list.cellRect(2), QRectF(c.cell2, QSizeF(74, 74)));
    EXPECT_EQ(strip.list.cellRect(6), QRectF(c.cell6, QSizeF(74, 74)));
    EXPECT_EQ(strip.list.cellRect(7), QRectF());
}

// 400: floor(371 / 74) = 5 columns, gap (400 - 25 - 10 - 370) / 4 = -1.25.
INSTANTIATE_TEST_SUITE_P(Widths, ThumbnailLayoutTest,
                         ::testing::Values(LayoutCase{400, 5, -1.25, {82.75, 5}, {10, 80}},
                                           LayoutCase{264, 3, 3.5, {87.5, 5}, {165, 80}},
                                           LayoutCase{120, 1, 0, {10, 80}, {10, 380}},
                                           LayoutCase{20, 1, 0, {10, 80}, {10, 380}}));

// ---------------------------------------------------------------------------
// Pictures

struct PictureCase {
    const char* name;
    QSize size;
    QString caption;
    QRectF inCell; // where the picture lands, relative to its cell
};

class ThumbnailPictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(ThumbnailPictureTest, SizedAndCentredInItsCell)
{
    const PictureCase& c = GetParam();
    Strip strip({400, 200});
    strip.list.AddItem(solidPicture(c.size, kRed), c.caption);
    strip.show();
    const QRectF expected = c.inCell.translated(10, 5); // item 1's cell
    ASSERT_EQ(strip.list.pictureRect(1), expected);
    // The picture covers exactly its rectangle.
    const int left = int(expected.left());
    const int top = int(expected.top());
    const int right = int(expected.right()) - 1;
    const int bottom = int(expected.bottom()) - 1;
    const int midY = (top + bottom) / 2;
    const int midX = (left + right) / 2;
    for (const QPoint p : {QPoint(left, top), QPoint(right, bottom), QPoint(midX, midY)})
        EXPECT_TRUE(near(strip.pixel(p.x(), p.y()), kRed, 2)) << p.x() << "," << p.y();
    for (const QPoint p : {QPoint(left - 1, midY), QPoint(right + 1, midY), QPoint(midX, top - 1)})
        EXPECT_LT(strip.pixel(p.x(), p.y()).alpha(), 10) << p.x() << "," << p.y();
    if (!c.caption.isEmpty()) {
        EXPECT_EQ(strip.list.captionRect(1),
                  QRectF(13, expected.bottom() + 1, 68, 30)); // under the picture
    }
}

// t = (74 - ph - 26) / 2 with a caption, (74 - ph) / 2 without.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ThumbnailPictureTest,
    ::testing::Values(PictureCase{"photo640x480", {640, 480}, "照片", {14, 1, 46, 46}},
                      PictureCase{"small30x20", {30, 20}, "照片", {22, 14, 30, 20}},
                      PictureCase{"small30x20NoCaption", {30, 20}, "", {22, 27, 30, 20}},
                      PictureCase{"tall46x100", {46, 100}, "照片", {14, 1, 46, 46}},
                      PictureCase{"wide100x20", {100, 20}, "照片", {27, 14, 20, 20}},
                      PictureCase{"narrow20x60", {20, 60}, "照片", {27, 1, 20, 46}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThumbnailPicture, UndecodableBytesGiveACaptionOnlyItem)
{
    Strip strip({400, 200});
    EXPECT_EQ(strip.list.AddItem(QByteArray("not a picture"), "文字"), 1);
    EXPECT_EQ(strip.list.pictureRect(1), QRectF());
    EXPECT_EQ(strip.list.captionRect(1), QRectF(13, 6, 68, 72));
}

// ---------------------------------------------------------------------------
// Hot and selected backgrounds

struct BackgroundCase {
    int hover, selection;
    ItemBackgroundOpacities hot, selected;
};

class ThumbnailBackgroundTest : public ::testing::TestWithParam<BackgroundCase> {};

// Opacity of the gradient at pixel row `row` of a cell (0 = the top edge).
qreal gradientAt(const ItemBackgroundOpacities& a, int row)
{
    return a.top + (a.bottom - a.top) * (row + 0.5) / 73.0;
}

TEST_P(ThumbnailBackgroundTest, AccentGradientAndOutline)
{
    const BackgroundCase& c = GetParam();
    EXPECT_EQ(itemBackgroundOpacities(c.hover), c.hot);
    EXPECT_EQ(itemBackgroundOpacities(c.selection), c.selected);

    SkinEngine engine;
    SkinOptions skin;
    skin.colour = 0x808080;
    skin.accent = 0x0000FF; // red
    engine.SetSkin(skin);
    Strip strip({120, 400}); // one column: whole-pixel cells
    for (int n = 1; n <= 3; ++n)
        strip.list.AddItem(solidPicture({30, 20}, Qt::green), QString()); // no captions
    strip.list.SetItemOpacities(c.hover, c.selection);
    strip.show();
    strip.click(strip.centreOf(2));
    strip.move(strip.centreOf(1));
    ASSERT_EQ(strip.list.hotItem(), 1);
    ASSERT_EQ(strip.list.selectedItem(), 2);

    const struct {
        int item;
        ItemBackgroundOpacities a;
    } looks[] = {{1, c.hot}, {2, c.selected}};
    for (const auto& look : looks) {
        const QRectF cell = strip.list.cellRect(look.item);
        const int x = int(cell.x()) + 10; // left of the picture
        const int y = int(cell.y());
        for (const int row : {1, 36, 72}) {
            const QColor p = strip.pixel(x, y + row);
            EXPECT_NEAR(p.alpha(), gradientAt(look.a, row), 2) << look.item << " row " << row;
            if (p.alpha() > 50) {
                EXPECT_TRUE(near(QColor(p.red(), p.green(), p.blue(), p.alpha()),
                                 QColor(255, 0, 0, p.alpha()), 8));
            }
        }
        // The outline over the gradient's first row.
        const qreal o = look.a.outline;
        const qreal f = gradientAt(look.a, 0);
        EXPECT_NEAR(strip.pixel(x, y).alpha(), o + f * (1 - o / 255), 2) << look.item;
    }
    // Item 3 is neither: no background at all.
    const QRectF cell3 = strip.list.cellRect(3);
    EXPECT_EQ(strip.pixel(cell3.x() + 10, cell3.y() + 36).alpha(), 0);

    // Leaving the host clears the hot item and its background.
    strip.leave();
    EXPECT_EQ(strip.list.hotItem(), 0);
    EXPECT_EQ(strip.pixel(20, 5 + 36).alpha(), 0);
}

INSTANTIATE_TEST_SUITE_P(Opacities, ThumbnailBackgroundTest,
                         ::testing::Values(
                             // CaptureWindow's settings
                             BackgroundCase{100, 120, {70, 100, 130}, {90, 120, 150}},
                             // the defaults
                             BackgroundCase{30, 60, {0, 30, 60}, {30, 60, 90}},
                             // clamped at opaque
                             BackgroundCase{240, 250, {210, 240, 255}, {220, 250, 255}}));

// ---------------------------------------------------------------------------
// Captions

// Pixels of the item's caption (opaque enough) near `colour`.
int captionPixels(Strip& strip, int item, QColor colour)
{
    const QRect r = strip.list.captionRect(item).toAlignedRect();
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor p = strip.pixel(x, y);
            count += p.alpha() > 128 && near(QColor(p.rgb()), colour, 60) ? 1 : 0;
        }
    }
    return count;
}

struct CaptionColourCase {
    const char* name;
    std::optional<WinColour> attachColour;
    std::optional<WinColour> selectionColour;
    QColor plain, selected;
};

class ThumbnailCaptionTest : public ::testing::TestWithParam<CaptionColourCase> {};

TEST_P(ThumbnailCaptionTest, SelectedCaptionInTheSelectionColour)
{
    const CaptionColourCase& c = GetParam();
    Strip strip({120, 400}, 0, {.captionColour = c.attachColour});
    strip.list.AddItem(solidPicture({30, 20}, kRed), "WWWW");
    strip.list.AddItem(solidPicture({30, 20}, kRed), "WWWW");
    if (c.selectionColour)
        strip.list.SetSelectionColour(*c.selectionColour);
    strip.show();
    strip.click(strip.centreOf(2));
    strip.leave();
    EXPECT_GT(captionPixels(strip, 1, c.plain), 10);
    if (c.plain != c.selected) {
        EXPECT_EQ(captionPixels(strip, 1, c.selected), 0);
    }
    EXPECT_GT(captionPixels(strip, 2, c.selected), 10);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, ThumbnailCaptionTest,
    ::testing::Values(
        // CaptureWindow: black captions, the selected one blue
        CaptionColourCase{"captureWindow", std::nullopt, 0xFF0000, Qt::black, Qt::blue},
        // a caption colour given at Attach is also the first selection colour
        CaptionColourCase{"attachColour", 0x00FF00, std::nullopt, Qt::green, Qt::green},
        CaptionColourCase{"attachAndSelection", 0x00FF00, 0x0000FF, Qt::green, Qt::red}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThumbnailCaption, LongCaptionIsCutWithinItsRectangle)
{
    Strip strip({120, 400});
    strip.list.AddItem(solidPicture({30, 20}, kRed), QString(40, QChar('W')));
    strip.show();
    const QRectF rect = strip.list.captionRect(1);
    const QImage& image = strip.surface();
    int inside = 0;
    for (int y = int(rect.top()); y < int(rect.bottom()); ++y) {
        for (int x = 0; x < image.width() - 20; ++x) { // left of the border and bar
            if (image.pixelColor(x, y).alpha() < 100 || x < 1)
                continue;
            EXPECT_TRUE(x >= rect.left() - 1 && x <= rect.right() + 1) << x << "," << y;
            ++inside;
        }
    }
    EXPECT_GT(inside, 20);
}

TEST(ThumbnailCaption, ItemCaptionByIndex)
{
    Strip strip({400, 200}, 3);
    const std::pair<int, QString> cases[] = {
        {0, ""}, {-1, ""}, {1, "照片1"}, {3, "照片3"}, {4, ""}};
    for (const auto& [index, caption] : cases)
        EXPECT_EQ(strip.list.ItemCaption(index), caption) << index;
}

// ---------------------------------------------------------------------------
// Adding and removing items

struct RemoveCase {
    const char* name;
    int select, hot, remove;
    int selectedAfter, hotAfter, countAfter;
    QString captionAt2;
};

class ThumbnailRemoveTest : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(ThumbnailRemoveTest, HotAndSelectedFollowTheirItems)
{
    const RemoveCase& c = GetParam();
    Strip strip({120, 420}, 5); // one column, all rows fit
    strip.show();
    strip.click(strip.centreOf(c.select));
    strip.move(strip.centreOf(c.hot));
    strip.list.RemoveItem(c.remove);
    EXPECT_EQ(strip.list.itemCount(), c.countAfter);
    EXPECT_EQ(strip.list.selectedItem(), c.selectedAfter);
    EXPECT_EQ(strip.list.hotItem(), c.hotAfter);
    EXPECT_EQ(strip.list.ItemCaption(2), c.captionAt2);
    EXPECT_EQ(strip.clicks, std::vector<int>{c.select}); // removing runs no routine
    // Only the hot and the selected item carry an outline.
    for (int n = 1; n <= strip.list.itemCount(); ++n) {
        const QRectF cell = strip.list.cellRect(n);
        const bool marked = n == c.hotAfter || n == c.selectedAfter;
        EXPECT_EQ(strip.pixel(cell.x() + 37, cell.y()).alpha() > 0, marked) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ThumbnailRemoveTest,
                         ::testing::Values(RemoveCase{"removeSelected", 3, 1, 3, 0, 1, 4, "照片2"},
                                           RemoveCase{"removeBefore", 3, 4, 1, 2, 3, 4, "照片3"},
                                           RemoveCase{"removeAfter", 2, 2, 4, 2, 2, 4, "照片2"},
                                           RemoveCase{"removeHot", 2, 4, 4, 2, 0, 4, "照片2"},
                                           RemoveCase{"invalidZero", 2, 4, 0, 2, 4, 5, "照片2"},
                                           RemoveCase{"invalidPastEnd", 2, 4, 6, 2, 4, 5, "照片2"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct InsertCase {
    const char* name;
    std::optional<int> position;
    int index;
    QString order;
    int selectedAfter; // item "b" was selected
};

class ThumbnailInsertTest : public ::testing::TestWithParam<InsertCase> {};

TEST_P(ThumbnailInsertTest, AddItemAtAPosition)
{
    const InsertCase& c = GetParam();
    Strip strip({120, 420});
    for (const char* caption : {"a", "b", "c"})
        strip.list.AddItem(solidPicture({30, 20}, kRed), caption);
    strip.show();
    strip.click(strip.centreOf(2));
    EXPECT_EQ(strip.list.AddItem(solidPicture({30, 20}, kRed), "n", c.position), c.index);
    QString order;
    for (int n = 1; n <= strip.list.itemCount(); ++n)
        order += strip.list.ItemCaption(n);
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(strip.list.selectedItem(), c.selectedAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, ThumbnailInsertTest,
                         ::testing::Values(InsertCase{"notGiven", std::nullopt, 4, "abcn", 2},
                                           InsertCase{"minusOne", -1, 4, "abcn", 2},
                                           InsertCase{"first", 1, 1, "nabc", 3},
                                           InsertCase{"beforeSelected", 2, 2, "anbc", 3},
                                           InsertCase{"afterSelected", 3, 3, "abnc", 2},
                                           InsertCase{"zero", 0, 4, "abcn", 2},
                                           InsertCase{"pastEnd", 9, 4, "abcn", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Clicks

struct ClickCase {
    const char* name;
    std::vector<std::pair<int, Qt::MouseButton>> presses; // item 0: beside the items
    std::vector<int> clicks, rightClicks;
    int selectedAfter;
};

class ThumbnailClickTest : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ThumbnailClickTest, RoutinesGetOneBasedIndexes)
{
    const ClickCase& c = GetParam();
    Strip strip({400, 200}, 7); // item 7 is in the second row
    strip.show();
    for (const auto& [item, button] : c.presses)
        strip.click(item == 0 ? QPoint(380, 150) : strip.centreOf(item), button);
    EXPECT_EQ(strip.clicks, c.clicks);
    EXPECT_EQ(strip.rightClicks, c.rightClicks);
    EXPECT_EQ(strip.list.selectedItem(), c.selectedAfter);
}

constexpr auto L = Qt::LeftButton;
constexpr auto R = Qt::RightButton;

INSTANTIATE_TEST_SUITE_P(
    Cases, ThumbnailClickTest,
    ::testing::Values(ClickCase{"left", {{2, L}}, {2}, {}, 2},
                      ClickCase{"leftSecondRow", {{7, L}}, {7}, {}, 7},
                      ClickCase{"leftTwice", {{1, L}, {1, L}}, {1, 1}, {}, 1},
                      ClickCase{"leftThenOther", {{1, L}, {3, L}}, {1, 3}, {}, 3},
                      ClickCase{"right", {{2, R}}, {}, {2}, 0},
                      ClickCase{"rightKeepsSelection", {{4, L}, {6, R}}, {4}, {6}, 4},
                      ClickCase{"besideItems", {{0, L}, {0, R}}, {}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Scroll bar

struct FitCase {
    const char* name;
    QSize size;
    int items;
    bool visible;
    int maximum, page, thumbLength;
};

class ThumbnailFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(ThumbnailFitTest, ScrollBarOnlyWhenRowsDoNotFit)
{
    const FitCase& c = GetParam();
    Strip strip(c.size, c.items);
    const SkinScrollBar& bar = strip.list.scrollBar();
    EXPECT_EQ(bar.isVisible(), c.visible);
    if (!c.visible)
        return;
    EXPECT_EQ(bar.barRect(), QRect(c.size.width() - 18, 2, 17, c.size.height() - 2));
    EXPECT_EQ(bar.maximum(), c.maximum);
    EXPECT_EQ(bar.page(), c.page);
    EXPECT_EQ(bar.thumbLength(), c.thumbLength);
    EXPECT_EQ(bar.minimum(), 1);
    EXPECT_EQ(bar.lineStep(), 1);
}

// Content height = rows * 75 + 5; thumb = (H - 32) * H / (rows * 74 + 1), at least 10.
INSTANTIATE_TEST_SUITE_P(Cases, ThumbnailFitTest,
                         ::testing::Values(FitCase{"oneRowFits", {400, 100}, 5, false, 0, 0, 0},
                                           FitCase{"twoRows", {400, 100}, 6, true, 55, 100, 45},
                                           FitCase{"exactFit", {400, 160}, 10, false, 0, 0, 0},
                                           FitCase{"fiveShort", {400, 150}, 10, true, 5, 150, 118},
                                           FitCase{"shortThumb", {400, 40}, 50, true, 715, 40, 10},
                                           FitCase{"empty", {400, 100}, 0, false, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ThumbnailScroll, WheelScrollsItemsAndClicksFollow)
{
    Strip strip({400, 220}, 30); // 6 rows: content 455, maximum 235, page 220
    strip.show();
    ASSERT_TRUE(strip.list.scrollBar().isVisible());
    strip.wheel(-120); // one notch towards the user: 220 / 10 = 22
    EXPECT_EQ(strip.list.scrollBar().position(), 23);
    EXPECT_EQ(strip.list.scrollOffset(), 22);
    EXPECT_EQ(strip.list.cellRect(1).top(), 5 - 22);
    strip.click(QPoint(40, 70)); // 70 + 22 - 5 = 87: the second row
    EXPECT_EQ(strip.clicks, std::vector<int>{6});
    // The picture moved with its cell.
    const QRectF picture = strip.list.pictureRect(6);
    EXPECT_TRUE(near(strip.pixel(picture.center().x(), picture.center().y()), kRed, 2));

    // Down to the end, then remove rows until they fit: the bar hides and
    // the list is back at the top.
    for (int i = 0; i < 20; ++i)
        strip.wheel(-120);
    EXPECT_EQ(strip.list.scrollBar().position(), 235);
    strip.list.RemoveItem(30);
    EXPECT_EQ(strip.list.scrollBar().maximum(), 235); // still six rows
    for (int n = 29; n > 5; --n)
        strip.list.RemoveItem(n);
    EXPECT_FALSE(strip.list.scrollBar().isVisible());
    EXPECT_EQ(strip.list.scrollBar().position(), 1);
    EXPECT_EQ(strip.list.cellRect(1).top(), 5);
}

TEST(ThumbnailScroll, FewerRowsClampThePosition)
{
    Strip strip({400, 220}, 30);
    strip.show();
    for (int i = 0; i < 20; ++i)
        strip.wheel(-120);
    for (int n = 30; n > 20; --n) // 4 rows: content 305, maximum 85
        strip.list.RemoveItem(n);
    EXPECT_EQ(strip.list.scrollBar().maximum(), 85);
    EXPECT_EQ(strip.list.scrollBar().position(), 85);
    EXPECT_EQ(strip.list.cellRect(20).bottom(), 5 + 3 * 75 + 74 - 84);
}

TEST(ThumbnailScroll, ClearScrollsBackAndForgetsEverything)
{
    Strip strip({400, 220}, 30);
    strip.show();
    strip.click(strip.centreOf(2));
    strip.wheel(-120);
    strip.list.Clear();
    EXPECT_EQ(strip.list.itemCount(), 0);
    EXPECT_EQ(strip.list.selectedItem(), 0);
    EXPECT_EQ(strip.list.hotItem(), 0);
    EXPECT_FALSE(strip.list.scrollBar().isVisible());
    EXPECT_EQ(strip.list.scrollBar().position(), 1);
}

TEST(ThumbnailScroll, BarIsDrawnAndTakesItsOwnPresses)
{
    Strip strip({90, 220}, 6); // one column whose cells reach under the bar
    strip.show();
    const SkinScrollBar& bar = strip.list.scrollBar();
    ASSERT_TRUE(bar.isVisible());
    // The up arrow's picture centred in its 15 x 15 button at (73, 2): the
    // base row at y = 2 + 5 + 3 from x = 73 + 4, the apex at (80, 7).
    const QColor black(0, 0, 0);
    EXPECT_EQ(strip.pixel(80, 7), black);
    EXPECT_EQ(strip.pixel(77, 10), black);
    EXPECT_EQ(strip.pixel(83, 10), black);
    EXPECT_NE(strip.pixel(77, 7), black);
    // The track (72 .. 88) runs into opaque white at its right edge.
    EXPECT_TRUE(near(strip.pixel(88, 120), QColor(255, 255, 255), 8));
    // Hovering the thumb lights its left side with white.
    const QPoint thumb = bar.thumbRect().center();
    const QColor before = strip.pixel(bar.thumbRect().left() + 2, thumb.y());
    strip.move(thumb);
    EXPECT_EQ(bar.partUnderMouse(), SkinScrollBar::Thumb);
    const QColor lit = strip.pixel(bar.thumbRect().left() + 2, thumb.y());
    EXPECT_GT(lit.green() + lit.red(), before.green() + before.red() + 40);
    // A press on the bar over a cell selects nothing.
    strip.click(QPoint(80, 10));
    EXPECT_TRUE(strip.clicks.empty());
    EXPECT_EQ(strip.list.selectedItem(), 0);
}

// ---------------------------------------------------------------------------
// Lifetime

TEST(ThumbnailLifetime, AttachOnceAndHostGoingFirst)
{
    auto strip = std::make_unique<Strip>(QSize(400, 200), 2);
    EXPECT_FALSE(strip->list.Attach(strip->host));
    ThumbnailList unattached;
    EXPECT_EQ(unattached.AddItem(solidPicture({30, 20}, kRed), "x"), 0);
    delete strip->host;
    EXPECT_EQ(strip->list.host(), nullptr);
    EXPECT_EQ(strip->list.itemCount(), 0);
    EXPECT_EQ(strip->list.AddItem(solidPicture({30, 20}, kRed), "x"), 0);
    EXPECT_FALSE(strip->list.Attach(new QWidget(&strip->window))); // once per object
}

} // namespace
} // namespace orvalo
