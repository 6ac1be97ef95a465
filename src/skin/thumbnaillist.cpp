// ThumbnailList: layout, composition and input.
//
// Layout (host W x H, cells 74 x 74, margins 10 left and 5 top)
// ------
// columns = floor((W - 19 - 10) / 74), at least 1; with more than one column
// the gap between cells is (W - 25 - 10 - columns * 74) / (columns - 1),
// which may be negative (cells then overlap a little). Rows are 75 pixels
// apart. When the rows do not fit the host's height the scroll bar shows
// along the right edge; it scrolls by pixels, position p showing the items
// p - minimum pixels higher, up to a maximum of content height - H.
//
// Composition
// -----------
// As for the icon bar, the host has no background of its own: Qt paints the
// host's parent behind it, and the list's off-screen surface starts
// transparent. The surface is rebuilt at the next paint after anything
// changed (items, hot or selected item, scrolling, size); only the rows that
// intersect the host are drawn. The scroll bar's hover looks are redrawn into
// the surface directly, without rebuilding the rest.
//
// Pictures are decoded once, when added, and scaled to their drawn size then;
// painting draws the small copy only.
#include "skin/thumbnaillist.h"

#include "skin/skincolours.h"
#include "skin/skindraw.h"
#include "skin/skinengine.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orvalo {

using namespace skin;

namespace {

constexpr int kCaptionBand = 26; // room left under a picture for its caption
constexpr int kCaptionHeight = 30;
constexpr int kScrollBarAllowance = 19; // W - 19 - margin is the room for columns
constexpr int kGapAllowance = 25;

} // namespace

ItemBackgroundOpacities itemBackgroundOpacities(int opacity)
{
    const auto clamp = [](int a) { return std::clamp(a, 0, 255); };
    return {clamp(opacity - 30), clamp(opacity), clamp(opacity + 30)};
}

QSize thumbnailDrawnSize(const QSize& size, const QSize& box)
{
    const int height = std::min(size.height(), box.height());
    const int width = size.width() > box.width() ? height : size.width();
    return QSize(width, height);
}

ThumbnailColumns thumbnailColumns(int width, int cellWidth, int leftMargin)
{
    ThumbnailColumns result;
    const int room = width - kScrollBarAllowance - leftMargin;
    result.columns = std::max(1, room >= 0 ? room / cellWidth : 0);
    if (result.columns > 1) {
        result.gap = qreal(width - kGapAllowance - leftMargin - result.columns * cellWidth) /
                     (result.columns - 1);
    }
    return result;
}

ThumbnailList::ThumbnailList(QObject* parent) : SkinComponent(parent) {}

bool ThumbnailList::Attach(QWidget* host, const ThumbnailListOptions& options)
{
    if (!host || m_attachedOnce)
        return false;
    m_attachedOnce = true;
    m_captionColour = options.captionColour.value_or(kBlack);
    m_selectionColour = m_captionColour;
    attachHost(host, true);
    // Installed after the list's filter, so the bar sees the host's events first.
    m_scrollBar.Attach(host, {.backgroundColour = 0, .backgroundOpacity = 0});
    m_scrollBar.setChangeHandler([this](int) { invalidate(); });
    m_scrollBar.setRedrawHandler([this] { redrawScrollBar(); });
    layout();
    invalidate();
    return true;
}

void ThumbnailList::SetItemOpacities(int hover, int selection)
{
    m_hoverOpacity = hover;
    m_selectionOpacity = selection;
    invalidate();
}

void ThumbnailList::SetSelectionColour(WinColour colour)
{
    m_selectionColour = colour;
    invalidate();
}

void ThumbnailList::SetClickHandler(std::function<void(int)> routine)
{
    m_clickHandler = std::move(routine);
}

void ThumbnailList::SetRightClickHandler(std::function<void(int)> routine)
{
    m_rightClickHandler = std::move(routine);
}

