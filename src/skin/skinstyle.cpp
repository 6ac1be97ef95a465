// SkinStyle: which Qt drawing calls become which skin painter.
//
//   edits        PE_PanelLineEdit (QLineEdit), CE_ShapedFrame (text edits):
//                white backing and frame by state
//   list family  CE_ShapedFrame: the same with the list opacities
//   combo boxes  CC_ComboBox with the drop-down button; CE_ComboBoxLabel
//                draws nothing (the combo painter wrote the text)
//   headers      CE_HeaderSection, CE_HeaderEmptyArea
//   up-downs     CC_SpinBox: the edit's frame and the two buttons
//   trackbars    CC_Slider geometry only (painted whole elsewhere)
//
// The edit inside a combo box or spin box draws no panel of its own: its
// parent already drew the backing.
#include "skin/skinstyle.h"

#include "skin/controlpaint.h"
#include "skin/fieldpainter.h"
#include "skin/rangepainter.h"
#include "skin/skinengine.h"
#include "skin/skinfonts.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>

namespace orvalo {

namespace {

bool insideComposite(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    return qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent);
}

} // namespace

SkinStyle::SkinStyle(const SkinEngine& engine)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), m_engine(engine)
{}

bool SkinStyle::taken(const QWidget* widget) const
{
    return widget && m_engine.recordOfControl(widget);
}

bool SkinStyle::drawFieldFrame(const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    auto* target = const_cast<QWidget*>(widget);
    const auto family = controlFamilyOf(widget, false);
    FieldLook look;
    look.size = option->rect.size();
    look.list = family == ControlFamily::List;
    look.focused = widget->hasFocus();
    look.hot = look.list ? widget->underMouse() : m_engine.isDrawnHot(widget);
    if (auto* frame = qobject_cast<const QFrame*>(widget))
        look.framed = frame->frameShape() != QFrame::NoFrame;
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        look.framed = edit->hasFrame();
    const QColor text = widget->isEnabled() ? controlTextColour(widget) : disabledTextColour();
    look.backingAlpha = backingAlphaFor(m_engine, target, text);
    look.accent = m_engine.accentColour();
    painter->save();
    painter->translate(option->rect.topLeft());
    paintFieldFrame(*painter, look);
    painter->restore();
    return true;
}

void SkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                              QPainter* painter, const QWidget* widget) const
{
    if (taken(widget)) {
        switch (element) {
        case PE_PanelLineEdit:
            if (!insideComposite(widget))
                drawFieldFrame(option, painter, widget);
            return;
        case PE_FrameLineEdit:
        case PE_FrameFocusRect:
            return;
        default:
            break;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void SkinStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const
{
    if (taken(widget)) {
        switch (element) {
        case CE_ShapedFrame:
            drawFieldFrame(option, painter, widget);
            return;
        case CE_ComboBoxLabel:
            if (auto* combo = qobject_cast<const QComboBox*>(widget); combo && !combo->isEditable())
                return;
            break;
        case CE_HeaderSection:
        case CE_HeaderEmptyArea:
            drawHeaderSection(option, painter, widget);
            return;
        default:
            break;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void SkinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                   QPainter* painter, const QWidget* widget) const
{
    if (taken(widget)) {
        if (control == CC_ComboBox) {
            drawCombo(option, painter, widget);
            return;
        }
        if (control == CC_SpinBox) {
            drawSpinBox(option, painter, widget);
            return;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void SkinStyle::drawCombo(const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const
{
    auto* combo = static_cast<const QComboBox*>(widget);
    ComboLook look;
    look.size = option->rect.size();
    look.editable = combo->isEditable();
    look.hot =
        m_engine.isDrawnHot(combo) || (combo->lineEdit() && m_engine.isDrawnHot(combo->lineEdit()));
    look.focused = combo->hasFocus();
    const QColor text = combo->isEnabled() ? controlTextColour(combo) : disabledTextColour();
    look.backingAlpha = backingAlphaFor(m_engine, const_cast<QComboBox*>(combo), text);
    look.accent = m_engine.accentColour();
    // Without a current entry the box shows its placeholder, greyed.
    const bool placeholder = combo->currentIndex() < 0 && !combo->placeholderText().isEmpty();
    look.text = placeholder ? combo->placeholderText() : combo->currentText();
    look.textColour = placeholder ? disabledTextColour() : text;
    // The text of a drop-down list, which the skin draws (an editable
    // combo's edit draws its own).
    look.font = dropDownListFont();
    painter->save();
    painter->translate(option->rect.topLeft());
    paintComboBox(*painter, look);
    painter->restore();
}

void SkinStyle::drawSpinBox(const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const
{
    drawFieldFrame(option, painter, widget);
    UpDownLook look;
    look.up = subControlRect(CC_SpinBox, option, SC_SpinBoxUp, widget);
    look.down = subControlRect(CC_SpinBox, option, SC_SpinBoxDown, widget);
    if (const WindowRecord* record = m_engine.recordOfControl(widget);
        record && record->hover.lastHot == widget && record->hover.underMouse == widget) {
        if (look.up.contains(record->hover.mousePos))
            look.hotButton = 1;
        else if (look.down.contains(record->hover.mousePos))
            look.hotButton = 2;
    }
    look.accent = m_engine.accentColour();
    paintUpDownButtons(*painter, look);
}

void SkinStyle::drawHeaderSection(const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const
{
    auto* header = static_cast<const QHeaderView*>(widget);
    HeaderLook look;
    look.rect = option->rect;
    const WindowRecord* record = m_engine.recordOfControl(widget);
    look.headerHot = record && record->hover.underMouse == widget;
    look.pressed = option->state & State_Sunken;
    if (look.headerHot) {
        const QPoint at = record->hover.mousePos;
        const int index = header->logicalIndexAt(at);
        look.underMouse = index >= 0 && option->rect.contains(at);
    }
    const QColor text = controlTextColour(widget);
    look.backingAlpha = backingAlphaFor(m_engine, const_cast<QWidget*>(widget), text);
    look.accent = m_engine.accentColour();
    paintHeaderSection(*painter, look);
}

QRect SkinStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                SubControl subControl, const QWidget* widget) const
{
    if (taken(widget) && control == CC_ComboBox) {
        const bool editable = static_cast<const QComboBox*>(widget)->isEditable();
        const QSize size = option->rect.size();
        switch (subControl) {
        case SC_ComboBoxArrow:
            return comboButtonRect(size, editable).translated(option->rect.topLeft());
        case SC_ComboBoxEditField:
            return comboTextRect(size, true).translated(option->rect.topLeft());
        default:
            break;
        }
    }
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (taken(widget) && control == CC_Slider && slider) {
        const TrackbarGeometry g = trackbarGeometry(
            option->rect.size(), slider->orientation == Qt::Vertical, slider->sliderPosition,
            slider->minimum, slider->maximum, slider->upsideDown);
        switch (subControl) {
        case SC_SliderGroove:
            return g.channel.translated(option->rect.topLeft());
        case SC_SliderHandle:
            return g.thumb.translated(option->rect.topLeft());
        default:
            break;
        }
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

int SkinStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                           const QWidget* widget) const
{
    if (taken(widget) && metric == PM_SliderLength)
        return kTrackbarThumb;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

} // namespace orvalo
