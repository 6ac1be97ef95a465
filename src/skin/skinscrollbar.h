// SkinScrollBar: a vertical scroll bar drawn by the skin along the right edge
// of a host widget. The one the program uses lives inside a ThumbnailList,
// which draws it as part of its own picture.
//
// The bar takes the host's mouse input with an event filter installed after
// the owner's, so it sees every event first and passes everything on (the
// owner still gets the same mouse events). Drawing is the owner's business:
// whenever the bar's look changes it runs the redraw routine, and the owner
// calls draw() over a surface whose bar rectangle it has cleared.
//
// Units: positions, steps and the page are in the owner's scroll units (the
// thumbnail list scrolls by pixels); geometry is in host pixels.
//
// Everything here runs on the UI thread.
#pragma once

#include "skin/controlglyphs.h"
#include "skin/skintypes.h"

#include <QBasicTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

namespace orvalo {

// Settings of Attach; each one not given takes the default after "not given:".
struct SkinScrollBarOptions {
    std::optional<int> minimum = {};  // not given: 1
    std::optional<int> maximum = {};  // not given: 100
    std::optional<int> lineStep = {}; // arrows move by this; not given: 1
    std::optional<int> page = {};     // the track moves by this; not given: 10
    std::optional<int> position = {}; // not given: 1
    // Fill under the bar's gradient; colour 0 or not given: no fill.
    std::optional<WinColour> backgroundColour = {};
    std::optional<int> backgroundOpacity = {}; // not given: 0
};

class SkinScrollBar : public QObject {
public:
    // Parts of the bar, as the hit test numbers them.
    enum Part : int { NoPart = -1, Thumb = 1, Track = 2, UpArrow = 3, DownArrow = 4 };

    static constexpr int kBarWidth = 17;
    static constexpr int kButtonSize = 15; // arrow buttons and thumb width
    static constexpr int kTop = 2;         // the bar's top edge in the host
    static constexpr int kDefaultThumbLength = 30;
    static constexpr int kDefaultRepeatMs = 10; // arrows and track repeat this often

    explicit SkinScrollBar(QObject* parent = nullptr);
    ~SkinScrollBar() override;
    SkinScrollBar(const SkinScrollBar&) = delete;
    SkinScrollBar& operator=(const SkinScrollBar&) = delete;

    // Takes the host's mouse input. The bar starts hidden with a bar height
    // of 0; its owner sizes and shows it. False (and nothing done) when host
    // is null or the bar already serves a host.
    bool Attach(QWidget* host, const SkinScrollBarOptions& options = {});

    // Run with the new position after every step (arrow, track, wheel, drag),
    // also when the position did not change because it was clamped.
    void setChangeHandler(std::function<void(int)> routine);
    // Run when the bar's look changed; the owner then clears the bar's
    // rectangle in its surface, calls draw() and updates the host.
    void setRedrawHandler(std::function<void()> routine);

    // Settings for the owner's layout. These clamp the position to the range
    // and place the thumb, but run neither routine.
    void setVisible(bool visible);
    void setBarHeight(int height);
    void setMaximum(int maximum);
    void setPage(int page);
    void setThumbLength(int length);
    void setPosition(int position);

    // Interval of the arrow and track repeat (10 ms unless set). Tests set a
    // long interval and deliver the timer events themselves.
    void setRepeatInterval(int milliseconds);

    // Draws the bar at its place in host coordinates; nothing while hidden.
    void draw(QPainter& painter) const;

    // Read-only state.
    QWidget* host() const { return m_host; }
    bool isVisible() const { return m_visible; }
    int minimum() const { return m_minimum; }
    int maximum() const { return m_maximum; }
    int lineStep() const { return m_lineStep; }
    int page() const { return m_page; }
    int position() const { return m_position; }
    int thumbLength() const { return m_thumbLength; }
    int barHeight() const { return m_barHeight; }
    // Host rectangles (x, y, width, height) for the host's current width.
    QRect barRect() const;
    QRect upArrowRect() const;
    QRect downArrowRect() const;
    QRect thumbRect() const;
    // Thumb, up arrow, down arrow, then the rest of the bar, each rectangle
    // with all four edges included; NoPart elsewhere.
    Part hitTest(const QPointF& point) const;
    Part partUnderMouse() const { return m_underMouse; }
    Part pressedPart() const { return m_pressed; }
    bool trackDirectionDown() const { return m_trackDown; }
    bool isMouseDown() const { return m_mouseDown; }
    int repeatTimerId() const { return m_repeatTimer.timerId(); } // 0 while stopped

    // Where the thumb's top edge belongs for `position`:
    // 2 + 15 + floor((position - min) * (barHeight - 30 - thumbLength) / (max - min)).
    int thumbTopFor(int position) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onMouseMove(const QPointF& point);
    void onLeftButtonDown(const QPointF& point);
    void onLeftButtonUp();
    void onWheel(int angleDelta);
    void onLeave();
    void onRepeatTick();
    void dragThumb(qreal mouseY);
    void step(int newPosition, bool placeThumb);
    void placeThumb() { m_thumbY = thumbTopFor(m_position); }
    int clamped(int position) const;
    int trackSpan() const { return m_barHeight - 30 - m_thumbLength; }
    void requestRedraw();
    void onHostDestroyed();

    QPointer<QWidget> m_host;
    bool m_visible = false;
    int m_minimum = 1;
    int m_maximum = 100;
    int m_lineStep = 1;
    int m_page = 10;
    int m_position = 1;
    WinColour m_backgroundColour = 0;
    int m_backgroundOpacity = 0;
    int m_barHeight = 0;
    int m_thumbLength = kDefaultThumbLength;
    int m_thumbY = kTop + kButtonSize; // host y of the thumb's top edge
    Part m_underMouse = NoPart;
    Part m_pressed = NoPart;
    bool m_trackDown = false;
    qreal m_dragY = 0; // mouse y of the last drag step
    bool m_mouseDown = false;
    int m_wheelRemainder = 0;  // eighths of a degree not yet turned into a step
    QBasicTimer m_repeatTimer; // delivers its events to the host
    int m_repeatMs = kDefaultRepeatMs;
    std::function<void(int)> m_changeHandler;
    std::function<void()> m_redrawHandler;
};

} // namespace orvalo
