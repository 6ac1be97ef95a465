// IconBar: composition, the item painter, the hover fade and the click rules.
//
// Composition
// -----------
// The host is a non-native child widget with no background of its own, so
// Qt paints the host's parent (the skinned window's background, panels ...)
// behind it before every paint of the host. The bar therefore keeps an
// off-screen surface that starts *transparent* where the parent shows
// through, and the host's paint simply draws the surface over what the
// parent painted.
//
// The surface is rebuilt ("composed") at the next paint after it was marked
// dirty (Attach, AddItem, SetFont, Redraw, a resize or move of the host):
// cleared to transparent at the host's size, filled with the fill colour when
// one is set, then every item painted in its current state. Between
// compositions, single items are redrawn "alone": the item's cell is cleared
// back to transparent (and filled), the item painted, and only the cell of the
// host invalidated. Every item paints clipped to its own cell, so clearing a
// cell is all it takes to forget an item's previous look.
//
// Item looks
// ----------
// A selected item, and the item being pressed, get a fixed "selected" look: a
// dark and a light outline and a white gloss. Any other item may be drawn
// with a hover highlight of opacity a (0..160): a white gloss, a glow from the
// bottom and the two outlines, all at opacity a; at a = 0 the highlight
// leaves no trace. Icon and caption come on top.
//
// Hover fade
// ----------
// Two slots, fade-in and fade-out, each hold an item and a step 0..8. Moving
// onto an item makes it the hot item and puts it in the fade-in slot at
// step 0; moving off it (onto another item, a gap, or out of the host) hands
// it to the fade-out slot at step 0. While the mouse is inside the host a
// timer ticks every 20 ms; each tick advances the fade-in item one step and
// draws it at opacity 20 x step (20 .. 160), and advances the fade-out item one
// step and draws it at 160 - 20 x step (140 .. 0). So a fade-out always runs
// down from 140 to 0 whatever opacity the fade-in had reached. An item handed
// to the fade-out slot while another is still fading out makes the older one
// jump to plain (opacity 0). The timer stops once the mouse is outside and
// the fade-out has finished; an empty slot counts as finished, so a visit
// that touches no item also ends with the timer stopped.
//
// Clicks
// ------
// A left press paints the item under the mouse pressed; the release runs the
// click rules at the release point (see runClickRules). In tab mode the
// clicked item becomes the only selected item, and the click routine runs only
// when the item differs from the last clicked one and was not already
// selected: clicking the same item twice runs it once, unless the bar was
// attached with clickSelectedAgain (then every click runs it). The click and
// drop-down routines run last, after the bar's state is settled, because
// they may open modal windows that run their own event loops.
#include "skin/iconbar.h"

#include "skin/readability.h"
#include "skin/skincolours.h"
#include "skin/skindraw.h"
#include "skin/skinengine.h"
#include "skin/skinpicture.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QRadialGradient>
#include <QTimerEvent>
#include <QToolTip>
#include <cmath>

