// ThumbnailList: a scrolling grid of picture thumbnails with captions, drawn
// by the skin over whatever the host's parent painted. CaptureWindow's photo
// strip is one.
//
// A ThumbnailList takes over one host widget (a non-native child widget) with
// an event filter: it paints the host, tracks the item under the mouse, and
// answers clicks. Its vertical SkinScrollBar sits along the host's right edge
// and shows itself only when the rows do not fit. One object serves one host
// for its whole life.
//
// Items are numbered from 1 in display order. Pictures are decoded once when
// added and only a copy at the drawn size is kept.
//
// Everything here runs on the UI thread.
#pragma once

#include "skin/skincomponent.h"
#include "skin/skinscrollbar.h"
#include "skin/skintypes.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace orvalo {

// Settings of Attach; each one not given takes the default after "not given:".
struct ThumbnailListOptions {
    // Caption colour; also the initial selection colour. Not given: black.
    std::optional<WinColour> captionColour = {};
};

// Opacities of a hot or selected item's background for an item opacity a:
// a vertical gradient from a - 30 (top) to a (bottom) and an outline at
// a + 30, each clamped to 0..255.
struct ItemBackgroundOpacities {
    int top = 0;
    int bottom = 0;
    int outline = 0;
    bool operator==(const ItemBackgroundOpacities&) const = default;
};
ItemBackgroundOpacities itemBackgroundOpacities(int opacity);

// The size a picture of `size` is drawn at inside a picture box of `box`:
// its height, at most the box's; its width, or that height when the width
// exceeds the box's.
QSize thumbnailDrawnSize(const QSize& size, const QSize& box = QSize(46, 46));

// Column count and horizontal gap for a host of `width` pixels.
struct ThumbnailColumns {
    int columns = 1;
    qreal gap = 0;
};
ThumbnailColumns thumbnailColumns(int width, int cellWidth = 74, int leftMargin = 10);

class ThumbnailList : public SkinComponent {
public:
    static constexpr int kCellWidth = 74;
    static constexpr int kCellHeight = 74;
    static constexpr int kPictureWidth = 46;
    static constexpr int kPictureHeight = 46;
    static constexpr int kLeftMargin = 10;
    static constexpr int kTopMargin = 5;
    static constexpr int kRowPitch = kCellHeight + 1; // rows are 1 pixel apart
    static constexpr int kCaptionFontSize = 12;       // pixels

    explicit ThumbnailList(QObject* parent = nullptr);

    // Takes over `host` and creates the scroll bar on it. Once per object:
    // false (and nothing done) when host is null or this list was attached
    // before.
    bool Attach(QWidget* host, const ThumbnailListOptions& options = {});

    // Background opacities of the hot and the selected item (30 and 60 unless set).
    void SetItemOpacities(int hover, int selection);
    // Caption colour of the selected item.
    void SetSelectionColour(WinColour colour);
    // Run with the item's number when the left button goes down on it.
    void SetClickHandler(std::function<void(int index)> routine);
    // Run with the item's number when the right button is released over it.
    void SetRightClickHandler(std::function<void(int index)> routine);

    // Adds an item. pictureBytes is an encoded picture (BMP, JPEG, PNG, GIF,
    // ICO); empty or undecodable bytes give an item without picture. position
    // 1 .. count + 1 inserts the item there; -1, not given or any other value
    // appends. Returns the new item's number, 0 when not attached.
    int AddItem(const QByteArray& pictureBytes, const QString& caption,
                std::optional<int> position = std::nullopt);
    // Removes item `index`; a hot or selected item that goes is no longer hot
    // or selected, later items move up one number. Runs no routine. Nothing
    // for an invalid number.
    void RemoveItem(int index);
    // Removes every item; scrolls back to the top; nothing hot or selected.
    void Clear();
    // Lays the list out again and repaints it.
    void Redraw();
    // Room above the first row, in pixels (kTopMargin unless set), for
    // controls that sit over the top of the list.
    void SetTopMargin(int pixels) { m_topMargin = std::max(pixels, 0); }
    int topMargin() const { return m_topMargin; }

    // The item's caption; empty for an invalid number.
    QString ItemCaption(int index) const;

    // Read-only state, for the host's owner and for tests (also host() and
    // surface(), the off-screen drawing).
    int itemCount() const { return int(m_items.size()); }
    int hotItem() const { return m_hot; }
    int selectedItem() const { return m_selected; }
    int hoverOpacity() const { return m_hoverOpacity; }
    int selectionOpacity() const { return m_selectionOpacity; }
    int columns() const { return m_columns; }
    qreal gap() const { return m_gap; }
    int rows() const { return m_rows; }
    int visibleRows() const { return m_visibleRows; }
    int scrollOffset() const; // pixels the items are scrolled up by
    // The item's cell, picture and caption rectangles in host coordinates
    // (empty for an invalid number, or for a missing picture or caption).
    QRectF cellRect(int index) const;
    QRectF pictureRect(int index) const;
    QRectF captionRect(int index) const;
    // Colour the item's caption is drawn in.
    WinColour captionColourOf(int index) const;
    // The item whose cell holds `point` (left and top edges included); 0 for none.
    int hitTest(const QPointF& point) const;
    SkinScrollBar& scrollBar() { return m_scrollBar; }
    const SkinScrollBar& scrollBar() const { return m_scrollBar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QImage picture; // already at its drawn size; null: no picture
        QSize drawnSize;
        QString caption;
    };

    bool validItem(int index) const { return index >= 1 && index <= itemCount(); }
    const Item& itemAt(int index) const { return m_items[std::size_t(index - 1)]; }
    qreal pictureTop(const Item& item) const;

    void layout();
    void compose() override;
    void hostDestroyed() override;
    void paintItem(QPainter& painter, int index) const;
    void paintItemBackground(QPainter& painter, const QRectF& cell, int opacity) const;
    void redrawScrollBar();

    void onMouseMove(const QPointF& point);
    void onLeftButtonDown(const QPointF& point);
    void onRightButtonUp(const QPointF& point);
    void setHot(int index);

    bool m_attachedOnce = false;
    bool m_border = true;
    int m_hoverOpacity = 30;
    int m_selectionOpacity = 60;
    WinColour m_captionColour = 0;
    int m_topMargin = kTopMargin;
    WinColour m_selectionColour = 0;
    std::vector<Item> m_items;
    std::function<void(int)> m_clickHandler;
    std::function<void(int)> m_rightClickHandler;
    int m_hot = 0;
    int m_selected = 0;
    int m_columns = 1;
    qreal m_gap = 0;
    int m_rows = 0;
    int m_visibleRows = 0;
    SkinScrollBar m_scrollBar;
};

} // namespace orvalo
