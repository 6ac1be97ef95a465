// SkinPanel: a frame or group box drawn by the skin as a translucent panel
// (rounded rectangle, gradient fill, dark and light outlines). The panels of
// the function windows are SkinPanels.
//
// A SkinPanel takes over one host widget (a non-native child widget, usually
// a QFrame or QGroupBox) with an event filter and paints it entirely itself:
// the host's own frame, and a group box's frame and title, are not drawn. Qt
// paints the host's parent behind the host and composes the host's child
// controls over it, so the panel's drawing is the background of the controls
// inside it as long as they do not fill their own background.
//
// Markers for the rest of the skin, set by Attach when the host already has
// child widgets and the skin takes over controls (the engine's
// skinControls, on when there is no engine): the dynamic property "Wxk_Zpf"
// = 1 on the host, and "Mb_zpf" = the nearest enclosing widget that carries
// Wxk_Zpf = 1, as a QObject* (null when there is none). Attach after the
// panel's controls exist.
//
// Optional arguments are std::optional: "not given" takes the documented
// default, which is not the same as passing 0.
//
// Everything here runs on the UI thread.
#pragma once

#include "skin/skincomponent.h"
#include "skin/skintypes.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <optional>

class QPainter;
class QPainterPath;

namespace orvalo {

// Panel shapes and shadow sides.
enum PanelShape : int { PanelRectangle = 0, PanelRounded = 1, PanelEllipse = 4 };
enum PanelShadow : int {
    ShadowAllRound = 0,
    ShadowTop = 1,
    ShadowBottom = 2,
    ShadowLeft = 3,
    ShadowRight = 4,
    ShadowNone = 5
};

// Fill styles: 0 none; 1 vertical colour 1 -> colour 2; 2 vertical colour 2 ->
// colour 1; 3 horizontal colour 1 -> colour 2; 4 horizontal colour 2 ->
// colour 1; 5 horizontal, colour 1 at both edges blending halfway to colour 2
// at the centre.
enum PanelFill : int {
    FillNone = 0,
    FillDown = 1,
    FillUp = 2,
    FillRight = 3,
    FillLeft = 4,
    FillCentreBand = 5
};

// Settings of Attach; each one not given takes the default after "not given:".
struct SkinPanelOptions {
    std::optional<int> shape = {};      // PanelShape; not given: rounded
    std::optional<int> shadowSide = {}; // PanelShadow; not given: none
    std::optional<bool> border = {};    // dark and light outlines; not given: off
    std::optional<int> spare = {};      // kept for callers; no effect
    QByteArray picture = {};            // encoded picture drawn in the body; empty: none
    // Where the picture goes: 1 top-left at its own size, 2 centred, 3
    // stretched over the body, 4 tiled. Not given: 1.
    std::optional<int> placement = {};
};

// The panel's body for a host of `size`: the whole client area, less the
// shadow size on the shadow's side(s).
QRectF panelBodyRect(const QSize& size, int shadowSide, int shadowSize = 6);

// The colour of fill style `style` at t (0 at the gradient's start edge, 1
// at its end edge), colours blended channel by channel, opacity included;
// transparent for style 0 and unknown styles.
QColor panelFillColourAt(int style, qreal t, WinColour colour1, int opacity1, WinColour colour2,
                         int opacity2);

class SkinPanel : public SkinComponent {
public:
    static constexpr int kShadowSize = 6; // also the rounded shape's corner diameter
    static constexpr int kBorderOpacity = 150;
    static constexpr int kInnerBorderOpacity = 120;

    explicit SkinPanel(QObject* parent = nullptr);

    // Takes over `host`. False (and nothing done) when host is null or this
    // panel already serves a host.
    bool Attach(QWidget* host, const SkinPanelOptions& options = {});

    // Fill style (0 unless set) and the two colours with their opacities
    // (0xFFFFFF at 120 unless set); each one not given keeps its value.
    void SetColours(std::optional<int> fillStyle = std::nullopt,
                    std::optional<WinColour> colour1 = std::nullopt,
                    std::optional<int> opacity1 = std::nullopt,
                    std::optional<WinColour> colour2 = std::nullopt,
                    std::optional<int> opacity2 = std::nullopt);

    // Draws the panel again at the next paint of the host.
    void Redraw();

    // Read-only state.
    int shape() const { return m_shape; }
    int shadowSide() const { return m_shadowSide; }
    bool border() const { return m_border; }
    int fillStyle() const { return m_fillStyle; }
    QRectF bodyRect() const;
    // surface(): the panel's own drawing at the host's size, premultiplied
    // ARGB, transparent where the parent shows through; null until the first
    // paint. What the skin finds behind a control inside the panel starts
    // from it (the host's property "Wxk_Cj" names this panel).

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void compose() override;
    QPainterPath bodyPath(const QRectF& rect, qreal corner) const;
    void paintShadow(QPainter& painter, const QRectF& body) const;
    void paintPicture(QPainter& painter, const QRectF& body) const;
    void paintFill(QPainter& painter, const QRectF& body) const;
    void paintBorder(QPainter& painter, const QRectF& body) const;
    void markPanel();

    int m_shape = PanelRounded;
    int m_shadowSide = ShadowNone;
    bool m_border = false;
    int m_spare = 0;
    QImage m_picture;
    int m_placement = 1;
    int m_fillStyle = FillNone;
    WinColour m_colour1 = 0xFFFFFF;
    int m_opacity1 = 120;
    WinColour m_colour2 = 0xFFFFFF;
    int m_opacity2 = 120;
    WinColour m_borderColour = 0x000000;
};

} // namespace orvalo