namespace orvalo {

using namespace skin;

namespace {

constexpr qreal kCornerDiameter = 5;
constexpr qreal kGlossRadius = 5;

QColor white(int opacity)
{
    return colourWithOpacity(kWhite, opacity);
}
QColor black(int opacity)
{
    return colourWithOpacity(kBlack, opacity);
}

} // namespace

IconBarItemLayout iconBarItemLayout(const QRect& cell, int style, bool hasCaption,
                                    int dropDownWidth, int captionFontSize)
{
    const qreal x = cell.x();
    const qreal y = cell.y();
    const qreal w = cell.width();
    const qreal h = cell.height();
    const qreal d = dropDownWidth;
    IconBarItemLayout layout;
    if (!hasCaption) {
        const qreal s = 0.7 * (w - d);
        layout.icon = QRectF(x + (w - d - s) / 2, y + (h - s) / 2, s, s);
    } else if (style == 1) {
        const qreal s = 0.8 * h;
        layout.icon = QRectF(x + 3, y + (h - s) / 2, s, s);
        layout.caption = QRectF(x + s + 5, y + 2, w - d - s - 7, h - 2);
    } else {
        const qreal s = std::min(0.8 * (h - captionFontSize), w - d - 4);
        const qreal top = std::floor(0.05 * h);
        layout.icon = QRectF(x + (w - s - d) / 2, y + top, s, s);
        layout.caption = QRectF(x, y + top + s + 3, w - d, h - s);
    }
    return layout;
}

IconBar::IconBar(QObject* parent) : SkinComponent(parent) {}

IconBar::~IconBar()
{
    m_fadeTimer.stop();
}

bool IconBar::Attach(QWidget* host, int cellWidth, int cellHeight, const IconBarOptions& options)
{
    if (!host || m_host)
        return false;
    reset();
    m_cellWidth = cellWidth;
    m_cellHeight = cellHeight;
    m_plainCaptionColour = options.plainCaptionColour.value_or(0);
    m_fillColour = options.fillColour.value_or(0);
    m_tabMode = options.tabMode.value_or(false);
    m_clickSelectedAgain = options.clickSelectedAgain.value_or(false);
    m_orientation = options.orientation.value_or(0);
    m_fontName = kDefaultSkinFont;
    m_fontSize = 12;
    attachHost(host, true);
    Redraw();
    return true;
}

int IconBar::AddItem(const QByteArray& iconBytes, const QString& caption,
                     const IconBarItemOptions& options)
{
    if (!m_host)
        return 0;
    Item item;
    // By the format its bytes name (no plugin guessing), or as decoded ahead.
    SkinEngine* engine = SkinEngine::instance();
    item.icon = engine ? engine->decodedPicture(iconBytes) : decodePicture(iconBytes);
    item.caption = caption;
    item.style = options.style.value_or(0);
    item.tooltip = options.tooltip;
    item.toggle = options.toggle.value_or(false);
    item.selected = options.selected.value_or(false);
    item.dropDownOffset = options.dropDownOffset.value_or(0);
    item.dropDownWidth = options.dropDownWidth.value_or(0);
    item.pageWindow = options.pageWindow;
    QPoint at(0, 0);
    if (!m_items.empty()) {
        const QRect& previous = m_items.back().cell;
        at = m_orientation == 1 ? QPoint(0, previous.y() + previous.height() + kCellGap)
                                : QPoint(previous.x() + previous.width() + kCellGap, 0);
    }
    item.cell = QRect(at, QSize(m_cellWidth, m_cellHeight));
    m_items.push_back(std::move(item));
    Redraw();
    return itemCount();
}

void IconBar::SetFont(std::optional<QString> fontName, std::optional<int> size,
                      std::optional<WinColour> textColour, std::optional<WinColour> outlineColour,
                      bool outlined)
{
    m_fontName = fontName.value_or(kDefaultSkinFont);
    m_fontSize = size.value_or(13);
    m_textColour = textColour.value_or(0);
    m_outlineColour = outlineColour.value_or(kWhite);
    m_outlined = outlined;
    m_fontSet = true;
    Redraw();
}

void IconBar::SetInvertedCaptions(std::optional<bool> flag)
{
    m_invertedCaptions = flag.value_or(true);
    Redraw();
}

void IconBar::SetClickHandler(std::function<void(int)> routine)
{
    m_clickHandler = std::move(routine);
}

void IconBar::SetDropDownHandler(std::function<void(int)> routine)
{
    m_dropDownHandler = std::move(routine);
}

void IconBar::Redraw()
{
    invalidate();
}

void IconBar::setFadeInterval(int milliseconds)
{
    m_fadeIntervalMs = std::max(1, milliseconds);
    if (m_fadeTimer.isActive())
        m_fadeTimer.start(m_fadeIntervalMs, m_host);
}

QRect IconBar::cellRect(int item) const
{
    return validItem(item) ? itemAt(item).cell : QRect();
}

QRectF IconBar::iconRect(int item) const
{
    if (!validItem(item))
        return {};
    const Item& it = itemAt(item);
    return iconBarItemLayout(it.cell, it.style, !it.caption.isEmpty(), it.dropDownWidth, m_fontSize)
        .icon;
}

QRectF IconBar::captionRect(int item) const
{
    if (!validItem(item))
        return {};
    const Item& it = itemAt(item);
    return iconBarItemLayout(it.cell, it.style, !it.caption.isEmpty(), it.dropDownWidth, m_fontSize)
        .caption;
}

void IconBar::ClearSelection()
{
    for (int n = 1; n <= itemCount(); ++n) {
        Item& item = itemAt(n);
        const bool wasShown = item.selected || n == m_lastClicked;
        item.selected = false;
        if (wasShown)
            drawItemAlone(n, itemOpacity(n));
    }
    if (validItem(m_lastClicked) && itemAt(m_lastClicked).pageWindow)
        itemAt(m_lastClicked).pageWindow->hide();
    m_lastClicked = 0;
    if (m_hot != m_underMouse)
        m_hot = 0;
}

bool IconBar::isSelected(int item) const
{
    return validItem(item) && itemAt(item).selected;
}

int IconBar::hitTest(const QPointF& point) const
{
    for (int n = 1; n <= itemCount(); ++n) {
        const QRect& c = itemAt(n).cell;
        const bool insideX = point.x() > c.x() && point.x() < c.x() + c.width();
        const bool insideY = point.y() >= c.y() && point.y() <= c.y() + c.height();
        if (insideX && insideY)
            return n;
    }
    return 0;
}

int IconBar::itemOpacity(int item) const
{
    return m_fade.opacityOf(item);
}

bool IconBar::isDropDownClick(int item, const QPointF& point) const
{
    if (!validItem(item))
        return false;
    const Item& it = itemAt(item);
    return it.dropDownWidth > 0 && point.x() > it.cell.x() + it.dropDownOffset;
}

// ---------------------------------------------------------------------------
// Painting

void IconBar::compose()
{
    const qreal dpr = m_host->devicePixelRatioF();
    const QSize size = m_host->size();
    m_surface = QImage(size * dpr, QImage::Format_ARGB32_Premultiplied);
    m_surface.setDevicePixelRatio(dpr);
    m_surface.fill(Qt::transparent);
    m_captionOutline = captionOutline();
    QPainter painter(&m_surface);
    if (m_fillColour != 0)
        painter.fillRect(QRect(QPoint(0, 0), size), colourWithOpacity(m_fillColour));
    for (int n = 1; n <= itemCount(); ++n)
        paintItem(painter, n, itemOpacity(n), m_pressed && n == m_pressedItem);
    m_dirty = false;
}

// The outline of outlined captions: the one set, unless the text would not
// stand out from what lies behind the bar (the skin, or the fill colour).
WinColour IconBar::captionOutline() const
{
    if (!m_outlined || !m_host)
        return m_outlineColour;
    QColor backdrop;
    if (m_fillColour != 0) {
        backdrop = toQColor(m_fillColour);
    } else {
        const QImage behind = backdropBehind(m_host);
        backdrop = meanColour(behind, behind.rect());
    }
    return fromQColor(legibleOutline(backdrop, toQColor(m_textColour), toQColor(m_outlineColour)));
}

void IconBar::drawItemAlone(int item, int opacity, bool pressed)
{
    if (!m_host || !validItem(item))
        return;
    const QRect cell = itemAt(item).cell;
    if (m_dirty || m_surface.isNull()) {
        m_host->update(cell); // the next composition paints the item in its state
        return;
    }
    QPainter painter(&m_surface);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(cell, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_fillColour != 0)
        painter.fillRect(cell, colourWithOpacity(m_fillColour));
    paintItem(painter, item, opacity, pressed);
    painter.end();
    m_host->update(cell);
}

void IconBar::paintItem(QPainter& painter, int item, int opacity, bool pressed) const
{
    const Item& it = itemAt(item);
    painter.save();
    painter.setClipRect(it.cell);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const bool hasDropDown = it.dropDownWidth > 0;
    if (hasDropDown && (item == m_hot || pressed || it.selected))
        paintDropDownLine(painter, it);
    if (!it.selected && !pressed)
        paintHover(painter, it, opacity);
    else
        paintSelected(painter, it, pressed);
    paintIconAndCaption(painter, it);
    if (hasDropDown) {
        const QRect& c = it.cell;
        painter.drawImage(QPointF(c.x() + it.dropDownOffset + 2, c.y() + (c.height() - 5) / 2.0),
                          dropDownArrowPicture());
    }
    painter.restore();
}

void IconBar::paintDropDownLine(QPainter& painter, const Item& it) const
{
    const QRect& c = it.cell;
    const qreal x = c.x() + it.dropDownOffset + 0.5; // centre of the pixel column
    const qreal top = c.y() + 0.1 * c.height();
    const qreal bottom = c.y() + 0.9 * c.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QBrush(verticalGradient(top, black(100), bottom, black(10))), 1));
    painter.drawLine(QPointF(x, top), QPointF(x, bottom));
    painter.setPen(QPen(QBrush(verticalGradient(top, white(100), bottom, white(10))), 1));
    painter.drawLine(QPointF(x + 1, top), QPointF(x + 1, bottom));
    painter.restore();
}

