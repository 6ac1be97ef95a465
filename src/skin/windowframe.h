// The skinned window frame, private to the skin engine: composition of a
// window's background, the caption (title and caption buttons), the status
// bar, skinned message boxes, and the event filter that stands in for the
// window's own event handling. See windowframe.cpp for the design.
//
// "Alone" painting: the painters below draw into the record's composed
// background. Given a painter they draw as part of a composition; given
// none they draw one element by itself (first restoring its rectangle from
// the saved caption or status band) and ask Qt to repaint just that
// rectangle of the window, which copies it from the composed background.
//
// Everything here runs on the UI thread.
#pragma once

#include "skin/skindraw.h"
#include "skin/skinengine.h"

#include <QObject>
#include <QPoint>
#include <optional>

class QMouseEvent;
class QPainter;

namespace orvalo {

namespace frame {

constexpr int kMargin = 3;        // sizing edge, status-bar inset
constexpr int kCorner = 10;       // sizing corner
constexpr int kRowHeight = 22;    // caption-button row
constexpr int kButtonStride = 27; // caption buttons are 26 wide plus a 1-pixel gap
constexpr int kCloseLayoutWidth = 40;
constexpr int kHoverPeriodMs = 20;
constexpr int kMinWidth = 200;
constexpr int kMinHeight = 150;
constexpr int kDragThreshold = 3; // pixels a caption press moves before the window does
constexpr int kBoxCaptionHeight = 25;
constexpr int kBoxFadePeriodMs = 40;
constexpr int kBoxFadeSteps = 5; // opacity 50, 100, ... 250
constexpr int kBoxFadeStepOpacity = 50;

} // namespace frame

enum class CaptionGlyph { Help, Menu, Minimise, Maximise, Restore, Close, BoxClose };

// White caption glyphs with a soft shadow on transparent: 26 x 18, the close
// crosses 38 x 18. Built once, at the first call (any thread: QImage
// painting only); valid for the life of the process.
const QImage& captionGlyph(CaptionGlyph glyph);

// Shapes the window to a rectangle of its size with rounded corners
// (corner ellipse 5 x 5).
void applyRoundedMask(QWidget* window);

// Rebuilds record.pictures.background at the window's current size and clears
// backgroundDirty. Windows registered with SkinWindow only.
void ComposeBackground(const SkinEngine& engine, WindowRecord& record);
// Copies `area` of the composed background onto the window; called from the
// window's paint event with a painter on the window.
void PresentBackground(const WindowRecord& record, QPainter& painter, const QRect& area);
// Icon and title; `text` replaces the window title when given.
void PaintTitle(WindowRecord& record, QPainter* composing, const QString* text = nullptr);

// Caption buttons are numbered from 1 in record order; 0 is "none".
void LayoutCaptionButtons(WindowRecord& record, int clientWidth);
int captionHitTest(const WindowRecord& record, QPointF pos);
bool inCaptionStrip(const WindowRecord& record, QPointF pos);
bool inHoverZone(const WindowRecord& record, QPointF pos);
// opacity: hover glow 0..240; ignored when pressed.
void PaintCaptionButton(const SkinEngine& engine, WindowRecord& record, int button, bool pressed,
                        int opacity, QPainter* composing = nullptr);
// Runs the button's action. The window may be closed (and, for windows
// deleted on close, scheduled for deletion) or a routine may run a nested
// event loop: callers look the record up again afterwards.
void RunCaptionButton(WindowRecord& record, int button);

void LayoutStatusBar(WindowRecord& record, QSize clientSize);
void PaintStatusItem(const SkinEngine& engine, WindowRecord& record, int item,
                     QPainter* composing = nullptr);
// The colour status text is drawn in: the halo text colour with halo text,
// else the inverse of the base colour with inverted text, else the item's.
WinColour statusTextColour(const StatusStyle& style, const StatusItem& item, WinColour base);

// Where a window of `current` geometry belongs: the work area (the screen
// less the desktop's panels) when it is maximised but reaches outside it, or
// when, having a maximise button, it has been sized to exactly the screen;
// otherwise where it is.
QRect workAreaFit(const QRect& current, const QRect& screen, const QRect& workArea, bool maximised,
                  bool canMaximise);

// The sizing edges under `pos` (client coordinates) of a resizable window;
// empty elsewhere.
Qt::Edges sizingEdges(QPointF pos, QSize clientSize);

// Message boxes.
// How the box's title is drawn: halo text in "黑体" 11 (an installed
// stand-in where that family is missing, skinfonts.h).
HaloTextOptions messageBoxTitleText();
void LayoutMessageBoxCaption(WindowRecord& record, int clientWidth);
void ComposeMessageBox(const SkinEngine& engine, WindowRecord& record);
bool inMessageBoxCloseZone(const WindowRecord& record, QPointF pos);
void PaintMessageBoxClose(const SkinEngine& engine, WindowRecord& record, bool hot,
                          QPainter* composing = nullptr);

// The engine's stand-in for a skinned window's event handling, installed on
// every window registered with SkinWindow or SkinDialog. It handles paint,
// size, state, mouse, tooltip and timer events of the frame and lets every
// event it does not consume go on to the window.
class FrameFilter : public QObject {
public:
    explicit FrameFilter(SkinEngine& engine) : m_engine(engine) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool windowEvent(WindowRecord& record, QEvent* event);
    bool messageBoxEvent(WindowRecord& record, QEvent* event);
    bool paint(WindowRecord& record, QEvent* event);
    bool mouseEvent(WindowRecord& record, QMouseEvent* mouse);
    bool boxMouseButton(WindowRecord& record, QMouseEvent* mouse);
    void mouseMove(WindowRecord& record, QPointF pos, Qt::MouseButtons buttons);
    bool mousePress(WindowRecord& record, QPointF pos);
    void mouseRelease(WindowRecord& record, QPointF pos);
    void doubleClick(WindowRecord& record, QPointF pos);
    void hoverTick(WindowRecord& record);
    void keepInWorkArea(WindowRecord& record);
    static std::optional<QPoint> placeOverOwner(QWidget* dialog);
    static void keepPlacement(WindowRecord& record);
    HoverFade::Draw drawCaptionButton(WindowRecord& record);
    void mouseLeft(WindowRecord& record);
    void startMoveOrResize(WindowRecord& record, QPointF pos);
    void updateCursor(WindowRecord& record, QPointF pos);
    bool toolTip(WindowRecord& record, QEvent* event);
    void boxMouseMove(WindowRecord& record, QPointF pos, Qt::MouseButtons buttons);
    void boxFadeTick(WindowRecord& record);

    SkinEngine& m_engine;
};

} // namespace orvalo
