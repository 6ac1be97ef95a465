// The look shared by the capture and surveillance windows: a skinned frame
// with the main window's background picture, and two translucent panels, the
// picture area on the left and the command column on the right.
#pragma once

#include <QByteArray>

class QWidget;

namespace orvalo {

class SkinEngine;
class SkinPanel;

struct WindowPanels {
    SkinPanel* picture = nullptr;  // left: white 150 fading to black 80 downwards
    SkinPanel* commands = nullptr; // right: white 250 and black 80, blended across
};

// Skins `window` (owned by `owner`, whose background picture it takes, or
// the skin's own picture without one) in mode Stretched, with or without the
// caption gloss, turns control skinning on without backing, and attaches the
// two panels (owned by `window`). Call after the panels' controls exist. UI thread.
WindowPanels skinPanelledWindow(QWidget* window, QWidget* owner, bool captionGloss,
                                QWidget* pictureArea, QWidget* commandColumn);

// The background picture a window owned by `owner` takes: the owner's own,
// or the skin's picture when the owner has none (or there is no owner).
QByteArray ownerBackgroundPicture(const SkinEngine& engine, QWidget* owner);

// The look of the small fixed-size windows (settings, conversion): a
// skinned frame that cannot be resized, with the owner's picture
// stretched, and one rounded white panel over `formArea` (owned by
// `window`, returned). Call after the form's controls exist. UI thread.
SkinPanel* skinFormWindow(QWidget* window, QWidget* owner, QWidget* formArea);

} // namespace orvalo