void IconBar::paintHover(QPainter& painter, const Item& it, int a) const
{
    if (a <= 0)
        return;
    const qreal x = it.cell.x();
    const qreal y = it.cell.y();
    const qreal w = it.cell.width();
    const qreal h = it.cell.height();
    painter.setPen(Qt::NoPen);
    if (it.style == 1) {
        painter.setBrush(verticalGradient(y + 1, white(a), y + h - 2, white(a / 10)));
        painter.drawPath(roundedRectPath(x + 1, y + 1, w - 3, h - 3, kCornerDiameter));
    } else {
        painter.setBrush(verticalGradient(y + 1, white(a), y + 1 + h / 2, white(a / 20)));
        painter.drawPath(roundedTopRectPath(x + 1, y + 1, w - 3, (h - 2) / 2, kGlossRadius));
        // A glow rising from the bottom edge: the upper half of an ellipse
        // filled from the bottom centre outwards.
        const QRectF ellipse(x + 1, y + 0.65 * h, w - 3, 0.65 * h);
        QPainterPath half;
        half.arcMoveTo(ellipse, 180);
        half.arcTo(ellipse, 180, -180);
        half.closeSubpath();
        QRadialGradient glow(QPointF(0, 0), 1);
        glow.setColorAt(0, white(a));
        glow.setColorAt(1, white(0));
        QBrush brush(glow);
        brush.setTransform(QTransform().translate(x + w / 2, y + h).scale((w - 3) / 2, 0.35 * h));
        painter.setBrush(brush);
        painter.drawPath(half);
    }
    painter.setBrush(Qt::NoBrush);
    strokeCrisp(painter, roundedRectPath(x, y, w - 1, h - 1, kCornerDiameter), black(a));
    strokeCrisp(painter, roundedRectPath(x + 1, y + 1, w - 3, h - 3, kCornerDiameter), white(a));
}

