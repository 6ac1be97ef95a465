// SkinPanel: composition.
//
// The panel's surface (host W x H, m = 6) is rebuilt at the next paint after
// Attach, SetColours, Redraw or a resize, in this order:
// 1. cleared to transparent: what lies behind the host is the parent's
//    painting, which Qt has already put there;
// 2. the body: the client area, less m on the shadow's side(s); with a
//    shadow, a soft shadow of m pixels is drawn on that side first, outside
//    the body;
// 3. the body's shape: rectangle, rounded rectangle (corner diameter m) or
//    ellipse;
// 4. the picture, when there is one, clipped to the shape;
// 5. the fill, a linear gradient across the body by the fill style;
// 6. with the border on, the body's outline (1 pixel smaller) in black at
//    opacity 150 and, 1 pixel inside it, an outline in white at opacity 120.
// The host's paint then draws the surface; the host's child controls are
// composed over it by Qt.
//
// Gradients blend the two colours channel by channel with their opacities
// (not premultiplied), through enough stops that Qt's own interpolation
// between them does not show.
#include "skin/skinpanel.h"

#include "skin/skincolours.h"
#include "skin/skindraw.h"
#include "skin/skinengine.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace orvalo {

using namespace skin;

namespace {

constexpr int kGradientStops = 32;
constexpr int kShadowLayerOpacity = 14; // per layer; layers pile up towards the body

QColor blend(const QColor& a, const QColor& b, qreal w)
{
    const auto mix = [w](int x, int y) { return int(std::lround(x + (y - x) * w)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                  mix(a.alpha(), b.alpha()));
}

// Weight of colour 2 at t for each fill style.
qreal colour2Weight(int style, qreal t)
{
    switch (style) {
    case FillDown:
    case FillRight:
        return t;
    case FillUp:
    case FillLeft:
        return 1 - t;
    case FillCentreBand: // triangular: 0 at the edges, scale 0.5 at the centre 0.5
        return 0.5 * (t <= 0.5 ? t / 0.5 : (1 - t) / 0.5);
    default:
        return 0;
    }
}

bool isVertical(int style)
{
    return style == FillDown || style == FillUp;
}

} // namespace

QRectF panelBodyRect(const QSize& size, int shadowSide, int m)
{
    const qreal w = size.width();
    const qreal h = size.height();
    switch (shadowSide) {
    case ShadowAllRound:
        return QRectF(m, m, w - 2 * m, h - 2 * m);
    case ShadowTop:
        return QRectF(0, m, w, h - m);
    case ShadowBottom:
        return QRectF(0, 0, w, h - m);
    case ShadowLeft:
        return QRectF(m, 0, w - m, h);
    case ShadowRight:
        return QRectF(0, 0, w - m, h);
    default:
        return QRectF(0, 0, w, h);
    }
}

QColor panelFillColourAt(int style, qreal t, WinColour colour1, int opacity1, WinColour colour2,
                         int opacity2)
{
    if (style < FillDown || style > FillCentreBand)
        return QColor(0, 0, 0, 0);
    return blend(colourWithOpacity(colour1, opacity1), colourWithOpacity(colour2, opacity2),
                 colour2Weight(style, std::clamp<qreal>(t, 0, 1)));
}

SkinPanel::SkinPanel(QObject* parent) : SkinComponent(parent) {}

bool SkinPanel::Attach(QWidget* host, const SkinPanelOptions& options)
{
    if (!host || m_host)
        return false;
    m_shape = options.shape.value_or(PanelRounded);
    m_shadowSide = options.shadowSide.value_or(ShadowNone);
    m_border = options.border.value_or(false);
    m_spare = options.spare.value_or(0);
    m_placement = options.placement.value_or(1);
    m_picture = QImage::fromData(options.picture);
    if (!m_picture.isNull())
        m_picture = m_picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    attachHost(host, false);
    markPanel();
    Redraw();
    return true;
}

void SkinPanel::markPanel()
{
    // Control painters inside the panel find its drawing through this.
    m_host->setProperty("Wxk_Cj", QVariant::fromValue<QObject*>(this));
    const SkinEngine* current = SkinEngine::instance();
    const bool skinControls = !current || current->skinControls();
    const bool hasChildren = !m_host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
    if (!skinControls || !hasChildren)
        return;
    m_host->setProperty("Wxk_Zpf", 1);
    QObject* enclosing = nullptr;
    for (QWidget* w = m_host->parentWidget(); w; w = w->parentWidget()) {
        if (w->property("Wxk_Zpf").toInt() == 1) {
            enclosing = w;
            break;
        }
    }
    m_host->setProperty("Mb_zpf", QVariant::fromValue(enclosing));
    // The engine hosts the panel's controls as a container of its window;
    // a window registered later picks the panel up then.
    if (SkinEngine* engine = SkinEngine::instance())
        engine->RegisterContainer(m_host, m_host->window());
}

void SkinPanel::SetColours(std::optional<int> fillStyle, std::optional<WinColour> colour1,
                           std::optional<int> opacity1, std::optional<WinColour> colour2,
                           std::optional<int> opacity2)
{
    m_fillStyle = fillStyle.value_or(m_fillStyle);
    m_colour1 = colour1.value_or(m_colour1);
    m_opacity1 = opacity1.value_or(m_opacity1);
    m_colour2 = colour2.value_or(m_colour2);
    m_opacity2 = opacity2.value_or(m_opacity2);
    Redraw();
}

void SkinPanel::Redraw()
{
    invalidate();
}

QRectF SkinPanel::bodyRect() const
{
    return m_host ? panelBodyRect(m_host->size(), m_shadowSide, kShadowSize) : QRectF();
}

// ---------------------------------------------------------------------------
// Composition

QPainterPath SkinPanel::bodyPath(const QRectF& r, qreal corner) const
{
    QPainterPath path;
    if (m_shape == PanelRounded)
        return roundedRectPath(r.x(), r.y(), r.width(), r.height(), corner);
    if (m_shape == PanelEllipse)
        path.addEllipse(r);
    else
        path.addRect(r);
    return path;
}

void SkinPanel::compose()
{
    const QSize size = m_host->size().expandedTo(QSize(1, 1));
    m_surface = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_surface.fill(Qt::transparent);
    const QRectF body = bodyRect();
    QPainter painter(&m_surface);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (m_shadowSide != ShadowNone)
        paintShadow(painter, body);
    if (!m_picture.isNull())
        paintPicture(painter, body);
    if (m_fillStyle != FillNone)
        paintFill(painter, body);
    if (m_border)
        paintBorder(painter, body);
    m_dirty = false;
}

// Layers of the body's shape, each a pixel further out towards the shadow's
// side and fainter in total as they pile up less, kept outside the body.
void SkinPanel::paintShadow(QPainter& painter, const QRectF& body) const
{
    const qreal m = kShadowSize;
    QPainterPath outside;
    outside.addRect(QRectF(QPointF(0, 0), QSizeF(m_surface.size())));
    outside = outside.subtracted(bodyPath(body, m));
    painter.save();
    painter.setClipPath(outside);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colourWithOpacity(kBlack, kShadowLayerOpacity));
    for (int i = 1; i <= kShadowSize; ++i) {
        QRectF layer = body;
        switch (m_shadowSide) {
        case ShadowAllRound:
            layer.adjust(-i, -i, i, i);
            break;
        case ShadowTop:
            layer.adjust(0, -i, 0, 0);
            break;
        case ShadowBottom:
            layer.adjust(0, 0, 0, i);
            break;
        case ShadowLeft:
            layer.adjust(-i, 0, 0, 0);
            break;
        default:
            layer.adjust(0, 0, i, 0);
            break;
        }
        painter.drawPath(bodyPath(layer, m + i));
    }
    painter.restore();
}

