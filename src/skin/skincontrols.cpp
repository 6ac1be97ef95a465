// SkinEngine: taking child controls over, by family.
//
// A window's controls are found among all its descendants (and a
// container's among the container's), not only its direct children: Qt
// windows nest their controls in frames and layouts. The search does not
// enter a control of a family (a spin box's edit, a view's viewport are
// parts of their control), nor a widget that is a window of its own. The
// edit of an editable combo box is taken as an edit, and the headers of a
// list view as headers. Controls created after their window registered are
// taken over when Qt first polishes them (DialogHook calls adoptLateControl).
//
// Taking a control over: it joins its family's list in the window record,
// carries "Hw_lbID" (position in that list) and "Hw_FuID" (window index),
// gets the engine's ControlFilter, and, for the families drawn through the
// style, the engine's SkinStyle and a palette with the skin's text colours,
// a transparent base (the style paints the white backing) and the accent as
// highlight. The engine gives controls back their own style when it goes.
//
// UI thread.
#include "skin/controlfilter.h"
#include "skin/controlpaint.h"
#include "skin/readability.h"
#include "skin/skinengine.h"
#include "skin/skinfonts.h"
#include "skin/skinstyle.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>

namespace orvalo {

namespace {

const char* const kWindowIndexProperty = "Hw_lbID";
const char* const kOwnerIndexProperty = "Hw_FuID";

// The inner edit of a spin box is part of it; the skin's style keeps it from
// drawing a panel of its own.
QWidget* spinBoxEdit(QWidget* control)
{
    auto* spin = qobject_cast<QAbstractSpinBox*>(control);
    return spin ? spin->findChild<QLineEdit*>() : nullptr;
}

} // namespace

void SkinEngine::registerControls(WindowRecord& record, QWidget* parent)
{
    const bool box = record.config.isMessageBox;
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow())
            continue;
        const auto family = controlFamilyOf(child, box);
        if (!family) {
            registerControls(record, child);
            continue;
        }
        takeOverControl(record, child, *family);
        if (auto* combo = qobject_cast<QComboBox*>(child); combo && combo->lineEdit())
            takeOverControl(record, combo->lineEdit(), ControlFamily::Edit);
        if (auto* view = qobject_cast<QAbstractItemView*>(child)) {
            for (QHeaderView* header : view->findChildren<QHeaderView*>(Qt::FindDirectChildrenOnly))
                takeOverControl(record, header, ControlFamily::Header);
        }
    }
}

void SkinEngine::takeOverControl(WindowRecord& record, QWidget* control, ControlFamily family)
{
    auto& list = record.controls[int(family)];
    if (std::find(list.begin(), list.end(), control) != list.end())
        return;
    list.emplace_back(control);
    control->setProperty(kWindowIndexProperty, int(list.size()));
    control->setProperty(kOwnerIndexProperty, windowIndex(record.key));
    control->installEventFilter(m_controlFilter.get());
    if (sharesHover(family))
        control->setMouseTracking(true);
    if (auto* header = qobject_cast<QHeaderView*>(control)) {
        header->viewport()->installEventFilter(m_controlFilter.get());
        header->viewport()->setMouseTracking(true);
    }
    if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // Its pop-up list in the font the skin draws a drop-down list's text
        // in, so the chosen item looks the same in both.
        combo->view()->setFont(dropDownListFont());
    }
    if (drawnThroughStyle(family)) {
        control->setStyle(m_style.get());
        if (QWidget* edit = spinBoxEdit(control))
            edit->setStyle(m_style.get());
        refreshControlPalette(control);
    }
}

void SkinEngine::refreshControlPalette(QWidget* control) const
{
    const auto family = controlFamilyOf(control, false);
    if (!family || !drawnThroughStyle(*family) || *family == ControlFamily::Trackbar)
        return;
    QPalette palette = control->palette();
    const QColor text = controlTextColour(control);
    const QColor accent = toQColor(m_accentColour);
    for (const QPalette::ColorRole role :
         {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
        palette.setColor(QPalette::Active, role, text);
        palette.setColor(QPalette::Inactive, role, text);
        palette.setColor(QPalette::Disabled, role, disabledTextColour());
    }
    palette.setBrush(QPalette::All, QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::All, QPalette::Highlight, accent);
    palette.setColor(QPalette::All, QPalette::HighlightedText,
                     contrastRatio(accent, Qt::black) >= contrastRatio(accent, Qt::white)
                         ? Qt::black
                         : Qt::white);
    control->setPalette(palette);
}

void SkinEngine::adoptLateControl(QWidget* control)
{
    if (!m_skinControls || control->isWindow() || recordOfControl(control))
        return;
    WindowRecord* record = findRecord(control->window());
    if (!record)
        return;
    const auto family = controlFamilyOf(control, record->config.isMessageBox);
    if (!family)
        return;
    // Parts of another control are not controls of their own.
    for (QWidget* w = control->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (controlFamilyOf(w, record->config.isMessageBox))
            return;
    }
    takeOverControl(*record, control, *family);
}

void SkinEngine::releaseControls()
{
    for (auto& record : m_windows) {
        for (ControlFamily family = ControlFamily(0); family != ControlFamily::Count;
             family = ControlFamily(int(family) + 1)) {
            for (const QPointer<QWidget>& control : record->controls[int(family)]) {
                if (!control)
                    continue;
                control->removeEventFilter(m_controlFilter.get());
                if (auto* header = qobject_cast<QHeaderView*>(control.data()))
                    header->viewport()->removeEventFilter(m_controlFilter.get());
                if (drawnThroughStyle(family) && control->style() == m_style.get())
                    control->setStyle(nullptr);
                if (QWidget* edit = spinBoxEdit(control))
                    edit->setStyle(nullptr);
            }
        }
    }
}

const WindowRecord* SkinEngine::recordOfControl(const QWidget* control) const
{
    if (!control)
        return nullptr;
    const int index = control->property(kOwnerIndexProperty).toInt();
    if (index < 1 || index > windowCount())
        return nullptr;
    const WindowRecord& record = *m_windows[std::size_t(index - 1)];
    if (record.key != control->window() || !controlFamilyOf(control, record.config.isMessageBox))
        return nullptr;
    return &record;
}

WindowRecord* SkinEngine::recordOfControl(const QWidget* control)
{
    return const_cast<WindowRecord*>(std::as_const(*this).recordOfControl(control));
}

bool SkinEngine::isDrawnHot(const QWidget* control) const
{
    const WindowRecord* record = recordOfControl(control);
    return record && record->hover.lastHot == control;
}

} // namespace orvalo