void IconBar::paintSelected(QPainter& painter, const Item& it, bool pressed) const
{
    const qreal x = it.cell.x();
    const qreal y = it.cell.y();
    const qreal w = it.cell.width();
    const qreal h = it.cell.height();
    strokeCrisp(painter, roundedRectPath(x, y, w - 1, h - 1, kCornerDiameter), black(120));
    strokeCrisp(painter, roundedRectPath(x + 1, y + 1, w - 3, h - 3, kCornerDiameter), white(150));
    painter.setPen(Qt::NoPen);
    if (pressed) {
        painter.setBrush(verticalGradient(y + 1, white(0), y + h - 1, white(100)));
        painter.drawPath(roundedTopRectPath(x + 1, y + 1, w - 3, h - 2, kGlossRadius));
    } else {
        const qreal half = std::floor(h / 2);
        painter.setBrush(verticalGradient(y + 1, white(100), y + half + 2, white(0)));
        painter.drawPath(roundedTopRectPath(x + 1, y + 1, w - 3, half, kGlossRadius));
    }
    painter.setBrush(Qt::NoBrush);
}

void IconBar::paintIconAndCaption(QPainter& painter, const Item& it) const
{
    const IconBarItemLayout layout =
        iconBarItemLayout(it.cell, it.style, !it.caption.isEmpty(), it.dropDownWidth, m_fontSize);
    if (!it.icon.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(layout.icon, it.icon);
        painter.restore();
    }
    if (it.caption.isEmpty())
        return;
    const Qt::Alignment byStyle =
        it.style == 1 ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignHCenter | Qt::AlignTop);
    if (m_outlined) {
        OutlinedTextOptions options;
        options.fontName = m_fontName;
        options.size = m_fontSize;
        options.alignment = Qt::AlignHCenter | Qt::AlignTop;
        options.textFlags = Qt::TextWordWrap;
        drawOutlinedText(painter, it.caption, layout.caption, m_textColour, m_captionOutline,
                         options);
    } else if (m_fontSet) {
        HaloTextOptions options;
        options.fontName = m_fontName;
        options.size = m_fontSize;
        options.alignment = byStyle;
        options.textFlags = Qt::TextWordWrap;
        drawHaloText(painter, it.caption, layout.caption, m_textColour, m_outlineColour, options);
    } else {
        const WinColour colour =
            m_invertedCaptions ? invertedColour(SkinEngine::currentBase()) : m_plainCaptionColour;
        painter.save();
        painter.setFont(skinFont(m_fontName, m_fontSize));
        painter.setPen(colourWithOpacity(colour));
        painter.drawText(layout.caption, int(byStyle) | Qt::TextWordWrap, it.caption);
        painter.restore();
    }
}

