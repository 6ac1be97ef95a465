// Control families on Qt, and the paint events of the controls the skin
// draws whole.
//
// Every painter starts from what lies behind the control: Qt has already
// composed the window's skin, the panels and any other container under a
// control that does not fill its own background, so the painters only add
// their partial-opacity shapes. Text beside check boxes and radio buttons is
// checked against that backdrop (readability.h) and gets a halo only when it
// would otherwise be hard to read.
#include "skin/controlpaint.h"

#include "skin/buttonpainter.h"
#include "skin/rangepainter.h"
#include "skin/readability.h"
#include "skin/skincolours.h"
#include "skin/skindraw.h"
#include "skin/skinengine.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>

namespace orvalo {

namespace {

constexpr QRgb kDisabledText = 0xFF6E6E6E; // 5 : 1 on white

int buttonState(const QAbstractButton* button, const SkinEngine& engine)
{
    int state = 0;
    if (button->isDown())
        state |= StatePressed;
    if (!button->isEnabled())
        state |= StateDisabled;
    if (button->hasFocus())
        state |= StateFocused;
    if (engine.isDrawnHot(button))
        state |= StateHot;
    return state;
}

ButtonLook buttonLook(const SkinEngine& engine, QAbstractButton* button)
{
    ButtonLook look;
    look.size = button->size();
    look.state = buttonState(button, engine);
    look.text = button->text();
    look.font = button->font();
    // Greyed text as well as the grey band: a button that cannot act must not
    // read like one that can.
    look.textColour =
        (look.state & StateDisabled) ? disabledTextColour() : controlTextColour(button);
    look.accent = engine.accentColour();
    look.checked = button->isChecked();
    return look;
}

// Check boxes and radio buttons draw their text on the skin itself (or on
// the grey band when disabled, which black text reads well on).
void addHaloIfNeeded(ButtonLook& look, QWidget* button)
{
    if (look.text.isEmpty() || (look.state & StateDisabled))
        return;
    const QImage backdrop = backdropBehind(button);
    const QRect textArea(16, 0, std::max(1, look.size.width() - 16), look.size.height());
    look.textHalo = legibleHalo(meanColour(backdrop, textArea), look.textColour);
}

void paintSlider(const SkinEngine& engine, QSlider* slider, QPainter& painter)
{
    TrackbarLook look;
    look.size = slider->size();
    look.vertical = slider->orientation() == Qt::Vertical;
    look.value = slider->sliderPosition();
    look.minimum = slider->minimum();
    look.maximum = slider->maximum();
    look.upsideDown = look.vertical ? !slider->invertedAppearance() : slider->invertedAppearance();
    switch (slider->tickPosition()) {
    case QSlider::TicksAbove:
        look.tickShift = 2;
        break;
    case QSlider::TicksBothSides:
        look.tickShift = 1;
        break;
    default:
        look.tickShift = 0;
        break;
    }
    look.hot = engine.isDrawnHot(slider);
    look.style = engine.trackbarStyle();
    look.accent = engine.accentColour();
    paintTrackbar(painter, look);
}

void paintProgress(const SkinEngine& engine, QProgressBar* bar, QPainter& painter)
{
    ProgressLook look;
    look.size = bar->size();
    look.vertical = bar->orientation() == Qt::Vertical;
    look.value = bar->value();
    look.minimum = bar->minimum();
    look.maximum = bar->maximum();
    look.accent = engine.accentColour();
    paintProgressBar(painter, look);
}

// Labels of message boxes holding plain text; pictures and rich text are
// left to Qt.
bool isPlainTextStatic(const QLabel* label)
{
    const QString text = label->text();
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    return !text.isEmpty() && !rich && label->pixmap().isNull();
}

// Message-box text: black over a soft white halo.
void paintStatic(QLabel* label, QPainter& painter)
{
    HaloTextOptions options;
    const QFont font = label->font();
    options.fontName = font.family();
    options.size = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    options.fontStyle = font.bold() ? FontBold : FontRegular;
    options.alignment = label->alignment();
    options.textFlags = label->wordWrap() ? int(Qt::TextWordWrap) : 0;
    const QRectF area(-2, 2, label->width(), label->height());
    drawHaloText(painter, label->text(), area, skin::kBlack, skin::kWhite, options);
}

} // namespace

std::optional<ControlFamily> controlFamilyOf(const QWidget* widget, bool inMessageBox)
{
    if (qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget))
        return ControlFamily::CheckOrRadio;
    if (qobject_cast<const QPushButton*>(widget))
        return ControlFamily::PushButton;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
        qobject_cast<const QPlainTextEdit*>(widget))
        return ControlFamily::Edit;
    if (qobject_cast<const QComboBox*>(widget))
        return ControlFamily::Combo;
    if (qobject_cast<const QSlider*>(widget))
        return ControlFamily::Trackbar;
    if (qobject_cast<const QProgressBar*>(widget))
        return ControlFamily::Progress;
    if (qobject_cast<const QHeaderView*>(widget))
        return ControlFamily::Header;
    if (qobject_cast<const QAbstractItemView*>(widget))
        return ControlFamily::List;
    if (qobject_cast<const QAbstractSpinBox*>(widget))
        return ControlFamily::UpDown;
    if (inMessageBox && qobject_cast<const QLabel*>(widget))
        return ControlFamily::Static;
    if (inMessageBox && qobject_cast<const QToolBar*>(widget))
        return ControlFamily::Toolbar;
    return std::nullopt;
}

