// The engine's record of one skinned top-level window (or message box), in
// four parts that change for different reasons:
//  - WindowConfig: what the window was registered with and the settings the
//    program changes later (caption, buttons, picture, status bar);
//  - WindowPictures: the composed background and the two saved bands that
//    single elements are restored from (see windowframe.cpp);
//  - HoverState: the caption buttons' hover fade and the one control per
//    window that is drawn hot;
//  - MessageBoxFade: the close button and fade-in of skinned message boxes.
// The rest (frame layout at the current size, window state, the controls and
// containers the engine took over) sits on the record itself.
//
// UI thread only.
#pragma once

#include "skin/hoverfade.h"
#include "skin/skintypes.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace orvalo {

// Families of child controls the engine takes over, in registration order.
enum class ControlFamily : int {
    PushButton,
    CheckOrRadio,
    Edit,
    Combo,
    Trackbar,
    Progress,
    List,
    UpDown,
    Header,
    Static,  // message boxes only
    Toolbar, // message boxes only
    Count
};

struct CaptionButton {
    enum Kind : int { Close = 0, Maximise = 1, Minimise = 2, MainMenu = 3, Help = 4, Custom = 5 };
    int width = 26;
    int height = 18;
    Kind kind = Close;
    QString tooltip;
    std::function<void()> routine;
    QRectF rect;     // set by the caption layout, client coordinates
    int opacity = 0; // hover opacity it was last drawn with (0 idle, -1 pressed)
};

// A widget that hosts controls of a skinned window: a skinned panel or a
// group box.
struct ContainerRecord {
    QPointer<QWidget> widget;
    WinColour fillColour = 0; // 0 = no fill
    int fillOpacity = 255;
    bool registered = true;
    bool roundedOutline = false; // group boxes
    QString caption;             // group boxes
};

struct StatusStyle {
    bool invertedText = false;
    bool haloText = false;
    WinColour haloTextColour = 0;
    WinColour haloColour = 0xFFFFFF;
    QString fontName = QStringLiteral("宋体");
    int fontSize = 12;
};

struct WindowConfig {
    int captionHeight = 25;
    bool captionDrawn = true;
    bool resizable = true;
    bool titleShown = true;
    bool captionGloss = false;
    bool isMessageBox = false;
    // The window's own picture (PNG after the edge fade, otherwise as given),
    // its placement and its mean colour; empty when the global skin is used.
    QByteArray picture;
    int pictureMode = MirrorTiled;
    WinColour pictureMeanColour = 0;
    std::vector<CaptionButton> captionButtons;
    int captionStripWidth = 0;
    int captionRowHeight = 22;
    WinColour captionTextColour = 0xFFFFFF;
    WinColour captionOutlineColour = 0x808080;
    QString captionFont = QStringLiteral("宋体");
    int captionFontSize = 12;
    bool captionBold = true;
    int minTrackWidth = 200;
    int minTrackHeight = 150;
    QSize screenSize;
    int statusHeight = 0;
    QList<StatusItem> statusItems;
    StatusStyle statusStyle;
    std::function<void()> helpRoutine;
    std::function<void()> menuRoutine;
};

struct WindowPictures {
    QImage background;  // the composed client area, premultiplied ARGB
    QImage captionBand; // rows 0 .. captionHeight - 1 before title and buttons
    QImage statusBand;  // the status-bar rectangle before its items
};

struct HoverState {
    static constexpr int kCaptionFadeStep = 30; // caption buttons fade 30 .. 240
    // Caption buttons, numbered from 1; 0 = none.
    int hotButton = 0; // under the mouse when last seen
    int hitButton = 0; // result of the last caption hit test
    bool mouseInside = false;
    HoverFade captionFade{kCaptionFadeStep};
    bool timerRunning = false;
    QBasicTimer timer; // 20 ms, delivers to the window
    // Controls: only one of the window's buttons, edits, trackbars, combo
    // boxes, up-downs and headers is drawn hot at a time.
    QPointer<QWidget> lastHot;
    ControlFamily lastHotFamily = ControlFamily::Count;
    QPointer<QWidget> underMouse;
    QPoint mousePos; // in underMouse's coordinates
};

struct MessageBoxFade {
    bool closeHot = false;
    bool started = false;
    int step = 0;
    QBasicTimer timer; // 40 ms, delivers to the box
};

struct WindowRecord {
    QPointer<QWidget> window;
    QWidget* key = nullptr; // identity, still valid while the window is being destroyed
    WindowConfig config;
    WindowPictures pictures;
    HoverState hover;
    MessageBoxFade boxFade;

    std::vector<QPointer<QWidget>> controls[int(ControlFamily::Count)];
    std::vector<ContainerRecord> containers;
    bool backgroundDirty = false;
    bool installed = false;

    // Frame layout at the current size (see windowframe.cpp).
    int captionStripLeft = 0; // X of the caption-button strip
    QRect statusRect;
    QList<QRect> statusItemRects;
    // Window state kept by the frame's event filter.
    bool maximised = false;
    bool minimised = false;
    bool dragPending = false; // a left press in the caption waits for movement
    QPoint dragStart;
    // Where the program put a dialog as it opened (see FrameFilter).
    std::optional<QPoint> placedAt;
};

} // namespace orvalo
