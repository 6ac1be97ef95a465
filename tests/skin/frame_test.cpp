// The skinned window frame: composed background, caption buttons, hover
// fade, clicks, status bar, message boxes and containers. Real widgets on
// the offscreen platform; pixels are read from the composed background the
// window paints from.
#include "skin/skinengine.h"
#include "skin/skinpanel.h"
#include "skin/windowframe.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFrame>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimerEvent>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace orvalo;

namespace {

constexpr Qt::WindowFlags kMainFlags =
    Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
constexpr Qt::WindowFlags kAllButtons =
    Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

void moveTo(QWidget* w, QPoint pos)
{
    sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
}

void press(QWidget* w, QPoint pos)
{
    sendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}

void release(QWidget* w, QPoint pos)
{
    sendMouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

void leave(QWidget* w)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(w, &event);
}

// A skinned top-level window of an exact size, shown and painted once.
struct Skinned {
    SkinEngine engine;
    std::unique_ptr<QWidget> window;

    explicit Skinned(const SkinOptions& skin = colourSkin(0x808080)) { engine.SetSkin(skin); }

    static SkinOptions colourSkin(WinColour colour)
    {
        SkinOptions skin;
        skin.colour = colour;
        return skin;
    }

    QWidget* open(QSize size, const SkinWindowOptions& options = {},
                  Qt::WindowFlags flags = kMainFlags)
    {
        window = std::make_unique<QWidget>(nullptr, flags);
        engine.SkinWindow(window.get(), options);
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->repaint();
        return window.get();
    }

    const WindowRecord& record() const { return *engine.record(window.get()); }
    QColor pixel(int x, int y) const { return record().pictures.background.pixelColor(x, y); }

    void tick()
    {
        QTimerEvent event(record().hover.timer.timerId());
        QCoreApplication::sendEvent(window.get(), &event);
    }
};

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// ---------------------------------------------------------------------------
// Composition

// A 60 x 80 picture whose column c has red 4c, green 0, blue 100: every
// column is distinct, so placement and mirroring can be read off one row.
QImage columnPicture()
{
    QImage image(60, 80, QImage::Format_RGB32);
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y)
            image.setPixelColor(x, y, QColor(4 * x, 0, 100));
    }
    return image;
}

QColor column(int c)
{
    return QColor(4 * c, 0, 100);
}

const QColor kGreen(0, 255, 0);

struct Probe {
    QPoint at;
    QColor expected;
    int tolerance = 0;
};

