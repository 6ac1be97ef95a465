// Painters of the controls that hold text and keep their platform behaviour:
// the frame and backing of edits and the list family, combo boxes, list-view
// headers and up-downs. Qt draws their text, items and scroll bars; these
// draw what lies under and around them.
//
// Pure drawing into a painter whose origin is the control's top-left corner.
// UI thread in the skin; any thread that owns the painter.
#pragma once

#include "skin/skincolours.h"
#include "skin/skintypes.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace orvalo {

// Edits and the list family.
struct FieldLook {
    QSize size;
    bool hot = false;     // the mouse is over it, or pressed in it
    bool focused = false; // has the keyboard focus
    bool list = false;    // list family: slightly stronger frames
    bool framed = true;   // lists without a border style draw no frame
    // Opacity of the white backing inside the frame (255: opaque white).
    int backingAlpha = 255;
    WinColour accent = skin::kDefaultAccent;
};

// Frame by state: hot, a 2-pixel accent ring at 180 (lists 200); focused
// (lists also when hot), a 1-pixel accent ring; otherwise a 1-pixel ring in
// black at 80 (lists 90). Inside it, white at the backing alpha.
void paintFieldFrame(QPainter& painter, const FieldLook& look);

struct ComboLook {
    QSize size;
    bool hot = false;
    bool focused = false;
    bool editable = false; // an editable combo: its edit draws the text
    int backingAlpha = 255;
    WinColour accent = skin::kDefaultAccent;
    QString text; // drawn for a drop-down list
    QColor textColour = Qt::black;
    QFont font;
};

// The drop-down button: 17 wide for a drop-down list, 18 for an editable
// combo, 2 pixels in from the right, top and bottom edges.
QRect comboButtonRect(QSize size, bool editable);
// Where the text of a drop-down list, or the edit of an editable combo, goes.
QRect comboTextRect(QSize size, bool editable);
// The text a non-editable combo box of `size` shows: `text` itself when it
// fits, else its start with an ellipsis (the whole text is in the list and
// the tooltip).
QString comboShownText(QSize size, const QFont& font, const QString& text);
void paintComboBox(QPainter& painter, const ComboLook& look);

struct HeaderLook {
    QRect rect;              // the section, header coordinates
    bool headerHot = false;  // the mouse is over the header
    bool pressed = false;    // this section is held down
    bool underMouse = false; // this section is under the mouse
    int backingAlpha = 255;
    WinColour accent = skin::kDefaultAccent;
};

// One section's background and its separator at the right edge.
void paintHeaderSection(QPainter& painter, const HeaderLook& look);

struct UpDownLook {
    QRect up; // the two buttons, control coordinates
    QRect down;
    int hotButton = 0; // 1 up, 2 down, 0 none
    WinColour accent = skin::kDefaultAccent;
};

// Two rounded buttons (corner 3) filled white 160 and shaded with the accent,
// the one under the mouse outlined in the accent; the 7 x 4 arrows centred.
void paintUpDownButtons(QPainter& painter, const UpDownLook& look);

} // namespace orvalo
