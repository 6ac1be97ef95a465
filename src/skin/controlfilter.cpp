// Hover tracking, as the window record keeps it: the control under the mouse
// and the one control of the window drawn hot. A mouse move over a control
// that is not the one drawn hot makes it that control and repaints it once;
// further moves over it repaint nothing (except where a part under the mouse
// changes, the buttons of an up-down or the sections of a header). Qt sends
// the control that is left its leave event before the next one gets a move,
// so the old hot control has already repainted itself in its plain look.
// A button release also ends the hot look until the mouse moves again.
#include "skin/controlfilter.h"

#include "skin/controlpaint.h"
#include "skin/fieldpainter.h"
#include "skin/skinengine.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOption>
#include <QToolTip>

namespace orvalo {

namespace {

// The part of a control under `pos` whose look depends on it: an up-down's
// button, a header's section; 0 for controls without parts.
int partAt(QWidget* control, QPoint pos)
{
    if (auto* header = qobject_cast<QHeaderView*>(control))
        return header->logicalIndexAt(pos) + 1;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) {
        QStyleOptionSpinBox option;
        option.initFrom(spin);
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        return int(spin->style()->hitTestComplexControl(QStyle::CC_SpinBox, &option, pos, spin));
    }
    return 0;
}

// A combo box draws the hot look of the edit inside it.
void repaint(QWidget* control)
{
    control->update();
    if (auto* combo = qobject_cast<QComboBox*>(control->parentWidget()))
        combo->update();
}

// A combo box too narrow for its entry shows the start of it; the tooltip
// gives the whole entry, unless the program set a tooltip of its own.
bool showWholeComboText(QWidget* control, QEvent* event)
{
    auto* combo = static_cast<QComboBox*>(control);
    if (combo->isEditable() || !combo->toolTip().isEmpty())
        return false;
    const QString text = combo->currentText();
    if (comboShownText(combo->size(), combo->font(), text) == text)
        return false;
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, combo);
    return true;
}

} // namespace

bool ControlFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (!watched->isWidgetType())
        return false;
    auto* control = static_cast<QWidget*>(watched);
    // A header's mouse input arrives at its viewport.
    if (auto* header = qobject_cast<QHeaderView*>(control->parentWidget());
        header && header->viewport() == control)
        control = header;
    WindowRecord* record = m_engine.recordOfControl(control);
    if (!record)
        return false;
    const auto family = controlFamilyOf(control, record->config.isMessageBox);
    if (!family)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        return watched == control && paintedWhole(*family) &&
               paintControl(m_engine, control, *family);
    case QEvent::MouseMove:
        mouseMoved(*record, control, *family,
                   static_cast<QMouseEvent*>(event)->position().toPoint());
        return false;
    case QEvent::Enter:
        if (!sharesHover(*family))
            control->update(); // lists light their frame while the mouse is over them
        return false;
    case QEvent::Leave:
        mouseLeft(*record, control);
        return false;
    case QEvent::MouseButtonRelease:
        if (*family == ControlFamily::PushButton || *family == ControlFamily::CheckOrRadio) {
            if (record->hover.lastHot == control)
                record->hover.lastHot = nullptr;
        }
        return false;
    case QEvent::MouseButtonDblClick:
        return *family == ControlFamily::CheckOrRadio;
    case QEvent::ToolTip:
        return *family == ControlFamily::Combo && showWholeComboText(control, event);
    default:
        return false;
    }
}

void ControlFilter::mouseMoved(WindowRecord& r, QWidget* control, ControlFamily family, QPoint pos)
{
    if (!sharesHover(family))
        return;
    const bool sameControl = r.hover.underMouse == control;
    const int partBefore = sameControl ? partAt(control, r.hover.mousePos) : -1;
    r.hover.underMouse = control;
    r.hover.mousePos = pos;
    if (r.hover.lastHot != control || r.hover.lastHotFamily != family) {
        r.hover.lastHot = control;
        r.hover.lastHotFamily = family;
        repaint(control);
    } else if (partAt(control, pos) != partBefore) {
        repaint(control);
    }
}

void ControlFilter::mouseLeft(WindowRecord& r, QWidget* control)
{
    if (r.hover.lastHot == control)
        r.hover.lastHot = nullptr;
    if (r.hover.underMouse == control)
        r.hover.underMouse = nullptr;
    repaint(control); // back to its focused or plain look
}

} // namespace orvalo
