// IconBar: a row (or column) of large icon buttons with captions, drawn by
// the skin over whatever the host's parent painted. MainWindow's launcher
// strip is one.
//
// An IconBar takes over one host widget (a non-native child widget) with an
// event filter: it paints the host, answers its mouse, enter/leave, tooltip
// and fade-timer events, and keeps its own off-screen surface. One object
// serves one host; it lets go of the host when either is destroyed.
//
// Items are numbered from 1 in the order they were added. Optional
// arguments are std::optional: "not given" takes the documented default,
// which is not the same as passing 0.
//
// Everything here runs on the UI thread.
#pragma once

#include "skin/hoverfade.h"
#include "skin/skincomponent.h"
#include "skin/skintypes.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace orvalo {

// Settings of Attach; each one not given takes the default after "not given:".
struct IconBarOptions {
    // Caption colour for captions without SetFont and without inverted
    // captions. Not given: 0.
    std::optional<WinColour> plainCaptionColour = {};
    std::optional<WinColour> fillColour = {}; // not given or 0: no fill
    // On: the last clicked item stays selected and clicking it again does
    // not run the click routine. Not given: off.
    std::optional<bool> tabMode = {};
    // On: in tab mode too, every click on an item runs the click routine,
    // also a click on the item already selected (a launcher whose items open
    // windows: the window may have been closed, or hidden behind another, since
    // the last click). Not given: off.
    std::optional<bool> clickSelectedAgain = {};
    std::optional<int> orientation = {}; // 0 or not given: a row; 1: a column
};

// Settings of AddItem.
struct IconBarItemOptions {
    std::optional<int> style = {}; // 0 or not given: icon above the caption; 1: icon left of it
    QString tooltip = {};          // empty: no tooltip
    // On: outside tab mode a click flips `selected`. Not given: off.
    std::optional<bool> toggle = {};
    std::optional<bool> selected = {};      // not given: off
    std::optional<int> dropDownOffset = {}; // from the cell's left edge, pixels; not given: 0
    std::optional<int> dropDownWidth = {};  // 0 or not given: no drop-down part
    QPointer<QWidget> pageWindow = {}; // shown while the item is selected in tab mode; not owned
};

// Where an item's icon and caption go inside its cell (pixels, host
// coordinates). `caption` is empty for an item without a caption.
struct IconBarItemLayout {
    QRectF icon;
    QRectF caption;
};

// Layout of an item of the given style in `cell`; captionFontSize is the
// caption's pixel size, dropDownWidth 0 when the item has no drop-down part.
IconBarItemLayout iconBarItemLayout(const QRect& cell, int style, bool hasCaption,
                                    int dropDownWidth, int captionFontSize);

class IconBar : public SkinComponent {
public:
    static constexpr int kCellGap = 5; // pixels between cells
    static constexpr int kFadeSteps = HoverFade::kSteps;
    static constexpr int kFadeOpacityStep = 20; // items fade 20 .. 160
    static constexpr int kDefaultFadeIntervalMs = 20;

    // An item in a fade and how far its fade has come (0..kFadeSteps).
    // An empty slot holds item 0 and counts as finished.
    using FadeSlot = orvalo::FadeSlot;

    explicit IconBar(QObject* parent = nullptr);
    ~IconBar() override;

    // Takes over `host` with cells of cellWidth x cellHeight pixels. The
    // caption font is "宋体" size 12 until SetFont. False (and nothing done)
    // when host is null or this bar already serves a host.
    bool Attach(QWidget* host, int cellWidth, int cellHeight, const IconBarOptions& options = {});

    // Appends an item and places its cell after the previous one. iconBytes
    // is an encoded picture (PNG, BMP, JPEG, GIF, ICO); undecodable bytes give
    // an item without icon. Returns the item's number, 0 when not attached.
    int AddItem(const QByteArray& iconBytes, const QString& caption,
                const IconBarItemOptions& options = {});

    // Caption font (default "宋体"), pixel size (13), text colour (0) and
    // outline colour (0xFFFFFF). Outlined captions get an outline in the
    // outline colour; otherwise the outline colour is the halo around them.
    void SetFont(std::optional<QString> fontName = std::nullopt,
                 std::optional<int> size = std::nullopt,
                 std::optional<WinColour> textColour = std::nullopt,
                 std::optional<WinColour> outlineColour = std::nullopt, bool outlined = false);

    // Captions without SetFont use the inverse of the skin's base colour
    // (flag on; on when not given) or the plain caption colour.
    void SetInvertedCaptions(std::optional<bool> flag = std::nullopt);

