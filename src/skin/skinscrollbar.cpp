// SkinScrollBar: geometry, input and drawing.
//
// Geometry (host width W, bar height bh, thumb length tl):
//   bar         (W - 18, 2, 17, bh)
//   up arrow    (W - 17, 2, 15, 15)
//   down arrow  (W - 17, 2 + bh - 16, 15, 15)
//   thumb       (W - 17, ty, 15, tl), ty as thumbTopFor() says.
//
// Input
// -----
// A left press marks the part under it pressed: an arrow, the thumb, or the
// track, which then remembers its direction (down when the press is at or
// below the thumb's top edge). While the button is held a repeat timer ticks
// every 10 ms; each tick moves an arrow by one line step and the track by one
// page. The press itself moves nothing: the first step comes with the first
// tick, one interval later. The timer runs only while an arrow or the track
// is held. Dragging the thumb moves it by the mouse's y change, kept within
// 16 .. bh - tl - 13, and derives the position from where it is; the thumb
// stays where the mouse put it until the next step of another kind. A wheel
// notch moves max(page / 10, 1), downwards when the wheel turns towards the
// user.
//
// Every step clamps the position to the range, places the thumb (except while
// dragging), asks the owner to redraw the bar and runs the change routine.
// A hidden bar takes no input.
#include "skin/skinscrollbar.h"

#include "skin/skincolours.h"
#include "skin/skindraw.h"
#include "skin/skinengine.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>

namespace orvalo {

using namespace skin;

namespace {

constexpr int kWheelNotch = 120; // eighths of a degree per notch
constexpr int kDragTop = 16;     // the thumb's highest top edge while dragged
constexpr int kDragBottomGap = 13;

// Inclusive on all four edges, as the hit test wants.
bool containsWithEdges(const QRect& r, const QPointF& p)
{
    return p.x() >= r.x() && p.x() <= r.x() + r.width() && p.y() >= r.y() &&
           p.y() <= r.y() + r.height();
}

} // namespace

SkinScrollBar::SkinScrollBar(QObject* parent) : QObject(parent) {}

SkinScrollBar::~SkinScrollBar()
{
    if (m_host) {
        m_repeatTimer.stop();
        m_host->removeEventFilter(this);
    }
}

bool SkinScrollBar::Attach(QWidget* host, const SkinScrollBarOptions& options)
{
    if (!host || m_host)
        return false;
    m_host = host;
    m_minimum = options.minimum.value_or(1);
    m_maximum = options.maximum.value_or(100);
    m_lineStep = options.lineStep.value_or(1);
    m_page = options.page.value_or(10);
    m_backgroundColour = options.backgroundColour.value_or(0);
    m_backgroundOpacity = options.backgroundOpacity.value_or(0);
    m_position = clamped(options.position.value_or(1));
    m_visible = false;
    m_barHeight = 0;
    m_thumbLength = kDefaultThumbLength;
    placeThumb();
    host->setMouseTracking(true);
    host->installEventFilter(this);
    connect(host, &QObject::destroyed, this, [this] { onHostDestroyed(); });
    return true;
}

void SkinScrollBar::setChangeHandler(std::function<void(int)> routine)
{
    m_changeHandler = std::move(routine);
}

void SkinScrollBar::setRedrawHandler(std::function<void()> routine)
{
    m_redrawHandler = std::move(routine);
}

void SkinScrollBar::setVisible(bool visible)
{
    m_visible = visible;
    if (!visible) {
        m_repeatTimer.stop();
        m_mouseDown = false;
        m_pressed = m_underMouse = NoPart;
    }
}

void SkinScrollBar::setBarHeight(int height)
{
    m_barHeight = std::max(0, height);
    placeThumb();
}

void SkinScrollBar::setMaximum(int maximum)
{
    m_maximum = maximum;
    m_position = clamped(m_position);
    placeThumb();
}

void SkinScrollBar::setPage(int page)
{
    m_page = page;
}

void SkinScrollBar::setThumbLength(int length)
{
    m_thumbLength = length;
    placeThumb();
}

void SkinScrollBar::setPosition(int position)
{
    m_position = clamped(position);
    placeThumb();
}

void SkinScrollBar::setRepeatInterval(int milliseconds)
{
    m_repeatMs = std::max(1, milliseconds);
}

QRect SkinScrollBar::barRect() const
{
    const int w = m_host ? m_host->width() : 0;
    return QRect(w - 18, kTop, kBarWidth, m_barHeight);
}

QRect SkinScrollBar::upArrowRect() const
{
    const int w = m_host ? m_host->width() : 0;
    return QRect(w - 17, kTop, kButtonSize, kButtonSize);
}

QRect SkinScrollBar::downArrowRect() const
{
    const int w = m_host ? m_host->width() : 0;
    return QRect(w - 17, kTop + m_barHeight - 16, kButtonSize, kButtonSize);
}

QRect SkinScrollBar::thumbRect() const
{
    const int w = m_host ? m_host->width() : 0;
    return QRect(w - 17, m_thumbY, kButtonSize, m_thumbLength);
}

int SkinScrollBar::thumbTopFor(int position) const
{
    const int top = kTop + kButtonSize;
    // An empty range or no room for the thumb to travel leaves it at the top.
    const int range = m_maximum - m_minimum;
    if (range <= 0 || trackSpan() <= 0)
        return top;
    return top + int(std::floor(qreal(position - m_minimum) * trackSpan() / range));
}

SkinScrollBar::Part SkinScrollBar::hitTest(const QPointF& point) const
{
    if (!m_visible || !m_host)
        return NoPart;
    if (containsWithEdges(thumbRect(), point))
        return Thumb;
    if (containsWithEdges(upArrowRect(), point))
        return UpArrow;
    if (containsWithEdges(downArrowRect(), point))
        return DownArrow;
    if (containsWithEdges(barRect(), point))
        return Track;
    return NoPart;
}

int SkinScrollBar::clamped(int position) const
{
    return std::max(m_minimum, std::min(position, m_maximum));
}

// ---------------------------------------------------------------------------
// Input

bool SkinScrollBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_host)
        return false;
    if (event->type() == QEvent::Timer) {
        if (static_cast<QTimerEvent*>(event)->timerId() != m_repeatTimer.timerId())
            return false;
        onRepeatTick();
        return true;
    }
    if (!m_visible)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove:
        onMouseMove(static_cast<QMouseEvent*>(event)->position());
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            onLeftButtonDown(mouse->position());
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            onLeftButtonUp();
        return false;
    case QEvent::Wheel:
        onWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true;
    case QEvent::Leave:
        onLeave();
        return false;
    default:
        return false;
    }
}

