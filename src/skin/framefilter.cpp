// FrameFilter: the event handling of skinned windows and message boxes.
//
// Installed on the window itself, the filter sees the window's events before
// the window does. It consumes only what belongs to the frame (its own timer
// ticks, presses and releases on caption buttons, caption tooltips) and
// lets everything else go on, so the window's own handlers still run: a
// paint event is first answered by copying the composed background and then
// passed on.
//
// Moving and resizing are handed to the window manager
// (QWindow::startSystemMove / startSystemResize). A press on a sizing edge
// starts the resize at once; a press elsewhere in the caption starts the move
// only once the mouse has moved a few pixels with the button held, so that a
// click or a double-click on the caption still reaches the window.
//
// Hover fade of the caption buttons: two slots, fade-in and fade-out, each a
// button and a step 0..8, advanced by one 20 ms timer per window while
// anything animates. The button under the mouse fades in (opacity 30 x step,
// 30 .. 240), the one just left fades out (240 - 30 x step, 210 .. 0). A
// button handed to the fade-out slot while another is still fading out makes
// the older one jump to idle. The timer stops once the mouse has left the
// caption-button zone (or the window) and the fade-out has finished.
//
// Runs on the UI thread.
#include "skin/windowframe.h"

#include "skin/serverposition.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimerEvent>
#include <QToolTip>
#include <QWindow>
#include <algorithm>