void SkinPanel::paintPicture(QPainter& painter, const QRectF& body) const
{
    painter.save();
    painter.setClipPath(bodyPath(body, kShadowSize));
    const QSizeF size = m_picture.size();
    switch (m_placement) {
    case 2:
        painter.drawImage(QPointF(body.x() + (body.width() - size.width()) / 2,
                                  body.y() + (body.height() - size.height()) / 2),
                          m_picture);
        break;
    case 3:
        painter.drawImage(body, m_picture);
        break;
    case 4:
        painter.fillRect(body, QBrush(m_picture));
        break;
    default:
        painter.drawImage(body.topLeft(), m_picture);
        break;
    }
    painter.restore();
}

void SkinPanel::paintFill(QPainter& painter, const QRectF& body) const
{
    QLinearGradient gradient = isVertical(m_fillStyle)
                                   ? QLinearGradient(0, body.top(), 0, body.bottom())
                                   : QLinearGradient(body.left(), 0, body.right(), 0);
    for (int i = 0; i <= kGradientStops; ++i) {
        const qreal t = qreal(i) / kGradientStops;
        gradient.setColorAt(
            t, panelFillColourAt(m_fillStyle, t, m_colour1, m_opacity1, m_colour2, m_opacity2));
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawPath(bodyPath(body, kShadowSize));
    painter.restore();
}

void SkinPanel::paintBorder(QPainter& painter, const QRectF& body) const
{
    const QRectF outer(body.x(), body.y(), body.width() - 1, body.height() - 1);
    const QRectF inner(body.x() + 1, body.y() + 1, body.width() - 3, body.height() - 3);
    strokeCrisp(painter, bodyPath(outer, kShadowSize),
                colourWithOpacity(m_borderColour, kBorderOpacity));
    strokeCrisp(painter, bodyPath(inner, kShadowSize),
                colourWithOpacity(kWhite, kInnerBorderOpacity));
}

// ---------------------------------------------------------------------------
// Events

bool SkinPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_host)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        paintFromSurface();
        return true; // the host's own frame and title are not drawn
    case QEvent::Resize:
        m_dirty = true;
        return false;
    default:
        return false;
    }
}

} // namespace orvalo