void SkinScrollBar::onMouseMove(const QPointF& point)
{
    if (m_mouseDown && m_pressed == Thumb)
        dragThumb(point.y());
    const Part part = hitTest(point);
    const bool changed = part != m_underMouse;
    m_underMouse = part;
    if (changed || part != Track)
        requestRedraw();
}

void SkinScrollBar::onLeftButtonDown(const QPointF& point)
{
    m_mouseDown = true;
    const Part part = hitTest(point);
    m_pressed = part;
    switch (part) {
    case Thumb:
        m_dragY = point.y(); // Qt grabs the mouse for the host while the button is held
        break;
    case Track:
        m_trackDown = point.y() >= m_thumbY;
        [[fallthrough]];
    case UpArrow:
    case DownArrow:
        m_repeatTimer.start(m_repeatMs, m_host);
        break;
    case NoPart:
        break;
    }
}

void SkinScrollBar::onLeftButtonUp()
{
    m_mouseDown = false;
    m_pressed = NoPart;
    m_repeatTimer.stop();
}

void SkinScrollBar::onLeave()
{
    m_mouseDown = false;
    m_repeatTimer.stop();
    if (m_underMouse != NoPart) {
        m_underMouse = NoPart;
        requestRedraw(); // no part keeps its hover look
    }
}

void SkinScrollBar::onRepeatTick()
{
    if (!m_mouseDown || !m_visible)
        return;
    switch (m_pressed) {
    case UpArrow:
        step(m_position - m_lineStep, true);
        break;
    case DownArrow:
        step(m_position + m_lineStep, true);
        break;
    case Track:
        step(m_position + (m_trackDown ? m_page : -m_page), true);
        break;
    default:
        break;
    }
}

void SkinScrollBar::onWheel(int angleDelta)
{
    m_wheelRemainder += angleDelta;
    const int notches = m_wheelRemainder / kWheelNotch; // positive: away from the user
    m_wheelRemainder %= kWheelNotch;
    if (notches == 0)
        return;
    const int amount = std::max(m_page / 10, 1);
    step(m_position - notches * amount, true);
}