struct ModeCase {
    const char* name;
    int mode;
    std::vector<Probe> probes;
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PictureModes : public ::testing::TestWithParam<ModeCase> {};

// 200 x 150 window, base colour green, the column picture in each mode.
TEST_P(PictureModes, PlaceThePictureOverTheBaseColour)
{
    SkinOptions skin;
    skin.pictureBytes = png(columnPicture());
    skin.colour = 0x00FF00;
    skin.pictureMode = GetParam().mode;
    Skinned s(skin);
    s.open(QSize(200, 150));
    for (const Probe& probe : GetParam().probes) {
        const QColor seen = s.pixel(probe.at.x(), probe.at.y());
        EXPECT_TRUE(near(seen, probe.expected, probe.tolerance))
            << "at " << probe.at.x() << "," << probe.at.y() << " seen " << seen.red() << ","
            << seen.green() << "," << seen.blue();
    }
}

INSTANTIATE_TEST_SUITE_P(Frame, PictureModes,
                         ::testing::Values(
                             // Natural size at the top-left; right 18 columns fade into the base.
                             ModeCase{"TopLeftFaded",
                                      TopLeftFaded,
                                      {{{5, 40}, column(5)},
                                       {{35, 40}, column(35)},
                                       {{100, 40}, kGreen},
                                       {{5, 100}, kGreen},
                                       {{59, 40}, kGreen, 12}}},
                             // Right-aligned at x 140; left 18 columns fade into the base.
                             ModeCase{"TopRightFaded",
                                      TopRightFaded,
                                      {{{175, 40}, column(35)},
                                       {{195, 40}, column(55)},
                                       {{140, 40}, kGreen, 12},
                                       {{100, 40}, kGreen}}},
                             // Centred at (70, 35).
                             ModeCase{"Centred",
                                      Centred,
                                      {{{75, 60}, column(5)},
                                       {{125, 60}, column(55)},
                                       {{20, 60}, kGreen},
                                       {{100, 120}, kGreen}}},
                             // Stretched over 200 x 150: column c lands around x = c * 200 / 60.
                             ModeCase{"Stretched",
                                      Stretched,
                                      {{{35, 100}, column(10), 10}, {{168, 140}, column(50), 10}}},
                             // Copies across the width, every second one mirrored.
                             ModeCase{"MirrorTiled",
                                      MirrorTiled,
                                      {{{5, 40}, column(5)},
                                       {{65, 40}, column(54)},
                                       {{119, 40}, column(0)},
                                       {{125, 40}, column(5)},
                                       {{185, 40}, column(54)},
                                       {{100, 100}, kGreen}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Composition, MirrorTiledCopiesMirrorEachOther)
{
    SkinOptions skin;
    skin.pictureBytes = png(columnPicture());
    skin.colour = 0x00FF00;
    skin.pictureMode = MirrorTiled;
    Skinned s(skin);
    s.open(QSize(200, 150));
    // Columns 0 and 1 carry the outline.
    for (int x = 2; x < 60; ++x)
        EXPECT_EQ(s.pixel(x, 40), column(x)) << "x " << x;
    for (int x = 0; x < 58; ++x)
        EXPECT_EQ(s.pixel(60 + x, 40), s.pixel(59 - x, 40)) << "x " << x;
}

TEST(Composition, ColourSkinFillsARoundedShapeWithoutCaption)
{
    Skinned s(Skinned::colourSkin(0x00FF00));
    SkinWindowOptions options;
    options.captionDrawn = false;
    QWidget* w = s.open(QSize(240, 160), options);
    EXPECT_EQ(s.pixel(120, 80), kGreen);
    EXPECT_EQ(s.pixel(120, 0), kGreen);            // no outline without a caption
    EXPECT_EQ(s.pixel(0, 0), QColor(255, 0, 255)); // outside the rounded clip
    EXPECT_FALSE(w->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(w->mask().contains(QPoint(120, 80)));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_GE(w->minimumWidth(), 200);
    EXPECT_GE(w->minimumHeight(), 150);
}

TEST(Composition, SkinningAVisibleWindowKeepsItShown)
{
    SkinEngine engine;
    QWidget window;
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    engine.SkinWindow(&window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    // Shown again on a new native window: painted once that is mapped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.testAttribute(Qt::WA_Mapped); }));
    window.repaint();
    EXPECT_EQ(engine.record(&window)->pictures.background.size(), QSize(300, 200));
}

TEST(Composition, SetSkinRecomposesVisibleWindows)
{
    Skinned s(Skinned::colourSkin(0x00FF00));
    QWidget* w = s.open(QSize(240, 160));
    s.engine.SetSkin(Skinned::colourSkin(0xFF0000));
    w->repaint();
    EXPECT_EQ(s.pixel(120, 80), QColor(0, 0, 255));
}

TEST(Composition, CaptionGlossFadesFromWhiteOneFiftyToNothing)
{
    Skinned s(Skinned::colourSkin(0x000000));
    SkinWindowOptions options;
    options.captionHeight = 100;
    options.captionGloss = true;
    s.open(QSize(300, 200), options);
    for (int y : {2, 25, 50, 75, 98}) {
        const int expected = int(150 * (1 - (y + 0.5) / 100.0));
        EXPECT_NEAR(s.pixel(150, y).red(), expected, 3) << "y " << y;
    }
    EXPECT_EQ(s.pixel(150, 120), QColor(0, 0, 0));
}

TEST(Composition, OutlineIsDarkOutsideAndLightInside)
{
    Skinned s(Skinned::colourSkin(0x808080));
    s.open(QSize(300, 200));
    const int dark = int(std::lround(128 * 75 / 255.0));
    const int light = int(std::lround(128 + 127 * 180 / 255.0));
    const struct {
        QPoint at;
        int grey;
    } probes[] = {{{150, 0}, dark},   {{150, 1}, light},   {{0, 100}, dark},
                  {{1, 100}, light},  {{299, 100}, dark},  {{298, 100}, light},
                  {{150, 199}, dark}, {{150, 198}, light}, {{150, 100}, 128}};
    for (const auto& p : probes)
        EXPECT_NEAR(s.pixel(p.at.x(), p.at.y()).red(), p.grey, 2)
            << "at " << p.at.x() << "," << p.at.y();
}

// ---------------------------------------------------------------------------
// Caption layout and hit test

TEST(Caption, ButtonRectangles)
{
    const struct {
        Qt::WindowFlags flags;
        bool help;
        int width;
        int strip;
        std::vector<QRectF> rects;
    } cases[] = {
        // MainWindow: main menu, minimise, close.
        {kMainFlags, false, 380, 95, {{288, 1, 26, 18}, {315, 1, 26, 18}, {342, 1, 40, 18}}},
        // Every button: T = 26 x 4 + 38 + 4 + 3 = 149.
        {kAllButtons,
         true,
         500,
         149,
         {{354, 1, 26, 18},
          {381, 1, 26, 18},
          {408, 1, 26, 18},
          {435, 1, 26, 18},
          {462, 1, 40, 18}}},
    };
    for (const auto& c : cases) {
        Skinned s;
        SkinWindowOptions options;
        options.menuButton = true;
        options.helpButton = c.help;
        s.open(QSize(c.width, 200), options, c.flags);
        const WindowRecord& r = s.record();
        EXPECT_EQ(r.config.captionStripWidth, c.strip);
        EXPECT_EQ(r.captionStripLeft, c.width - c.strip + 1);
        ASSERT_EQ(r.config.captionButtons.size(), c.rects.size());
        for (std::size_t i = 0; i < c.rects.size(); ++i)
            EXPECT_EQ(r.config.captionButtons[i].rect, c.rects[i]) << "button " << i + 1;
    }
}

TEST(Caption, HitTestIsStrictlyInsideAButton)
{
    Skinned s;
    SkinWindowOptions options;
    options.menuButton = true;
    s.open(QSize(380, 190), options);
    const struct {
        QPoint at;
        int button;
    } cases[] = {{{288, 10}, 0}, {{289, 10}, 1}, {{313, 10}, 1}, {{314, 10}, 0},
                 {{289, 1}, 0},  {{289, 2}, 1},  {{289, 18}, 1}, {{289, 19}, 0},
                 {{328, 10}, 2}, {{381, 10}, 3}, {{200, 10}, 0}, {{300, 30}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(captionHitTest(s.record(), c.at), c.button) << c.at.x() << "," << c.at.y();
}

TEST(Caption, SizingEdgesAndCorners)
{
    const QSize size(380, 190);
    const struct {
        QPoint at;
        Qt::Edges edges;
    } cases[] = {{{3, 50}, Qt::LeftEdge},
                 {{4, 50}, {}},
                 {{377, 50}, Qt::RightEdge},
                 {{50, 3}, Qt::TopEdge},
                 {{50, 187}, Qt::BottomEdge},
                 {{0, 10}, Qt::TopEdge | Qt::LeftEdge},
                 {{0, 11}, Qt::LeftEdge},
                 {{375, 5}, Qt::TopEdge | Qt::RightEdge},
                 {{5, 185}, Qt::BottomEdge | Qt::LeftEdge},
                 {{370, 180}, Qt::BottomEdge | Qt::RightEdge},
                 {{369, 179}, {}},
                 {{190, 95}, {}}};
    for (const auto& c : cases)
        EXPECT_EQ(sizingEdges(c.at, size), c.edges) << c.at.x() << "," << c.at.y();
}

// ---------------------------------------------------------------------------
// Hover fade

TEST(Caption, HoverFadesInAndOutOverEightTicks)
{
    Skinned s;
    SkinWindowOptions options;
    options.menuButton = true;
    QWidget* w = s.open(QSize(380, 190), options);
    const QRect menuArea = s.record().config.captionButtons[0].rect.toRect();
    const QImage idle = s.record().pictures.background.copy(menuArea);
    auto opacity = [&](int button) { return s.record().config.captionButtons[button - 1].opacity; };

    moveTo(w, {301, 10}); // over the main-menu button
    ASSERT_TRUE(s.record().hover.timer.isActive());
    for (int step = 1; step <= 8; ++step) {
        s.tick();
        EXPECT_EQ(opacity(1), 30 * step);
    }
    EXPECT_NE(s.record().pictures.background.copy(menuArea), idle); // the glow shows

    moveTo(w, {328, 10}); // on to the minimise button
    for (int step = 1; step <= 8; ++step) {
        s.tick();
        EXPECT_EQ(opacity(1), 240 - 30 * step);
        EXPECT_EQ(opacity(2), 30 * step);
    }
    EXPECT_EQ(s.record().pictures.background.copy(menuArea), idle); // back to the idle look exactly

    leave(w);
    for (int step = 1; step <= 8; ++step) {
        ASSERT_TRUE(s.record().hover.timer.isActive());
        s.tick();
        EXPECT_EQ(opacity(2), 240 - 30 * step);
    }
    EXPECT_FALSE(s.record().hover.timer.isActive());
    EXPECT_EQ(s.record().hover.hotButton, 0);
}

TEST(Caption, MovingOutOfTheButtonZoneStopsTheTimerAfterTheFadeOut)
{
    Skinned s;
    QWidget* w = s.open(QSize(380, 190));
    moveTo(w, {355, 10}); // close
    s.tick();
    moveTo(w, {100, 100});
    for (int step = 1; step <= 8; ++step)
        s.tick();
    EXPECT_FALSE(s.record().hover.timer.isActive());
    EXPECT_EQ(s.record().config.captionButtons.back().opacity, 0);
}

// ---------------------------------------------------------------------------
// Clicks

TEST(Caption, ClicksRunTheButtonUnderTheMouseAtRelease)
{
    const struct {
        const char* name;
        QPoint pressAt, releaseAt;
        int menuRuns;
        bool minimised, closed;
    } cases[] = {
        {"menu", {301, 10}, {301, 10}, 1, false, false},
        {"minimise", {328, 10}, {328, 10}, 0, true, false},
        {"close", {360, 10}, {360, 10}, 0, false, true},
        {"pressed on menu, released on minimise", {301, 10}, {328, 10}, 0, true, false},
        {"pressed on menu, released off the buttons", {301, 10}, {200, 60}, 0, false, false},
    };
    for (const auto& c : cases) {
        Skinned s;
        SkinWindowOptions options;
        options.menuButton = true;
        QWidget* w = s.open(QSize(380, 190), options);
        int menuRuns = 0;
        s.engine.SetMenuButtonHandler(w, [&] { ++menuRuns; });
        moveTo(w, c.pressAt);
        press(w, c.pressAt);
        EXPECT_EQ(s.record()
                      .config.captionButtons[std::size_t(captionHitTest(s.record(), c.pressAt) - 1)]
                      .opacity,
                  -1)
            << c.name; // drawn pressed
        moveTo(w, c.releaseAt);
        release(w, c.releaseAt);
        EXPECT_EQ(menuRuns, c.menuRuns) << c.name;
        EXPECT_EQ(s.record().minimised, c.minimised) << c.name;
        EXPECT_EQ(!w->isVisible(), c.closed) << c.name;
        for (const CaptionButton& b : s.record().config.captionButtons)
            EXPECT_GE(b.opacity, 0) << c.name; // nothing left pressed
    }
}

TEST(Caption, MaximiseButtonAndCaptionDoubleClickToggle)
{
    const struct {
        bool resizable;
        bool doubleClickToggles;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        Skinned s;
        SkinWindowOptions options;
        options.resizable = c.resizable;
        QWidget* w = s.open(QSize(400, 200), options, kAllButtons);
        const QPoint maximise = s.record().config.captionButtons[1].rect.center().toPoint();
        press(w, maximise);
        release(w, maximise);
        EXPECT_TRUE(s.record().maximised);
        EXPECT_TRUE(w->isMaximized());
        press(w, maximise);
        release(w, maximise);
        EXPECT_FALSE(s.record().maximised);
        EXPECT_FALSE(w->isMaximized());

        sendMouse(w, QEvent::MouseButtonDblClick, {100, 12}, Qt::LeftButton, Qt::LeftButton);
        EXPECT_EQ(s.record().maximised, c.doubleClickToggles);
        EXPECT_EQ(w->isMaximized(), c.doubleClickToggles);
    }
}

// ---------------------------------------------------------------------------
// Status bar

TEST(StatusBar, ItemsRunLeftToRightAndMinusOneTakesTheRest)
{
    Skinned s;
    SkinWindowOptions options;
    options.statusHeight = 25;
    StatusItem a, b, rest;
    a.width = 100;
    b.width = 80;
    options.statusItems = QList<StatusItem>{a, b, rest};
    s.open(QSize(400, 200), options);
    const WindowRecord& r = s.record();
    EXPECT_EQ(r.statusRect, QRect(3, 200 - 25 - 4, 394, 25));
    const QList<QRect> expected{QRect(3, 171, 100, 25), QRect(103, 171, 80, 25),
                                QRect(183, 171, 214, 25)};
    EXPECT_EQ(r.statusItemRects, expected);
}

// Counts pixels of exactly `colour` in the item's rectangle.
int pixelsOf(const Skinned& s, const QColor& colour)
{
    const QRect item = s.record().statusItemRects.front();
    int count = 0;
    for (int y = item.top(); y <= item.bottom(); ++y) {
        for (int x = item.left(); x <= item.right(); ++x)
            count += s.pixel(x, y) == colour;
    }
    return count;
}

TEST(StatusBar, TextColourRules)
{
    const QColor magenta(255, 0, 255), red(255, 0, 0), blue(0, 0, 255);
    const struct {
        const char* name;
        bool inverted, halo;
        QColor expected;
    } cases[] = {{"inverted base colour", true, false, magenta},
                 {"item colour", false, false, red},
                 {"halo text colour", false, true, blue}};
    for (const auto& c : cases) {
        Skinned s(Skinned::colourSkin(0x00FF00));
        SkinWindowOptions options;
        options.statusHeight = 25;
        QWidget* w = s.open(QSize(300, 200), options);
        s.engine.SetStatusStyle(w, c.inverted, c.halo, 0xFF0000, 0xFFFFFF, std::nullopt, 16);
        s.engine.SetStatusItem(w, 1, QStringLiteral("██████"), std::nullopt, 0x0000FF);
        w->repaint();
        EXPECT_GT(pixelsOf(s, c.expected), 20) << c.name;
        for (const QColor& other : {magenta, red, blue}) {
            if (other != c.expected) {
                EXPECT_EQ(pixelsOf(s, other), 0) << c.name;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Message boxes

TEST(MessageBoxSkin, FadesInFromZeroAndClosesWithTheEscapeButton)
{
    SkinEngine engine;
    QMessageBox box(QMessageBox::Question, "caption", "text", QMessageBox::Yes | QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    engine.SkinDialog(&box);
    const WindowRecord* r = engine.record(&box);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(box.windowOpacity(), 0.0);
    ASSERT_EQ(r->config.captionButtons.size(), 1u);
    EXPECT_EQ(r->config.captionButtons[0].kind, CaptionButton::Close);
    EXPECT_EQ(r->config.captionHeight, 25);
    EXPECT_EQ(r->config.captionFontSize, 13);
    EXPECT_FALSE(r->config.captionBold);
    EXPECT_TRUE(box.windowFlags() & Qt::FramelessWindowHint);

    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.repaint();
    ASSERT_TRUE(r->boxFade.timer.isActive());
    for (int step = 1; step <= 5; ++step) {
        QTimerEvent tick(r->boxFade.timer.timerId());
        QCoreApplication::sendEvent(&box, &tick);
        EXPECT_EQ(std::lround(box.windowOpacity() * 255), 50 * step);
    }
    EXPECT_FALSE(r->boxFade.timer.isActive());
    EXPECT_EQ(r->config.captionButtons[0].rect, QRectF(box.width() - 36, 0, 36, 22));

    const QPoint close(box.width() - 17, 10);
    moveTo(&box, close);
    EXPECT_TRUE(r->boxFade.closeHot);
    press(&box, close);
    release(&box, close);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.clickedButton(), box.button(QMessageBox::No));
}

// ---------------------------------------------------------------------------
// Containers

TEST(Containers, PanelsRegisterTheirControlsAndAreRenumbered)
{
    SkinEngine engine;
    auto first = std::make_unique<QWidget>();
    auto second = std::make_unique<QWidget>();
    auto third = std::make_unique<QWidget>();
    auto* early = new QFrame(third.get()); // attached before its window registers
    auto* earlyButton = new QPushButton("e", early);
    SkinPanel earlyPanel;
    earlyPanel.Attach(early);
    for (QWidget* w : {first.get(), second.get(), third.get()})
        engine.SkinWindow(w);

    auto* outer = new QFrame(third.get());
    auto* inner = new QFrame(outer);
    auto* button = new QPushButton("b", inner);
    new QPushButton("o", outer);
    SkinPanel innerPanel, outerPanel;
    innerPanel.Attach(inner);
    outerPanel.Attach(outer);

    const WindowRecord* r = engine.record(third.get());
    ASSERT_EQ(r->containers.size(), 3u);
    EXPECT_EQ(early->property("Hw_lbID").toInt(), 1);
    EXPECT_EQ(inner->property("Hw_lbID").toInt(), 2);
    EXPECT_EQ(outer->property("Hw_lbID").toInt(), 3);
    EXPECT_EQ(inner->property("Mb_zpf").value<QObject*>(), nullptr); // outer was not a panel yet
    EXPECT_EQ(earlyButton->property("Hw_FuID").toInt(), 3);
    EXPECT_EQ(button->property("Hw_FuID").toInt(), 3);
    EXPECT_EQ(engine.RegisterContainer(inner, third.get()), true);
    EXPECT_EQ(r->containers.size(), 3u); // not twice
    QWidget stranger;
    EXPECT_FALSE(engine.RegisterContainer(inner, &stranger));

    second.reset();
    for (QWidget* w :
         {static_cast<QWidget*>(early), static_cast<QWidget*>(inner), static_cast<QWidget*>(outer),
          static_cast<QWidget*>(button), static_cast<QWidget*>(earlyButton)})
        EXPECT_EQ(w->property("Hw_FuID").toInt(), 2) << w->metaObject()->className();
}

TEST(Containers, NestedPanelNamesItsEnclosingPanel)
{
    SkinEngine engine;
    QWidget window;
    engine.SkinWindow(&window);
    auto* outer = new QFrame(&window);
    auto* inner = new QFrame(outer);
    new QPushButton("b", inner);
    SkinPanel outerPanel, innerPanel;
    outerPanel.Attach(outer);
    innerPanel.Attach(inner);
    EXPECT_EQ(inner->property("Mb_zpf").value<QObject*>(), outer);
    EXPECT_EQ(outer->property("Hw_FuID").toInt(), 1);
}

TEST(MessageBoxSkin, TheCloseCrossShowsOnTheLightCaption)
{
    SkinEngine engine;
    QMessageBox box(QMessageBox::Information, "caption", "text", QMessageBox::Ok);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    box.repaint();
    const WindowRecord* r = engine.record(&box);
    ASSERT_NE(r, nullptr);
    const QRect close = r->config.captionButtons[0].rect.toRect();
    int dark = 0;
    for (int y = close.top(); y <= close.bottom(); ++y) {
        for (int x = close.left(); x < box.width(); ++x)
            dark += r->pictures.background.pixelColor(x, y).lightness() < 110 ? 1 : 0;
    }
    EXPECT_GT(dark, 10);
}

TEST(WorkArea, MaximisedWindowsLeaveTheDesktopsPanelsVisible)
{
    const QRect screen(0, 0, 1280, 1024);
    const QRect work(0, 0, 1280, 992); // a panel along the bottom
    const struct {
        const char* name;
        QRect current;
        bool maximised, canMaximise;
        QRect expected;
    } cases[] = {
        {"maximised over the panel", screen, true, true, work},
        {"maximised inside the work area", work, true, true, work},
        {"sized to the screen by hand", QRect(0, 0, 1280, 1024), false, true, work},
        {"no maximise button", screen, false, false, screen},
        {"an ordinary window", QRect(10, 10, 400, 300), false, true, QRect(10, 10, 400, 300)},
        {"no panels", screen, true, true, screen},
    };
    for (const auto& c : cases) {
        const QRect area = std::string(c.name) == "no panels" ? screen : work;
        EXPECT_EQ(workAreaFit(c.current, screen, area, c.maximised, c.canMaximise), c.expected)
            << c.name;
    }
}

TEST(WorkingSet, TrimRunsOnItsOwnThreadAndFinishes)
{
    SkinEngine engine;
    engine.TrimWorkingSet();
    for (int i = 0; i < 500 && engine.trimsDone() == 0; ++i)
        QTest::qWait(10);
    EXPECT_EQ(engine.trimsDone(), 1);
}

} // namespace