bool paintedWhole(ControlFamily family)
{
    switch (family) {
    case ControlFamily::PushButton:
    case ControlFamily::CheckOrRadio:
    case ControlFamily::Trackbar:
    case ControlFamily::Progress:
    case ControlFamily::Static:
    case ControlFamily::Toolbar:
        return true;
    default:
        return false;
    }
}

bool drawnThroughStyle(ControlFamily family)
{
    switch (family) {
    case ControlFamily::Edit:
    case ControlFamily::Combo:
    case ControlFamily::List:
    case ControlFamily::Header:
    case ControlFamily::UpDown:
    case ControlFamily::Trackbar: // for the channel and thumb geometry
        return true;
    default:
        return false;
    }
}

bool sharesHover(ControlFamily family)
{
    switch (family) {
    case ControlFamily::PushButton:
    case ControlFamily::CheckOrRadio:
    case ControlFamily::Edit:
    case ControlFamily::Trackbar:
    case ControlFamily::Combo:
    case ControlFamily::UpDown:
    case ControlFamily::Header:
        return true;
    default:
        return false;
    }
}

QColor controlTextColour(const QWidget* widget)
{
    const QVariant custom = widget->property("Kj_Ztys");
    if (custom.isValid())
        return toQColor(WinColour(custom.toUInt()));
    const QPalette& palette = widget->palette();
    if (palette.isBrushSet(QPalette::Active, QPalette::WindowText))
        return palette.color(QPalette::Active, QPalette::WindowText);
    return Qt::black;
}

QColor disabledTextColour()
{
    return QColor::fromRgba(kDisabledText);
}

int backingAlphaFor(const SkinEngine& engine, QWidget* widget, const QColor& text)
{
    if (!engine.translucentControls())
        return 255;
    const QImage backdrop = backdropBehind(widget);
    return legibleBackingAlpha(meanColour(backdrop, backdrop.rect()), text,
                               engine.controlBackingAlpha());
}

bool paintControl(const SkinEngine& engine, QWidget* widget, ControlFamily family)
{
    if (family == ControlFamily::Static && !isPlainTextStatic(static_cast<QLabel*>(widget)))
        return false;
    ButtonLook look;
    if (family == ControlFamily::PushButton || family == ControlFamily::CheckOrRadio)
        look = buttonLook(engine, static_cast<QAbstractButton*>(widget));
    if (family == ControlFamily::CheckOrRadio)
        addHaloIfNeeded(look, widget); // renders the ancestors: before the painter opens

    QPainter painter(widget);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    switch (family) {
    case ControlFamily::PushButton:
        paintPushButton(painter, look);
        return true;
    case ControlFamily::CheckOrRadio:
        if (qobject_cast<QRadioButton*>(widget))
            paintRadioButton(painter, look);
        else
            paintCheckBox(painter, look);
        return true;
    case ControlFamily::Trackbar:
        paintSlider(engine, static_cast<QSlider*>(widget), painter);
        return true;
    case ControlFamily::Progress:
        paintProgress(engine, static_cast<QProgressBar*>(widget), painter);
        return true;
    case ControlFamily::Static:
        paintStatic(static_cast<QLabel*>(widget), painter);
        return true;
    default: // toolbars: the skin shows through, their buttons draw themselves
        return true;
    }
}

} // namespace orvalo