void SkinScrollBar::dragThumb(qreal mouseY)
{
    const int lowest = m_barHeight - m_thumbLength - kDragBottomGap;
    const qreal moved = mouseY - m_dragY;
    m_dragY = mouseY;
    m_thumbY = int(std::clamp<qreal>(m_thumbY + moved, kDragTop, std::max(kDragTop, lowest)));
    if (trackSpan() <= 0) {
        step(m_minimum, false);
        return;
    }
    const qreal perPixel = qreal(m_maximum - m_minimum + 1) / trackSpan();
    step(int(std::floor(perPixel * (m_thumbY - kDragTop))), false);
}

void SkinScrollBar::step(int newPosition, bool moveThumb)
{
    m_position = clamped(newPosition);
    if (moveThumb)
        placeThumb();
    requestRedraw();
    if (m_changeHandler) {
        const auto routine = m_changeHandler; // it may replace the handler
        routine(m_position);
    }
}

void SkinScrollBar::requestRedraw()
{
    if (m_redrawHandler)
        m_redrawHandler();
}

void SkinScrollBar::onHostDestroyed()
{
    m_repeatTimer.stop();
    m_host = nullptr;
    m_visible = false;
    m_mouseDown = false;
    m_pressed = m_underMouse = NoPart;
}

// ---------------------------------------------------------------------------
// Drawing

void SkinScrollBar::draw(QPainter& painter) const
{
    if (!m_visible || !m_host || m_barHeight <= 0)
        return;
    const QRect bar = barRect();
    const WinColour accentColour = SkinEngine::currentAccent();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    if (m_backgroundColour != 0)
        painter.fillRect(bar, colourWithOpacity(m_backgroundColour, m_backgroundOpacity));
    QLinearGradient track(bar.x(), 0, bar.x() + bar.width(), 0);
    track.setColorAt(0, colourWithOpacity(accentColour, 40));
    track.setColorAt(1, colourWithOpacity(kWhite, 255));
    painter.fillRect(bar, track);

    const QRect thumb = thumbRect();
    const QPainterPath thumbPath =
        roundedRectPath(thumb.x(), thumb.y(), thumb.width() - 1, thumb.height() - 1, 5);
    if (m_underMouse == Thumb) {
        QLinearGradient glow(thumb.x() - 1, 0, thumb.x() + thumb.width(), 0);
        glow.setColorAt(0, colourWithOpacity(kWhite, 200));
        glow.setColorAt(1, colourWithOpacity(accentColour, 150));
        painter.setBrush(glow);
    } else {
        painter.setBrush(colourWithOpacity(accentColour, 120));
    }
    painter.drawPath(thumbPath);
    strokeCrisp(painter, thumbPath, colourWithOpacity(kBlack, 60));
    strokeCrisp(
        painter,
        roundedRectPath(thumb.x() + 1, thumb.y() + 1, thumb.width() - 3, thumb.height() - 3, 3),
        colourWithOpacity(kWhite, 120));

    const std::array<std::pair<QRect, Part>, 2> buttons{
        {{upArrowRect(), UpArrow}, {downArrowRect(), DownArrow}}};
    for (const auto& [button, part] : buttons) {
        const QPainterPath path = roundedRectPath(button.x(), button.y(), 14, 14, 5);
        if (m_underMouse == part) {
            QLinearGradient shade(0, button.y(), 0, button.y() + 14);
            shade.setColorAt(0, colourWithOpacity(kWhite, 250));
            shade.setColorAt(1, colourWithOpacity(accentColour, 150));
            painter.setBrush(shade);
            painter.drawPath(path);
        }
        strokeCrisp(painter, path, colourWithOpacity(kBlack, 60));
        strokeCrisp(painter, roundedRectPath(button.x() + 1, button.y() + 1, 12, 12, 3),
                    colourWithOpacity(kWhite, 150));
        const QImage& arrow = part == UpArrow ? upArrowPicture() : downArrowPicture();
        painter.drawImage(QPoint(button.x() + (button.width() - arrow.width()) / 2,
                                 button.y() + (button.height() - arrow.height()) / 2),
                          arrow);
    }
    painter.restore();
}

} // namespace orvalo