namespace orvalo {

namespace {

Qt::CursorShape cursorFor(Qt::Edges edges)
{
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
        return Qt::SizeFDiagCursor;
    if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
        return Qt::SizeBDiagCursor;
    if (edges == Qt::LeftEdge || edges == Qt::RightEdge)
        return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}

} // namespace

Qt::Edges sizingEdges(QPointF pos, QSize client)
{
    const qreal x = pos.x();
    const qreal y = pos.y();
    const int w = client.width();
    const int h = client.height();
    const int m = frame::kMargin;
    const int c = frame::kCorner;
    const bool midY = y >= c + 1 && y < h - c;
    const bool midX = x >= c + 1 && x < w - c;
    if (x <= m && midY)
        return Qt::LeftEdge;
    if (x >= w - m && midY)
        return Qt::RightEdge;
    if (midX && y <= m)
        return Qt::TopEdge;
    if (midX && y >= h - m)
        return Qt::BottomEdge;
    if (x <= c && y <= c)
        return Qt::TopEdge | Qt::LeftEdge;
    if (x >= w - c && y <= c)
        return Qt::TopEdge | Qt::RightEdge;
    if (x <= c && y >= h - c)
        return Qt::BottomEdge | Qt::LeftEdge;
    if (x >= w - c && y >= h - c)
        return Qt::BottomEdge | Qt::RightEdge;
    return {};
}

HoverFade::Draw FrameFilter::drawCaptionButton(WindowRecord& r)
{
    return [this, &r](int button, int opacity) {
        PaintCaptionButton(m_engine, r, button, false, opacity);
    };
}

bool FrameFilter::eventFilter(QObject* watched, QEvent* event)
{
    WindowRecord* record = nullptr;
    for (auto& candidate : m_engine.m_windows) {
        if (static_cast<QObject*>(candidate->key) == watched) {
            record = candidate.get();
            break;
        }
    }
    if (!record || !record->window)
        return false;
    return record->config.isMessageBox ? messageBoxEvent(*record, event)
                                       : windowEvent(*record, event);
}

bool FrameFilter::windowEvent(WindowRecord& r, QEvent* event)
{
    QWidget* window = r.window;
    switch (event->type()) {
    case QEvent::Paint:
        return paint(r, event);
    case QEvent::Resize:
        r.backgroundDirty = true;
        LayoutCaptionButtons(r, window->width());
        LayoutStatusBar(r, window->size());
        keepInWorkArea(r);
        return false;
    case QEvent::Move:
        keepInWorkArea(r);
        return false;
    case QEvent::Show:
        if (r.minimised)
            r.minimised = false;
        r.backgroundDirty = true;
        return false;
    case QEvent::WindowStateChange:
        r.maximised = window->isMaximized();
        r.minimised = window->isMinimized();
        r.backgroundDirty = true;
        keepInWorkArea(r);
        window->update();
        return false;
    case QEvent::WindowTitleChange:
        if (r.config.titleShown && r.config.captionDrawn && !r.backgroundDirty)
            PaintTitle(r, nullptr);
        return false;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return mouseEvent(r, static_cast<QMouseEvent*>(event));
    case QEvent::Enter:
        r.hover.mouseInside = true;
        return false;
    case QEvent::Leave:
        mouseLeft(r);
        return false;
    case QEvent::ToolTip:
        return toolTip(r, event);
    case QEvent::Timer:
        if (static_cast<QTimerEvent*>(event)->timerId() != r.hover.timer.timerId())
            return false;
        hoverTick(r);
        return true;
    default:
        return false;
    }
}

QRect workAreaFit(const QRect& current, const QRect& screen, const QRect& workArea, bool maximised,
                  bool canMaximise)
{
    if (workArea.isEmpty())
        return current;
    if (maximised && !workArea.contains(current))
        return workArea;
    if (!maximised && canMaximise && current.size() == screen.size() && workArea != screen)
        return workArea;
    return current;
}

// A maximised skinned window has no frame for the window manager to fit
// into the work area, and a window sized to the whole screen by hand counts
// as maximised: both are kept clear of the desktop's panels.
// A dialog or message box opens centred over the window it belongs to. Qt
// would centre it too, but leaves the final word to the window manager, and
// a frameless window then lands wherever the manager finds room (the
// desktop's top-left corner, often). A position we set ourselves is passed
// on as the program's choice, which managers keep. One the program moved
// the dialog to stays. Returns where the dialog was put, if it was.
std::optional<QPoint> FrameFilter::placeOverOwner(QWidget* dialog)
{
    if (dialog->testAttribute(Qt::WA_Moved) || !dialog->parentWidget())
        return std::nullopt;
    QWidget* owner = dialog->parentWidget()->window();
    if (!owner->isVisible())
        return std::nullopt;
    dialog->ensurePolished();
    if (QLayout* layout = dialog->layout())
        layout->activate();
    const QRect area = owner->frameGeometry();
    QRect placed(QPoint(0, 0), dialog->size());
    placed.moveCenter(area.center());
    if (const QScreen* screen = owner->screen()) {
        const QRect work = screen->availableGeometry();
        placed.moveLeft(std::clamp(placed.left(), work.left(),
                                   std::max(work.left(), work.right() - placed.width() + 1)));
        placed.moveTop(std::clamp(placed.top(), work.top(),
                                  std::max(work.top(), work.bottom() - placed.height() + 1)));
    }
    dialog->move(placed.topLeft());
    return placed.topLeft();
}

// Some window managers report a freshly mapped frameless dialog at its
// place inside their frame, (0, 0), and Qt believes them. When the server
// says the dialog is still where it was put, Qt is told again, so that the
// dialog's popups and tooltips open at the right place. A dialog the user
// or the window manager really moved is left where it is.
void FrameFilter::keepPlacement(WindowRecord& r)
{
    QWidget* dialog = r.window;
    if (!r.placedAt || dialog->pos() == *r.placedAt)
        return;
    if (serverPositionOf(dialog) == r.placedAt)
        dialog->move(*r.placedAt);
}

void FrameFilter::keepInWorkArea(WindowRecord& r)
{
    QWidget* window = r.window;
    QScreen* screen = window->screen();
    if (!screen || r.minimised)
        return;
    const bool canMaximise =
        std::any_of(r.config.captionButtons.begin(), r.config.captionButtons.end(),
                    [](const CaptionButton& b) { return b.kind == CaptionButton::Maximise; });
    const QRect current = window->geometry();
    const QRect fit = workAreaFit(current, screen->geometry(), screen->availableGeometry(),
                                  r.maximised, canMaximise);
    if (fit == current)
        return;
    r.maximised = true;
    r.backgroundDirty = true;
    window->setGeometry(fit);
}

bool FrameFilter::mouseEvent(WindowRecord& r, QMouseEvent* mouse)
{
    if (mouse->type() == QEvent::MouseMove) {
        mouseMove(r, mouse->position(), mouse->buttons());
        return false;
    }
    if (mouse->button() != Qt::LeftButton)
        return false;
    if (mouse->type() == QEvent::MouseButtonPress)
        return mousePress(r, mouse->position());
    // A caption button's routine may destroy the window; then the event must
    // not go on to it.
    const QPointer<QWidget> alive(r.window);
    if (mouse->type() == QEvent::MouseButtonRelease)
        mouseRelease(r, mouse->position());
    else
        doubleClick(r, mouse->position());
    return !alive;
}

bool FrameFilter::paint(WindowRecord& r, QEvent* event)
{
    QWidget* window = r.window;
    if (r.minimised)
        return false;
    if (r.backgroundDirty || r.pictures.background.size() != window->size()) {
        if (r.config.isMessageBox)
            ComposeMessageBox(m_engine, r);
        else
            ComposeBackground(m_engine, r);
    }
    QPainter painter(window);
    PresentBackground(r, painter, static_cast<QPaintEvent*>(event)->rect());
    return false;
}

void FrameFilter::mouseMove(WindowRecord& r, QPointF pos, Qt::MouseButtons buttons)
{
    QWidget* window = r.window;
    r.hover.mouseInside = true;
    if (r.dragPending) {
        if (!(buttons & Qt::LeftButton)) {
            r.dragPending = false;
        } else if ((pos.toPoint() - r.dragStart).manhattanLength() >= frame::kDragThreshold) {
            r.dragPending = false;
            if (QWindow* handle = window->windowHandle())
                handle->startSystemMove();
            return;
        }
    }
    int hit = 0;
    if (r.config.captionDrawn) {
        if (inHoverZone(r, pos)) {
            if (!r.hover.timerRunning) {
                r.hover.timer.start(frame::kHoverPeriodMs, window);
                r.hover.timerRunning = true;
            }
        } else {
            r.hover.timerRunning = false;
        }
        hit = captionHitTest(r, pos);
    }
    r.hover.hitButton = hit;
    if (r.hover.hotButton && r.hover.hotButton != hit)
        r.hover.captionFade.fadeOut(r.hover.hotButton, drawCaptionButton(r));
    if (hit && hit != r.hover.hotButton)
        r.hover.captionFade.fadeIn(hit);
    r.hover.hotButton = hit;
    updateCursor(r, pos);
}

void FrameFilter::updateCursor(WindowRecord& r, QPointF pos)
{
    QWidget* window = r.window;
    const Qt::Edges edges = (r.config.resizable && !r.maximised && r.config.captionDrawn)
                                ? sizingEdges(pos, window->size())
                                : Qt::Edges();
    if (edges)
        window->setCursor(cursorFor(edges));
    else if (window->testAttribute(Qt::WA_SetCursor))
        window->unsetCursor();
}

bool FrameFilter::mousePress(WindowRecord& r, QPointF pos)
{
    r.hover.captionFade.clearFadeIn();
    if (!r.config.captionDrawn)
        return false;
    if (!r.maximised && !r.minimised)
        startMoveOrResize(r, pos);
    r.hover.hitButton = captionHitTest(r, pos);
    if (r.hover.hitButton) {
        PaintCaptionButton(m_engine, r, r.hover.hitButton, true, 0);
        return true;
    }
    return false;
}

void FrameFilter::startMoveOrResize(WindowRecord& r, QPointF pos)
{
    QWidget* window = r.window;
    if (inCaptionStrip(r, pos) && pos.y() >= 3)
        return; // the caption buttons handle it
    const bool inCaption = pos.y() <= r.config.captionHeight;
    if (r.config.resizable) {
        if (const Qt::Edges edges = sizingEdges(pos, window->size())) {
            r.backgroundDirty = true;
            if (QWindow* handle = window->windowHandle())
                handle->startSystemResize(edges);
            return;
        }
    }
    if (inCaption) {
        r.dragPending = true;
        r.dragStart = pos.toPoint();
    }
}

void FrameFilter::mouseRelease(WindowRecord& r, QPointF pos)
{
    r.dragPending = false;
    if (!r.config.captionDrawn)
        return;
    const int hit = captionHitTest(r, pos);
    r.hover.hitButton = hit;
    // Pressed buttons go back to their hover look before anything runs.
    for (int i = 1; i <= int(r.config.captionButtons.size()); ++i) {
        if (r.config.captionButtons[std::size_t(i - 1)].opacity < 0 || i == hit)
            PaintCaptionButton(m_engine, r, i, false,
                               i == hit ? r.hover.captionFade.fullOpacity() : 0);
    }
    if (hit)
        RunCaptionButton(r, hit); // r may be gone after this
}

void FrameFilter::doubleClick(WindowRecord& r, QPointF pos)
{
    if (r.config.captionDrawn && captionHitTest(r, pos)) {
        // A quick second click on a button is a click, not a caption double-click.
        mousePress(r, pos);
        return;
    }
    if (pos.y() > r.config.captionHeight || !r.config.resizable || !r.config.captionDrawn)
        return;
    for (int i = 1; i <= int(r.config.captionButtons.size()); ++i) {
        if (r.config.captionButtons[std::size_t(i - 1)].kind == CaptionButton::Maximise) {
            RunCaptionButton(r, i);
            return;
        }
    }
}

void FrameFilter::hoverTick(WindowRecord& r)
{
    r.hover.captionFade.tick(drawCaptionButton(r));
    if ((!r.hover.mouseInside || !r.hover.timerRunning) &&
        r.hover.captionFade.fadeOutSlot().finished()) {
        r.hover.timer.stop();
        r.hover.timerRunning = false;
        r.hover.hotButton = 0;
        r.hover.captionFade.reset();
    }
}

void FrameFilter::mouseLeft(WindowRecord& r)
{
    r.hover.mouseInside = false;
    if (!r.hover.hotButton || !r.config.captionDrawn)
        return;
    r.hover.captionFade.fadeOut(r.hover.hotButton, drawCaptionButton(r));
    r.hover.hotButton = 0;
}

bool FrameFilter::toolTip(WindowRecord& r, QEvent* event)
{
    auto* help = static_cast<QHelpEvent*>(event);
    const int hit = r.config.captionDrawn ? captionHitTest(r, help->pos()) : 0;
    if (!hit)
        return false;
    const CaptionButton& button = r.config.captionButtons[std::size_t(hit - 1)];
    QToolTip::showText(help->globalPos(), button.tooltip, r.window, button.rect.toAlignedRect());
    return true;
}

// ---------------------------------------------------------------------------
// Message boxes

bool FrameFilter::messageBoxEvent(WindowRecord& r, QEvent* event)
{
    QWidget* box = r.window;
    switch (event->type()) {
    case QEvent::Paint:
        paint(r, event);
        if (!r.boxFade.started) {
            r.boxFade.started = true;
            r.boxFade.step = 0;
            r.boxFade.timer.start(frame::kBoxFadePeriodMs, box);
        }
        return false;
    case QEvent::Resize:
        r.backgroundDirty = true;
        LayoutMessageBoxCaption(r, box->width());
        return false;
    case QEvent::Show:
        r.placedAt = placeOverOwner(box);
        return false;
    case QEvent::Move:
        if (event->spontaneous())
            keepPlacement(r);
        return false;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        boxMouseMove(r, mouse->position(), mouse->buttons());
        return false;
    }
    case QEvent::Leave:
        if (r.boxFade.closeHot)
            PaintMessageBoxClose(m_engine, r, false);
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        return boxMouseButton(r, static_cast<QMouseEvent*>(event));
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        if (!inMessageBoxCloseZone(r, help->pos()))
            return false;
        QToolTip::showText(help->globalPos(), r.config.captionButtons.front().tooltip, box,
                           r.config.captionButtons.front().rect.toAlignedRect());
        return true;
    }
    case QEvent::Timer:
        if (static_cast<QTimerEvent*>(event)->timerId() != r.boxFade.timer.timerId())
            return false;
        boxFadeTick(r);
        return true;
    default:
        return false;
    }
}

