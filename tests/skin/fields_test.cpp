// Edits, lists, combo boxes, up-downs, progress bars and trackbars on a
// skinned window, and the readability rules they follow.
#include "controltesting.h"
#include "skin/fieldpainter.h"
#include "skin/rangepainter.h"
#include "skin/readability.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace orvalo;
using namespace orvalo::test;

void PrintTo(const QRectF& r, std::ostream* os)
{
    *os << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}

namespace {

constexpr WinColour kRedAccent = 0x0000FF;

bool reddish(const QColor& c)
{
    return c.red() > c.green() + 60 && c.red() > c.blue() + 60;
}

// ---------------------------------------------------------------------------
// Readability rules

TEST(Readability, ContrastOfBlackAndWhiteAndTheBackingThatReadsWell)
{
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(contrastRatio(Qt::red, Qt::red), 1.0, 1e-9);
    const struct {
        QColor backdrop, text;
        int asked;
        bool raised;
    } cases[] = {
        {QColor(250, 250, 250), Qt::black, 0, false}, // already readable
        {QColor(20, 20, 20), Qt::black, 0, true},     // dark skin: backing raised
        {QColor(20, 20, 20), Qt::black, 255, false},  // opaque already
        {QColor(20, 20, 20), Qt::white, 0, false},    // light text: white cannot help
        {QColor(120, 120, 120), Qt::black, 160, false},
    };
    for (const auto& c : cases) {
        const int alpha = legibleBackingAlpha(c.backdrop, c.text, c.asked);
        EXPECT_EQ(alpha > c.asked, c.raised) << c.backdrop.name().toStdString();
        if (c.raised) {
            const auto mixed = [&](int ch) { return ch + (255 - ch) * alpha / 255; };
            const QColor backing(mixed(c.backdrop.red()), mixed(c.backdrop.green()),
                                 mixed(c.backdrop.blue()));
            EXPECT_GE(contrastRatio(backing, c.text), kMinimumContrast - 0.05);
            // The least that does: a few steps less would not.
            const auto less = [&](int ch) { return ch + (255 - ch) * (alpha - 8) / 255; };
            EXPECT_LT(contrastRatio(QColor(less(c.backdrop.red()), less(c.backdrop.green()),
                                           less(c.backdrop.blue())),
                                    c.text),
                      kMinimumContrast);
        }
    }
    EXPECT_FALSE(legibleHalo(Qt::white, Qt::black).isValid());
    EXPECT_EQ(legibleHalo(QColor(10, 10, 10), Qt::black), QColor(Qt::white));
    EXPECT_EQ(legibleHalo(QColor(240, 240, 240), Qt::white), QColor(Qt::black));
}

TEST(Readability, AnOutlineGivesWayOnlyWhereNeitherItNorTheBackdropSetsTheTextOff)
{
    const QColor white(Qt::white);
    const QColor orange(255, 128, 0);
    const struct {
        QColor backdrop, text, outline, expected;
    } cases[] = {
        {QColor(40, 90, 200), white, orange, orange},  // blue skin: white stands out
        {QColor(255, 0, 0), white, orange, Qt::black}, // red skin: orange does not help
        {QColor(255, 0, 0), white, QColor(0, 0, 128), QColor(0, 0, 128)}, // navy does
        {QColor(250, 250, 250), white, orange, Qt::black},
        {QColor(30, 30, 30), Qt::black, QColor(40, 40, 40), Qt::white},
    };
    for (const auto& c : cases)
        EXPECT_EQ(legibleOutline(c.backdrop, c.text, c.outline), c.expected)
            << c.backdrop.name().toStdString() << " " << c.outline.name().toStdString();
}

// ---------------------------------------------------------------------------
// Edits and lists

struct FieldCase {
    const char* name;
    WinColour skin;
    std::optional<int> backing; // translucent controls with this alpha; none: opaque
    bool expectOpaqueWhite;
    bool expectReadable;
};

void PrintTo(const FieldCase& c, std::ostream* os)
{
    *os << c.name;
}

class FieldBacking : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldBacking, WhiteBackingAndSkinnedFrame)
{
    const FieldCase c = GetParam();
    SkinnedForm form(c.skin, std::nullopt, c.backing);
    auto* edit = form.add(new QLineEdit, QRect(40, 60, 120, 24));
    auto* list = form.add(new QListWidget, QRect(40, 100, 160, 80));
    auto* text = form.add(new QTextEdit, QRect(220, 60, 160, 80));
    form.show();
    for (QWidget* control :
         {static_cast<QWidget*>(edit), static_cast<QWidget*>(list), static_cast<QWidget*>(text)}) {
        const QImage shot = form.shot(control);
        const QColor inside = shot.pixelColor(control->width() / 2, control->height() / 2);
        const QColor frame = shot.pixelColor(0, control->height() / 2);
        const char* kind = control->metaObject()->className();
        if (c.expectOpaqueWhite) {
            EXPECT_EQ(inside, QColor(Qt::white)) << kind;
        }
        EXPECT_EQ(contrastRatio(inside, Qt::black) >= kMinimumContrast - 0.1, c.expectReadable)
            << kind;
        // The frame is the skin's (black at 80 or 90), not the platform's.
        EXPECT_LT(frame.red(), inside.red() == 255 ? 250 : 256) << kind;
        EXPECT_NE(frame, inside) << kind;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Skins, FieldBacking,
    ::testing::Values(FieldCase{"opaque_on_a_dark_skin", 0x202020, std::nullopt, true, true},
                      FieldCase{"opaque_on_a_light_skin", 0xF0F0F0, std::nullopt, true, true},
                      FieldCase{"see_through_on_a_light_skin", 0xF0F0F0, 0, false, true},
                      FieldCase{"see_through_on_a_dark_skin", 0x181818, 0, false, true},
                      FieldCase{"half_backing_on_a_dark_skin", 0x181818, 60, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FieldBacking, SeeThroughOnALightSkinShowsTheSkin)
{
    SkinnedForm form(0xD0E0F0, std::nullopt, 0);
    auto* edit = form.add(new QLineEdit, QRect(40, 60, 120, 24));
    form.show();
    EXPECT_TRUE(near(form.shot(edit).pixelColor(60, 12), toQColor(0xD0E0F0), 3));
}

TEST(FieldFrame, HotFocusedAndPlainRings)
{
    const QSize size(60, 24);
    const struct {
        bool hot, focused, list;
        QColor outer, second;
    } cases[] = {
        {true, false, false, QColor(255, 0, 0), QColor(255, 0, 0)}, // 2-pixel accent ring
        {false, true, false, QColor(255, 0, 0), Qt::white},         // 1-pixel accent ring
        {false, false, false, QColor(175, 175, 175), Qt::white},    // black at 80 over white
        {false, false, true, QColor(165, 165, 165), Qt::white},     // lists: black at 90
    };
    for (const auto& c : cases) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        FieldLook look;
        look.size = size;
        look.hot = c.hot;
        look.focused = c.focused;
        look.list = c.list;
        look.accent = kRedAccent;
        paintFieldFrame(p, look);
        p.end();
        const QColor outer = image.pixelColor(30, 0);
        const QColor second = image.pixelColor(30, 1);
        if (reddish(c.outer)) {
            EXPECT_TRUE(reddish(outer));
        } else {
            EXPECT_TRUE(near(outer, c.outer, 4)) << outer.name().toStdString();
        }
        EXPECT_EQ(reddish(second), reddish(c.second));
    }
}

TEST(ComboBox, FrameLightsUnderTheMouseAndTheButtonCarriesTheArrow)
{
    SkinnedForm form(0xE0E0E0, kRedAccent);
    auto* combo = form.add(new QComboBox, QRect(40, 60, 140, 24));
    combo->addItems({QStringLiteral("警声1"), QStringLiteral("警声2")});
    auto* editable = form.add(new QComboBox, QRect(40, 100, 140, 24));
    editable->setEditable(true);
    form.show();
    editable->setFocus(); // the plain one shows neither focus nor the mouse
    SkinnedForm::settle();
    EXPECT_NE(form.engine.recordOfControl(editable->lineEdit()), nullptr);
    const QImage plain = form.shot(combo);
    EXPECT_FALSE(reddish(plain.pixelColor(60, 0)));
    const QRect button = comboButtonRect(combo->size(), false);
    EXPECT_EQ(button, QRect(140 - 17 - 2, 2, 17, 20));
    EXPECT_EQ(comboButtonRect(editable->size(), true).width(), 18);
    // The black arrow in the middle of the button.
    EXPECT_EQ(plain.pixelColor(button.center().x(), button.center().y()).red() < 60, true);
    hover(combo);
    SkinnedForm::settle();
    EXPECT_TRUE(reddish(form.shot(combo).pixelColor(60, 0)));
    // Qt puts its popup and edit where the skin drew them.
    EXPECT_EQ(editable->lineEdit()->geometry(), comboTextRect(editable->size(), true));
}

// An empty combo box says why it is empty (its placeholder), greyed; a long
// entry shows its start and the whole of it in the tooltip.
TEST(ComboBox, PlaceholderAndLongEntryAreDrawn)
{
    SkinnedForm form(0xFFFFFF, kRedAccent);
    auto* empty = form.add(new QComboBox, QRect(40, 60, 140, 24));
    empty->setPlaceholderText(QStringLiteral("无视频设备"));
    auto* full = form.add(new QComboBox, QRect(40, 100, 140, 24));
    full->addItem(QStringLiteral("一台名字非常非常长的网络摄像头 rtsp://192.168.1.10/live"));
    form.show();
    SkinnedForm::settle();
    auto inked = [](const QImage& shot, int from, int to) {
        int darkest = 255;
        for (int y = 4; y < shot.height() - 4; ++y)
            for (int x = from; x < to; ++x)
                darkest = std::min(darkest, qGray(shot.pixel(x, y)));
        return darkest;
    };
    const QImage placeholder = form.shot(empty);
    EXPECT_LT(inked(placeholder, 4, 100), 200) << "placeholder drawn";
    EXPECT_GT(inked(placeholder, 4, 100), 60) << "and greyed";
    EXPECT_EQ(comboShownText(full->size(), full->font(), full->currentText()).back(),
              QChar(0x2026));
    EXPECT_LT(inked(form.shot(full), 4, 100), 60);
}

TEST(UpDownAndHeader, ButtonUnderTheMouseAndHeaderSections)
{
    SkinnedForm form(0xE0E0E0, kRedAccent);
    auto* spin = form.add(new QSpinBox, QRect(40, 60, 80, 26));
    auto* table = form.add(new QTableWidget(3, 2), QRect(40, 100, 240, 120));
    form.show();
    QHeaderView* header = table->horizontalHeader();
    EXPECT_NE(form.engine.recordOfControl(header), nullptr);

    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    const QRect up =
        spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
    const QRect down =
        spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, spin);
    hover(spin, up.center());
    SkinnedForm::settle();
    const QImage upHot = form.shot(spin);
    hover(spin, down.center());
    SkinnedForm::settle();
    const QImage downHot = form.shot(spin);
    auto outlined = [&](const QImage& shot, const QRect& b) {
        return reddish(shot.pixelColor(b.center().x(), b.top()));
    };
    EXPECT_TRUE(outlined(upHot, up));
    EXPECT_FALSE(outlined(upHot, down));
    EXPECT_TRUE(outlined(downHot, down));

    // A header section is the accent wash with a separator at its right edge.
    const QImage headerShot = form.shot(header);
    const int w = header->sectionSize(0);
    EXPECT_LT(headerShot.pixelColor(w - 1, 3).red(), headerShot.pixelColor(w - 5, 3).red());
}

// ---------------------------------------------------------------------------
// Progress bars

TEST(ProgressBar, HalfOfTheRangeFillsTheLeftHalf)
{
    ProgressLook look;
    look.size = QSize(200, 18);
    look.value = 50;
    EXPECT_EQ(progressFillRect(look), QRectF(1, 1, 97, 15));
    look.minimum = look.maximum = 7;
    EXPECT_TRUE(progressFillRect(look).isEmpty()); // an empty range fills nothing
    look = {};
    look.size = QSize(20, 100);
    look.vertical = true;
    look.value = 25;
    EXPECT_EQ(progressFillRect(look), QRectF(1, 76, 17, 22)); // from the bottom

    SkinnedForm form(0xE0E0E0, kRedAccent);
    auto* bar = form.add(new QProgressBar, QRect(40, 60, 200, 18));
    bar->setRange(0, 100);
    bar->setValue(50);
    form.show();
    const QImage shot = form.shot(bar);
    EXPECT_TRUE(reddish(shot.pixelColor(60, 14)));
    EXPECT_FALSE(reddish(shot.pixelColor(150, 14)));
    EXPECT_FALSE(reddish(shot.pixelColor(101, 14)));
}

// ---------------------------------------------------------------------------
// Trackbars

TEST(Trackbar, DotAwayFromTheMouseKnobUnderItAndTheMaximum)
{
    TrackbarLook look;
    look.size = QSize(200, 30);
    look.value = 40;
    const TrackbarGeometry g = trackbarGeometry(look.size, false, 40, 0, 100, false);
    const int cy = g.channel.top();
    TrackbarMarks marks = trackbarMarks(look);
    EXPECT_EQ(marks.thumb, QRectF(g.thumb.left(), cy - 0.5, 4, 4));
    EXPECT_EQ(marks.played,
              QRectF(g.channel.left(), cy + 1, g.thumb.left() - g.channel.left() - 1, 1));
    look.hot = true;
    EXPECT_EQ(trackbarMarks(look).thumb, QRectF(g.thumb.left(), cy - 4, 11, 11));
    look.tickShift = 2; // ticks above move the knob down
    EXPECT_EQ(trackbarMarks(look).thumb.top(), cy - 2);

    look = {};
    look.size = QSize(200, 30);
    look.value = 100;
    const TrackbarGeometry end = trackbarGeometry(look.size, false, 100, 0, 100, false);
    marks = trackbarMarks(look);
    EXPECT_EQ(marks.thumb.left(), end.thumb.left() + 8);
    EXPECT_EQ(marks.played.width(), end.thumb.left() - end.channel.left() - 1 + 10);
    EXPECT_EQ(end.thumb.right(), end.channel.right()); // the thumb ends where the channel does
}

TEST(Trackbar, DraggingFollowsTheDrawnThumbAndNoTickMarksEver)
{
    SkinnedForm form(0xE0E0E0, kRedAccent);
    auto* slider = form.add(new QSlider(Qt::Horizontal), QRect(40, 60, 200, 30));
    auto* ticked = form.add(new QSlider(Qt::Horizontal), QRect(40, 110, 200, 30));
    for (QSlider* s : {slider, ticked}) {
        s->setRange(0, 100);
        s->setValue(50);
    }
    ticked->setTickPosition(QSlider::TicksBelow);
    ticked->setTickInterval(5);
    form.show();
    EXPECT_EQ(form.shot(slider), form.shot(ticked));

    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = 0;
    option.maximum = 100;
    option.sliderPosition = 50;
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option,
                                                         QStyle::SC_SliderHandle, slider);
    EXPECT_EQ(handle, trackbarGeometry(slider->size(), false, 50, 0, 100, false).thumb);

    // Away from the mouse a 4 x 4 dot, under it an 11 x 11 white knob.
    const QPoint knobCentre = handle.center();
    const QColor away = form.shot(slider).pixelColor(knobCentre.x() + 3, knobCentre.y() - 3);
    hover(slider, QPoint(20, 15));
    SkinnedForm::settle();
    const QColor under = form.shot(slider).pixelColor(knobCentre.x() + 3, knobCentre.y() - 3);
    EXPECT_GT(under.red(), away.red() + 10);
    EXPECT_GT(under.red(), 225);
}

} // namespace
