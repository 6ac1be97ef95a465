#include "skin/dialoghook.h"

#include "skin/readability.h"
#include "skin/skinengine.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFontDialog>
#include <QScreen>
#include <algorithm>

namespace orvalo {

namespace {

QColor mix(const QColor& a, const QColor& b, double towardsB)
{
    auto channel = [towardsB](int x, int y) { return int(x + (y - x) * towardsB + 0.5); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()),
                  channel(a.blue(), b.blue()));
}

// Black or white, whichever reads better on `background`.
QColor readableOn(const QColor& background)
{
    return contrastRatio(background, Qt::black) >= contrastRatio(background, Qt::white)
               ? QColor(Qt::black)
               : QColor(Qt::white);
}

// A combo box's list is at least as wide as its longest entry (the box may
// show only the start of it), and stays on the screen of the box.
void widenComboList(QWidget* popup)
{
    auto* combo = qobject_cast<QComboBox*>(popup->parentWidget());
    if (!combo || !combo->view())
        return;
    QAbstractItemView* view = combo->view();
    const int frame = popup->width() - view->viewport()->width();
    const int needed = view->sizeHintForColumn(0) + frame;
    if (needed <= popup->width())
        return;
    QRect area(popup->pos(), QSize(needed, popup->height()));
    if (const QScreen* screen = combo->screen()) {
        const QRect available = screen->availableGeometry();
        area.setWidth(std::min(area.width(), available.width()));
        if (area.right() > available.right())
            area.moveRight(available.right());
    }
    popup->setGeometry(area);
}

} // namespace

bool isSkinnedDialogKind(const QWidget* window)
{
    if (!window->isWindow() || !qobject_cast<const QDialog*>(window))
        return false;
    if (qobject_cast<const QFileDialog*>(window) || qobject_cast<const QColorDialog*>(window) ||
        qobject_cast<const QFontDialog*>(window))
        return false;
    // A dialog made frameless on purpose draws its own frame.
    return !(window->windowFlags() & Qt::FramelessWindowHint);
}

QPalette popupPalette(WinColour base, WinColour accent)
{
    const QColor window = mix(toQColor(base), Qt::white, 0.82);
    const QColor text = readableOn(window);
    QColor disabled = mix(text, window, 0.45);
    if (contrastRatio(disabled, window) < kMinimumContrast)
        disabled = mix(text, window, 0.3);
    const QColor highlight = toQColor(accent);
    QPalette palette;
    for (const QPalette::ColorRole role :
         {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
        palette.setColor(role, window);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabled);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, readableOn(highlight));
    return palette;
}

bool DialogHook::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::Polish && type != QEvent::Show) || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (type == QEvent::Show) {
        if (widget->windowType() == Qt::Popup) {
            widget->setPalette(popupPalette(m_engine.baseColour(), m_engine.accentColour()));
            widenComboList(widget);
        }
        return false;
    }
    if (!widget->isWindow())
        m_engine.adoptLateControl(widget);
    else if (isSkinnedDialogKind(widget))
        m_engine.SkinDialog(widget);
    return false;
}

} // namespace orvalo