// ---------------------------------------------------------------------------
// Events

bool IconBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_host)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        paintFromSurface();
        return true;
    case QEvent::MouseMove:
        onMouseMove(static_cast<QMouseEvent*>(event)->position());
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        onLeftButtonDown(mouse->position());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        onLeftButtonUp(mouse->position());
        return true;
    }
    case QEvent::Enter:
        if (!m_mouseInside)
            onHover();
        return false;
    case QEvent::Leave:
        onLeave();
        return false;
    case QEvent::Timer:
        if (static_cast<QTimerEvent*>(event)->timerId() != m_fadeTimer.timerId())
            return false;
        onFadeTick();
        return true;
    case QEvent::ToolTip:
        return onToolTip(event);
    case QEvent::Resize:
        m_dirty = true;
        return false;
    case QEvent::Move:
        Redraw();
        return false;
    default:
        return false;
    }
}

void IconBar::onMouseMove(const QPointF& point)
{
    const int item = hitTest(point);
    m_underMouse = item;
    if (item == 0) {
        if (m_hot != 0) {
            handToFadeOut(m_hot);
            m_hot = 0;
        }
    } else if (item != m_hot) {
        if (m_hot != 0)
            handToFadeOut(m_hot);
        m_hot = item;
        m_fade.fadeIn(item);
    }
    if (!m_mouseInside)
        onHover(); // Qt reports hovering at once; no need to wait for it
}

void IconBar::handToFadeOut(int item)
{
    m_fade.fadeOut(item, drawItem());
}

HoverFade::Draw IconBar::drawItem()
{
    return [this](int item, int opacity) { drawItemAlone(item, opacity); };
}

void IconBar::onHover()
{
    m_mouseInside = true;
    if (!m_fadeTimer.isActive())
        m_fadeTimer.start(m_fadeIntervalMs, m_host);
}

void IconBar::onFadeTick()
{
    m_fade.tick(drawItem());
    if (m_fade.fadeOutSlot().finished() && !m_mouseInside) {
        m_fade.reset();
        m_fadeTimer.stop();
    }
}

void IconBar::onLeave()
{
    m_mouseInside = false;
    m_fade.clearFadeIn();
    m_underMouse = 0;
    if (m_hot != 0) {
        handToFadeOut(m_hot);
        m_hot = 0;
    }
}

