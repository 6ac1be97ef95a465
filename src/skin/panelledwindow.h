// The look shared by the capture and surveillance windows: a skinned frame
// with the main window's background picture, and two translucent panels, the
// picture area on the left and the command column on the right.
#pragma once

class QWidget;

namespace orvalo {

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

} // namespace orvalo
