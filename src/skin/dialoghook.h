// The one place that skins every message box and dialog the program shows,
// whatever shows it (SkinnedMessageBox, a QMessageBox of a window, a device
// dialog, a question asked for a worker thread): an event filter on the
// application that sees each top-level QDialog as Qt polishes it on its way
// to the screen, before its first paint, and hands it to SkinDialog. A
// dialog the program registered itself (SkinWindow) is left alone, and so
// are the file, colour and font pickers, which keep the desktop's look.
//
// The same filter takes over controls created after their window was
// skinned, and gives menus and other pop-ups the skin's colours each time
// they are shown.
//
// Installed by the engine on the application object; sees the events of the
// UI thread only, which is where every widget lives.
#pragma once

#include "skin/skintypes.h"

#include <QObject>
#include <QPalette>

class QWidget;

namespace orvalo {

class SkinEngine;

// A top-level widget that the skin draws as a message box.
bool isSkinnedDialogKind(const QWidget* window);

// Colours for menus and pop-ups: a light wash of the base colour, text that
// reads on it, the accent as highlight.
QPalette popupPalette(WinColour base, WinColour accent);

class DialogHook : public QObject {
public:
    explicit DialogHook(SkinEngine& engine) : m_engine(engine) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SkinEngine& m_engine;
};

} // namespace orvalo