int ThumbnailList::AddItem(const QByteArray& pictureBytes, const QString& caption,
                           std::optional<int> position)
{
    if (!m_host)
        return 0;
    Item item;
    item.caption = caption;
    const QImage decoded = QImage::fromData(pictureBytes);
    if (!decoded.isNull()) {
        item.drawnSize = thumbnailDrawnSize(decoded.size(), {kPictureWidth, kPictureHeight});
        const QImage sized =
            decoded.size() == item.drawnSize
                ? decoded
                : decoded.scaled(item.drawnSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        item.picture = sized.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    int index = itemCount() + 1;
    if (position && *position >= 1 && *position <= itemCount())
        index = *position;
    m_items.insert(m_items.begin() + (index - 1), std::move(item));
    if (m_hot >= index)
        ++m_hot;
    if (m_selected >= index)
        ++m_selected;
    layout();
    invalidate();
    return index;
}

void ThumbnailList::RemoveItem(int index)
{
    if (!validItem(index))
        return;
    m_items.erase(m_items.begin() + (index - 1));
    const auto follow = [index](int& n) {
        if (n == index)
            n = 0;
        else if (n > index)
            --n;
    };
    follow(m_hot);
    follow(m_selected);
    layout();
    invalidate();
}

void ThumbnailList::Clear()
{
    m_items.clear();
    m_hot = m_selected = 0;
    m_scrollBar.setPosition(m_scrollBar.minimum());
    layout();
    invalidate();
}

void ThumbnailList::Redraw()
{
    layout();
    invalidate();
}

QString ThumbnailList::ItemCaption(int index) const
{
    return validItem(index) ? itemAt(index).caption : QString();
}

// ---------------------------------------------------------------------------
// Layout

void ThumbnailList::layout()
{
    if (!m_host)
        return;
    const int w = m_host->width();
    const int h = m_host->height();
    const ThumbnailColumns columns = thumbnailColumns(w, kCellWidth, kLeftMargin);
    m_columns = columns.columns;
    m_gap = columns.gap;
    m_visibleRows = h / kRowPitch + (h % kRowPitch != 0 ? 1 : 0);
    m_rows = (itemCount() + m_columns - 1) / m_columns;
    const int content = m_rows * kRowPitch + m_topMargin;
    if (m_rows > m_visibleRows || content > h) {
        const int barHeight = h - 2;
        m_scrollBar.setVisible(true);
        m_scrollBar.setBarHeight(barHeight);
        m_scrollBar.setMaximum(content - h);
        m_scrollBar.setPage(h);
        m_scrollBar.setThumbLength(std::max(10, (barHeight - 30) * h / (m_rows * kCellHeight + 1)));
    } else {
        m_scrollBar.setVisible(false);
        m_scrollBar.setPosition(1);
    }
}

int ThumbnailList::scrollOffset() const
{
    if (!m_scrollBar.isVisible())
        return 0;
    return std::max(0, m_scrollBar.position() - m_scrollBar.minimum());
}

QRectF ThumbnailList::cellRect(int index) const
{
    if (!validItem(index))
        return {};
    const int n = index - 1;
    const int row = n / m_columns;
    const int column = n % m_columns;
    return QRectF(kLeftMargin + column * (kCellWidth + m_gap),
                  m_topMargin + row * kRowPitch - scrollOffset(), kCellWidth, kCellHeight);
}

qreal ThumbnailList::pictureTop(const Item& item) const
{
    const qreal ph = item.drawnSize.height();
    return item.caption.isEmpty() ? (kCellHeight - ph) / 2 : (kCellHeight - ph - kCaptionBand) / 2;
}

QRectF ThumbnailList::pictureRect(int index) const
{
    if (!validItem(index) || itemAt(index).picture.isNull())
        return {};
    const Item& item = itemAt(index);
    const QRectF cell = cellRect(index);
    const QSizeF size = item.drawnSize;
    return QRectF(cell.x() + (kCellWidth - size.width()) / 2, cell.y() + pictureTop(item),
                  size.width(), size.height());
}

QRectF ThumbnailList::captionRect(int index) const
{
    if (!validItem(index) || itemAt(index).caption.isEmpty())
        return {};
    const Item& item = itemAt(index);
    const QRectF cell = cellRect(index);
    if (item.picture.isNull())
        return QRectF(cell.x() + 3, cell.y() + 1, kCellWidth - 6, kCellHeight - 2);
    return QRectF(cell.x() + 3, cell.y() + pictureTop(item) + item.drawnSize.height() + 1,
                  kCellWidth - 6, kCaptionHeight);
}

WinColour ThumbnailList::captionColourOf(int index) const
{
    return index != 0 && index == m_selected ? m_selectionColour : m_captionColour;
}

int ThumbnailList::hitTest(const QPointF& point) const
{
    if (!m_host || m_items.empty() || m_scrollBar.hitTest(point) != SkinScrollBar::NoPart)
        return 0;
    const qreal contentY = point.y() + scrollOffset() - m_topMargin;
    if (contentY < 0)
        return 0;
    const int row = int(contentY / kRowPitch);
    for (int column = 0; column < m_columns; ++column) {
        const int index = row * m_columns + column + 1;
        if (!validItem(index))
            break;
        const QRectF cell = cellRect(index);
        if (point.x() >= cell.left() && point.x() < cell.right() && point.y() >= cell.top() &&
            point.y() < cell.bottom())
            return index;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Composition

void ThumbnailList::compose()
{
    if (!m_host)
        return;
    const QSize size = m_host->size().expandedTo(QSize(1, 1));
    m_surface = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_surface.fill(Qt::transparent);
    QPainter painter(&m_surface);
    const int w = size.width();
    const int h = size.height();
    if (m_border) {
        QPainterPath outer;
        outer.addRect(0, 0, w - 1, h - 1);
        strokeCrisp(painter, outer, colourWithOpacity(kBlack, 50));
        QPainterPath inner;
        inner.addRect(1, 1, w - 3, h - 3);
        strokeCrisp(painter, inner, colourWithOpacity(kWhite, 80));
    }
    // Only the rows that reach into the host.
    const int offset = scrollOffset();
    const int firstRow = std::max(0, (offset - m_topMargin) / kRowPitch);
    const int lastRow = std::min(m_rows - 1, (offset + h - m_topMargin) / kRowPitch);
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            const int index = row * m_columns + column + 1;
            if (validItem(index))
                paintItem(painter, index);
        }
    }
    if (m_scrollBar.isVisible()) {
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(m_scrollBar.barRect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_scrollBar.draw(painter);
    }
    m_dirty = false;
}

void ThumbnailList::paintItemBackground(QPainter& painter, const QRectF& cell, int opacity) const
{
    const ItemBackgroundOpacities a = itemBackgroundOpacities(opacity);
    const WinColour colour = SkinEngine::currentAccent();
    const QPainterPath path =
        roundedRectPath(cell.x(), cell.y(), kCellWidth - 1, kCellHeight - 1, 5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(verticalGradient(cell.y(), colourWithOpacity(colour, a.top),
                                      cell.y() + kCellHeight - 1,
                                      colourWithOpacity(colour, a.bottom)));
    painter.drawPath(path);
    painter.restore();
    strokeCrisp(painter, path, colourWithOpacity(colour, a.outline));
}

void ThumbnailList::paintItem(QPainter& painter, int index) const
{
    const Item& item = itemAt(index);
    const QRectF cell = cellRect(index);
    if (index == m_hot)
        paintItemBackground(painter, cell, m_hoverOpacity);
    if (index == m_selected)
        paintItemBackground(painter, cell, m_selectionOpacity);
    if (!item.picture.isNull()) {
        // Whole pixels keep the already scaled picture sharp.
        const QPointF at = pictureRect(index).topLeft();
        painter.drawImage(QPointF(std::round(at.x()), std::round(at.y())), item.picture);
    }
    if (item.caption.isEmpty())
        return;
    const QRectF rect = captionRect(index);
    const QFont font = skinFont(kDefaultSkinFont, kCaptionFontSize);
    const QString text = QFontMetricsF(font).elidedText(item.caption, Qt::ElideRight, rect.width());
    painter.save();
    painter.setFont(font);
    painter.setPen(colourWithOpacity(captionColourOf(index)));
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

void ThumbnailList::redrawScrollBar()
{
    if (!m_host)
        return;
    const QRect bar = m_scrollBar.barRect();
    if (!m_dirty && !m_surface.isNull()) {
        QPainter painter(&m_surface);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(bar, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_scrollBar.draw(painter);
    }
    m_host->update(bar);
}

// ---------------------------------------------------------------------------
// Events

bool ThumbnailList::eventFilter(QObject* watched, QEvent* event)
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
        if (mouse->button() == Qt::LeftButton)
            onLeftButtonDown(mouse->position());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton)
            onRightButtonUp(mouse->position());
        return true;
    }
    case QEvent::Leave:
        setHot(0);
        return false;
    case QEvent::Resize:
        layout();
        m_dirty = true;
        return false;
    default:
        return false;
    }
}

void ThumbnailList::onMouseMove(const QPointF& point)
{
    setHot(hitTest(point));
}

void ThumbnailList::setHot(int index)
{
    if (index == m_hot)
        return;
    const QRectF before = cellRect(m_hot);
    m_hot = index;
    m_dirty = true;
    if (m_host) {
        m_host->update(before.toAlignedRect().adjusted(-1, -1, 1, 1));
        m_host->update(cellRect(index).toAlignedRect().adjusted(-1, -1, 1, 1));
    }
}

void ThumbnailList::onLeftButtonDown(const QPointF& point)
{
    const int index = hitTest(point);
    if (index == 0)
        return;
    m_selected = index;
    invalidate();
    if (m_clickHandler) {
        const auto routine = m_clickHandler; // it may replace the handler
        routine(index);
    }
}

void ThumbnailList::onRightButtonUp(const QPointF& point)
{
    const int index = hitTest(point);
    if (index != 0 && m_rightClickHandler) {
        const auto routine = m_rightClickHandler;
        routine(index);
    }
}

void ThumbnailList::hostDestroyed()
{
    m_items.clear();
    m_hot = m_selected = 0;
}

} // namespace orvalo