    // Run with the clicked item's number (click rules in iconbar.cpp).
    void SetClickHandler(std::function<void(int)> routine);
    // Run with the item's number when its drop-down part is clicked.
    void SetDropDownHandler(std::function<void(int)> routine);

    // Composes the whole bar again at the next paint of the host.
    void Redraw();

    // No item selected and none last clicked: the next click on any item runs
    // its click routine as a first click would (a launcher calls this when the
    // window an item opened has closed).
    void ClearSelection();

    // Interval of the hover fade timer (20 ms unless set). Tests set a long
    // interval and deliver the timer events themselves.
    void setFadeInterval(int milliseconds);

    // Read-only state, for the host's owner and for tests (also host() and
    // surface(), the off-screen drawing).
    int itemCount() const { return int(m_items.size()); }
    QRect cellRect(int item) const;     // empty for an invalid number
    QRectF iconRect(int item) const;    // where the icon is drawn
    QRectF captionRect(int item) const; // empty when the item has no caption
    bool isSelected(int item) const;
    int hotItem() const { return m_hot; }
    int itemUnderMouse() const { return m_underMouse; }
    FadeSlot fadeInSlot() const { return m_fade.fadeInSlot(); }
    FadeSlot fadeOutSlot() const { return m_fade.fadeOutSlot(); }
    bool mouseInside() const { return m_mouseInside; }
    int fadeTimerId() const { return m_fadeTimer.timerId(); } // 0 while stopped
    // The item whose cell holds `point`: x strictly between the cell's left
    // and right edges, y from its top to its bottom edge inclusive; 0 for none.
    int hitTest(const QPointF& point) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QImage icon;
        QString caption;
        int style = 0;
        QString tooltip;
        bool toggle = false;
        bool selected = false;
        int dropDownOffset = 0;
        int dropDownWidth = 0;
        QPointer<QWidget> pageWindow;
        QRect cell;
    };

    bool validItem(int item) const { return item >= 1 && item <= itemCount(); }
    const Item& itemAt(int item) const { return m_items[std::size_t(item - 1)]; }
    Item& itemAt(int item) { return m_items[std::size_t(item - 1)]; }
    int itemOpacity(int item) const;
    bool isDropDownClick(int item, const QPointF& point) const;

    void compose() override;
    void hostDestroyed() override;
    void drawItemAlone(int item, int opacity, bool pressed = false);
    WinColour captionOutline() const;
    void paintItem(QPainter& painter, int item, int opacity, bool pressed) const;
    void paintHover(QPainter& painter, const Item& item, int opacity) const;
    void paintSelected(QPainter& painter, const Item& item, bool pressed) const;
    void paintDropDownLine(QPainter& painter, const Item& item) const;
    void paintIconAndCaption(QPainter& painter, const Item& item) const;

    void onMouseMove(const QPointF& point);
    void onHover();
    void onLeave();
    void onFadeTick();
    void onLeftButtonDown(const QPointF& point);
    void onLeftButtonUp(const QPointF& point);
    void handToFadeOut(int item);
    HoverFade::Draw drawItem();
    void runClickRules(const QPointF& point);
    bool onToolTip(QEvent* event);
    void reset();

    int m_cellWidth = 0;
    int m_cellHeight = 0;
    int m_orientation = 0;
    bool m_tabMode = false;
    bool m_clickSelectedAgain = false;
    WinColour m_captionOutline = 0; // the outline drawn, chosen at each composition
    WinColour m_fillColour = 0;
    WinColour m_plainCaptionColour = 0;
    bool m_invertedCaptions = false;
    QString m_fontName;
    int m_fontSize = 12;
    bool m_fontSet = false;
    WinColour m_textColour = 0;
    WinColour m_outlineColour = 0xFFFFFF;
    bool m_outlined = false;
    std::vector<Item> m_items;
    std::function<void(int)> m_clickHandler;
    std::function<void(int)> m_dropDownHandler;

    int m_underMouse = 0;
    int m_hot = 0;
    int m_lastClicked = 0;
    int m_pressedItem = 0; // the item drawn pressed while the left button is held
    HoverFade m_fade{kFadeOpacityStep};
    bool m_mouseInside = false;
    bool m_pressed = false;
    QBasicTimer m_fadeTimer; // delivers its events to the host
    int m_fadeIntervalMs = kDefaultFadeIntervalMs;
};

} // namespace orvalo
