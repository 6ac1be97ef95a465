// The button family on a skinned window: push button looks by state, the
// one hot control per window, check boxes toggled once by a double-click,
// radio buttons and text that stays readable over a dark skin. Pixels are
// read from what the window shows.
#include "controltesting.h"
#include "skin/readability.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace orvalo;
using namespace orvalo::test;

namespace {

constexpr WinColour kRedAccent = 0x0000FF; // red, in 0x00BBGGRR

bool reddish(const QColor& c)
{
    return c.red() > c.green() + 60 && c.red() > c.blue() + 60;
}

bool cyanish(const QColor& c)
{
    return c.green() > c.red() + 50 && c.blue() > c.red() + 50;
}

// ---------------------------------------------------------------------------
// Push buttons

struct PushCase {
    const char* name;
    bool enabled;
    bool underMouse;
    bool focused;
};

void PrintTo(const PushCase& c, std::ostream* os)
{
    *os << c.name;
}

class PushButtonLook : public ::testing::TestWithParam<PushCase> {};

TEST_P(PushButtonLook, ByState)
{
    const PushCase c = GetParam();
    SkinnedForm form(0x808080, kRedAccent);
    auto* button = form.add(new QPushButton(QStringLiteral("确定")), QRect(40, 60, 120, 30));
    auto* other = form.add(new QPushButton(QStringLiteral("取消")), QRect(200, 60, 120, 30));
    form.show();
    form.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.window.get()));
    (c.focused ? button : other)->setFocus();
    button->setEnabled(c.enabled);
    if (c.underMouse)
        hover(button);
    SkinnedForm::settle();
    ASSERT_EQ(button->hasFocus(), c.focused && c.enabled);

    const QImage shot = form.shot(button);
    const QColor band = shot.pixelColor(4, 18); // at 0.6 of the height, left of the text
    const QColor topEdge = shot.pixelColor(60, 0);
    const QColor innerRing = shot.pixelColor(1, 15);
    if (!c.enabled) {
        // Grey 0xC0C0C0 under a faint band, a dark outline, whatever else holds.
        EXPECT_TRUE(near(band, QColor(0xB8, 0xB8, 0xB8), 10)) << "band";
        EXPECT_LT(topEdge.red(), 0x98) << "outline";
        EXPECT_FALSE(reddish(topEdge) || cyanish(innerRing));
        // The text is greyed too: nothing in it is as dark as enabled text.
        int darkest = 255;
        for (int y = 6; y < 26; ++y)
            for (int x = 36; x < 84; ++x)
                darkest = std::min(darkest, qGray(shot.pixel(x, y)));
        EXPECT_GE(darkest, 0x60) << "text";
        EXPECT_LT(darkest, 0xA8) << "text";
        return;
    }
    if (c.underMouse) {
        EXPECT_TRUE(reddish(topEdge)) << "accent outline";
        EXPECT_FALSE(cyanish(innerRing));
    } else if (c.focused) {
        EXPECT_TRUE(cyanish(innerRing)) << "0xDDCA22 glow, not the accent";
        EXPECT_FALSE(reddish(topEdge));
    } else {
        EXPECT_FALSE(reddish(topEdge) || cyanish(innerRing));
        EXPECT_LT(topEdge.red(), 0xA0) << "dark outline";
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, PushButtonLook,
    ::testing::Values(PushCase{"plain", true, false, false}, PushCase{"hot", true, true, false},
                      PushCase{"focused", true, false, true},
                      PushCase{"hot_and_focused", true, true, true},
                      PushCase{"disabled", false, false, false},
                      PushCase{"disabled_under_the_mouse", false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PushButtonText, BlackUnlessTheControlHasItsOwnColour)
{
    const struct {
        std::optional<WinColour> ownColour;
        QColor expected;
    } cases[] = {{std::nullopt, Qt::black}, {0x0000FF, QColor(255, 0, 0)}};
    for (const auto& c : cases) {
        SkinnedForm form(0xE0E0E0);
        auto* button = form.add(new QPushButton(QStringLiteral("████")), QRect(40, 60, 160, 40));
        QFont font = button->font();
        font.setPixelSize(24);
        button->setFont(font);
        if (c.ownColour)
            button->setProperty("Kj_Ztys", *c.ownColour);
        form.show();
        const QImage shot = form.shot(button);
        const int text = countPixels(shot, QRect(30, 8, 100, 28),
                                     [&](const QColor& p) { return near(p, c.expected, 40); });
        EXPECT_GT(text, 200);
    }
}

// ---------------------------------------------------------------------------
// Hover tracking

TEST(HoverTracking, TheNewButtonIsDrawnHotOncePerEntry)
{
    SkinnedForm form;
    auto* first = form.add(new QPushButton("A"), QRect(40, 60, 100, 30));
    auto* second = form.add(new QPushButton("B"), QRect(160, 60, 100, 30));
    form.show();
    PaintCounter firstPaints(first);
    PaintCounter secondPaints(second);

    hover(first);
    SkinnedForm::settle();
    EXPECT_TRUE(form.engine.isDrawnHot(first));
    leave(first);
    for (int x = 5; x < 60; x += 10) {
        hover(second, QPoint(x, 10));
        SkinnedForm::settle();
    }
    EXPECT_EQ(secondPaints.paints, 1);
    EXPECT_TRUE(form.engine.isDrawnHot(second));
    EXPECT_FALSE(form.engine.isDrawnHot(first));
    EXPECT_EQ(firstPaints.paints, 2); // hot once, plain again on leaving

    leave(second);
    SkinnedForm::settle();
    hover(second);
    SkinnedForm::settle();
    EXPECT_EQ(secondPaints.paints, 3); // left and entered again: hot again
}

TEST(HoverTracking, OneHotControlPerWindowAndReleaseEndsIt)
{
    SkinnedForm form;
    auto* button = form.add(new QPushButton("A"), QRect(40, 60, 100, 30));
    auto* check = form.add(new QCheckBox("C"), QRect(40, 100, 100, 20));
    form.show();
    hover(button);
    hover(check); // no leave in between: the check box takes the hot look over
    EXPECT_TRUE(form.engine.isDrawnHot(check));
    EXPECT_FALSE(form.engine.isDrawnHot(button));
    send(check, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    send(check, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(form.engine.isDrawnHot(check));
}

// ---------------------------------------------------------------------------
// Check boxes and radio buttons

TEST(CheckBox, ADoubleClickTogglesOnce)
{
    const struct {
        bool skinned;
        int toggles;
    } cases[] = {{true, 1}, {false, 2}}; // Qt alone counts the second press as a click
    for (const auto& c : cases) {
        SkinnedForm form;
        form.engine.SetControlOptions(c.skinned);
        auto* check = form.add(new QCheckBox(QStringLiteral("连拍")), QRect(40, 60, 100, 20));
        form.show();
        QSignalSpy toggled(check, &QCheckBox::toggled);
        const QPoint at(6, 10);
        send(check, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        send(check, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        send(check, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        send(check, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(toggled.count(), c.toggles) << (c.skinned ? "skinned" : "plain");
    }
}

TEST(CheckBox, CheckedPictureAndHotWash)
{
    SkinnedForm form(0xE0E0E0, kRedAccent);
    auto* check = form.add(new QCheckBox(QStringLiteral("拍照音")), QRect(40, 60, 100, 20));
    form.show();
    const QImage plain = form.shot(check);
    check->setChecked(true);
    SkinnedForm::settle();
    const QImage checked = form.shot(check);
    // The tick is teal inside the box.
    EXPECT_GT(countPixels(checked, QRect(2, 5, 9, 9), cyanish), 3);
    EXPECT_EQ(countPixels(plain, QRect(2, 5, 9, 9), cyanish), 0);
    hover(check);
    SkinnedForm::settle();
    EXPECT_GT(countPixels(form.shot(check), QRect(0, 3, 8, 8), reddish), 3);
}

TEST(RadioButton, CheckedDotShowsOnADarkSkin)
{
    SkinnedForm form(0x101010);
    auto* radio = form.add(new QRadioButton(QStringLiteral("线路1")), QRect(40, 60, 100, 22));
    form.show();
    const int c = (22 - 12) / 2;
    const QImage before = form.shot(radio);
    radio->setChecked(true);
    SkinnedForm::settle();
    const QImage after = form.shot(radio);
    // The white inside is opaque whatever the skin, and the dot teal on it.
    EXPECT_GT(relativeLuminance(before.pixelColor(7, c + 6)), 0.4);
    const QRect dot(5, c + 3, 7, 7);
    EXPECT_EQ(countPixels(before, dot, cyanish), 0);
    EXPECT_GT(countPixels(after, dot, cyanish), 6);
}

// Text beside a check box is drawn on the skin itself.
TEST(CheckBoxText, GetsAHaloOnlyWhereTheSkinLeavesItTooLittleContrast)
{
    const struct {
        WinColour skin;
        bool expectHalo;
    } cases[] = {{0x181818, true}, {0xF0F0F0, false}};
    for (const auto& c : cases) {
        SkinnedForm form(c.skin);
        auto* check = form.add(new QCheckBox(QStringLiteral("████")), QRect(40, 60, 120, 24));
        QFont font = check->font();
        font.setPixelSize(16);
        check->setFont(font);
        form.show();
        const QImage shot = form.shot(check);
        const int light = countPixels(shot, QRect(18, 0, 100, 24), [&](const QColor& p) {
            return relativeLuminance(p) > relativeLuminance(toQColor(c.skin)) + 0.3;
        });
        EXPECT_EQ(light > 20, c.expectHalo) << std::hex << c.skin;
    }
}

TEST(CheckBoxText, AColourSetOnTheControlIsKept)
{
    // A white label over a dark picture (a video pane) stays white.
    SkinnedForm form(0x101010);
    auto* radio = form.add(new QRadioButton(QStringLiteral("████")), QRect(40, 60, 120, 24));
    radio->setStyleSheet(QStringLiteral("QRadioButton { color: white; }"));
    QFont font = radio->font();
    font.setPixelSize(16);
    radio->setFont(font);
    form.show();
    const QImage shot = form.shot(radio);
    EXPECT_GT(countPixels(shot, QRect(20, 2, 90, 20),
                          [](const QColor& p) { return near(p, Qt::white, 30); }),
              100);
}

TEST(LateControls, AButtonCreatedAfterItsWindowRegisteredIsSkinned)
{
    SkinnedForm form;
    form.show();
    auto* late = new QPushButton(QStringLiteral("晚"), form.window.get());
    late->setGeometry(40, 60, 100, 30);
    late->show();
    SkinnedForm::settle();
    EXPECT_EQ(late->property("Hw_FuID").toInt(), 1);
    EXPECT_NE(form.engine.recordOfControl(late), nullptr);
    // A part of another control is not a control of its own.
    QWidget stranger;
    auto* inside = new QPushButton("x", &stranger);
    stranger.show();
    EXPECT_EQ(form.engine.recordOfControl(inside), nullptr);
}

} // namespace