void IconBar::onLeftButtonDown(const QPointF& point)
{
    m_fade.clearFadeIn();
    m_underMouse = hitTest(point); // a press may come without a move before it
    if (m_underMouse != 0)
        drawItemAlone(m_underMouse, itemOpacity(m_underMouse), true);
    m_pressedItem = m_underMouse;
    m_pressed = true;
}

void IconBar::onLeftButtonUp(const QPointF& point)
{
    if (!m_pressed)
        return;
    // Cleared before the rules: their routines may run a nested event loop,
    // and paints during it must not show the item pressed.
    m_pressed = false;
    m_pressedItem = 0;
    runClickRules(point);
}

// The click rules, for b = the item at the release point:
// 1. Tab mode: unless this is a drop-down click, b becomes the only selected
//    item; every item that lost its selection (the last clicked one among
//    them) is drawn plainly, and the last clicked item's page window hidden.
//    Outside tab mode a toggle item flips its selection (not on a drop-down
//    click).
// 2. Unless a drop-down click: b becomes hot; in tab mode, or for a selected
//    toggle item, it is drawn at once in its selected look, else it fades in
//    again from step 0. In tab mode a newly clicked b shows its page window.
// 3. The click routine runs with b (not on a drop-down click); in tab mode
//    only when b is not the last clicked item and was not selected before.
// 4. A drop-down click runs the drop-down routine with b.
// 5. b becomes the last clicked item, even when it is no item at all.
void IconBar::runClickRules(const QPointF& point)
{
    const int b = hitTest(point);
    const int previous = m_lastClicked;
    const bool dropDown = isDropDownClick(b, point);
    bool runClick = false;
    if (b != 0) {
        Item& clicked = itemAt(b);
        if (m_tabMode) {
            const bool wasSelected = clicked.selected;
            if (!dropDown) {
                for (int n = 1; n <= itemCount(); ++n) {
                    Item& other = itemAt(n);
                    const bool lost = n != b && other.selected;
                    other.selected = n == b;
                    if (lost || (n == previous && n != b))
                        drawItemAlone(n, 0);
                }
                if (validItem(previous) && previous != b && itemAt(previous).pageWindow)
                    itemAt(previous).pageWindow->hide();
            }
            runClick = !dropDown && (m_clickSelectedAgain || (b != previous && !wasSelected));
        } else {
            if (clicked.toggle && !dropDown)
                clicked.selected = !clicked.selected;
            runClick = !dropDown;
        }
        if (!dropDown) {
            m_hot = b;
            if (m_tabMode || (clicked.toggle && clicked.selected))
                drawItemAlone(b, itemOpacity(b));
            else
                m_fade.fadeIn(b);
            if (m_tabMode && b != previous && clicked.pageWindow) {
                clicked.pageWindow->setAttribute(Qt::WA_ShowWithoutActivating);
                clicked.pageWindow->show();
            }
        }
    }
    m_lastClicked = b;
    // Copies: a routine may replace the handlers while it runs.
    if (runClick && m_clickHandler) {
        const auto routine = m_clickHandler;
        routine(b);
    } else if (dropDown && m_dropDownHandler) {
        const auto routine = m_dropDownHandler;
        routine(b);
    }
}

bool IconBar::onToolTip(QEvent* event)
{
    auto* help = static_cast<QHelpEvent*>(event);
    for (const Item& it : m_items) {
        if (!it.tooltip.isEmpty() && it.cell.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), it.tooltip, m_host, it.cell);
            return true;
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

void IconBar::hostDestroyed()
{
    m_fadeTimer.stop();
    reset();
}

void IconBar::reset()
{
    m_items.clear();
    m_surface = QImage();
    m_underMouse = m_hot = m_lastClicked = m_pressedItem = 0;
    m_fade.reset();
    m_mouseInside = m_pressed = false;
    m_dirty = true;
    m_fontSet = m_outlined = m_invertedCaptions = false;
    m_textColour = 0;
    m_outlineColour = kWhite;
}

} // namespace orvalo
