// Painters of the button family: push buttons, check boxes and radio
// buttons. Each draws the whole control into a painter whose origin is the
// control's top-left corner, over whatever already lies behind the control
// (the skin shows through everything drawn with partial opacity).
//
// Pure drawing from a ButtonLook; the control's state is read by the caller
// (controlpaint.cpp). Any thread that owns the painter; the skin calls them
// on the UI thread.
#pragma once

#include "skin/skincolours.h"
#include "skin/skintypes.h"

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>

class QPainter;

namespace orvalo {

// Drawing-state bits, as the platform's owner-drawn item state has them.
enum ControlState : int {
    StatePressed = 1,
    StateDisabled = 4,
    StateFocused = 16,
    StateHot = 64,
};

struct ButtonLook {
    QSize size;
    int state = 0; // ControlState bits
    QString text;
    QFont font;
    QColor textColour = Qt::black;
    // Drawn around the text when the backdrop leaves it too little contrast;
    // invalid: no halo.
    QColor textHalo;
    WinColour accent = skin::kDefaultAccent;
    bool checked = false; // check boxes and radio buttons
};

// Rounded white panel with a gloss; hot: accent tint and outline; focused
// (without the mouse): the fixed 0xDDCA22 glow; pressed: an accent hollow;
// disabled: a grey 0xC0C0C0 band with a dark outline, whatever else is set.
// Text centred in (0, 2, W, H).
void paintPushButton(QPainter& painter, const ButtonLook& look);
// The 13 x 13 box at the left, vertically centred; text from x = 17.
void paintCheckBox(QPainter& painter, const ButtonLook& look);
// A 12 x 12 ring with a white inside and, checked, a teal dot; text from x = 18.
void paintRadioButton(QPainter& painter, const ButtonLook& look);

// The grey band a disabled button of the family is drawn on.
void paintDisabledBand(QPainter& painter, QSize size);

} // namespace orvalo