// Presses on the close zone are the box's own; a release there closes the
// box as the platform's close would: a box with an escape button answers
// with it. A press elsewhere in the caption may start a move.
bool FrameFilter::boxMouseButton(WindowRecord& r, QMouseEvent* mouse)
{
    if (mouse->type() == QEvent::MouseButtonRelease)
        r.dragPending = false;
    if (mouse->button() != Qt::LeftButton)
        return false;
    const bool onClose = inMessageBoxCloseZone(r, mouse->position());
    if (mouse->type() == QEvent::MouseButtonRelease) {
        if (onClose)
            r.window->close();
        return onClose;
    }
    if (!onClose && mouse->position().y() <= frame::kBoxCaptionHeight) {
        r.dragPending = true;
        r.dragStart = mouse->position().toPoint();
    }
    return onClose;
}

void FrameFilter::boxMouseMove(WindowRecord& r, QPointF pos, Qt::MouseButtons buttons)
{
    if (r.dragPending && (buttons & Qt::LeftButton) &&
        (pos.toPoint() - r.dragStart).manhattanLength() >= frame::kDragThreshold) {
        r.dragPending = false;
        if (QWindow* handle = r.window->windowHandle())
            handle->startSystemMove();
        return;
    }
    const bool over = inMessageBoxCloseZone(r, pos);
    if (over != r.boxFade.closeHot)
        PaintMessageBoxClose(m_engine, r, over);
}

void FrameFilter::boxFadeTick(WindowRecord& r)
{
    ++r.boxFade.step;
    r.window->setWindowOpacity(frame::kBoxFadeStepOpacity * r.boxFade.step / 255.0);
    if (r.boxFade.step >= frame::kBoxFadeSteps)
        r.boxFade.timer.stop();
}

} // namespace orvalo
