// How MainWindow reaches the function windows: which one is modal, who owns
// it, and what opening a window that is already open does.
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

namespace orvalo {

// Launcher items 1 to 4, then the tray menu's conversion window.
enum class FunctionWindow : int {
    Capture = 1,
    Surveillance = 2,
    Playback = 3,
    Settings = 4,
    Convert = 5,
};

class FunctionWindows {
public:
    // Builds a window for the given owner (null for a window without owner).
    // A modal window must be a QDialog.
    using Factory = std::function<QWidget*(QWidget* owner)>;

    explicit FunctionWindows(QWidget* mainWindow) : m_main(mainWindow) {}
    ~FunctionWindows();
    FunctionWindows(const FunctionWindows&) = delete;
    FunctionWindows& operator=(const FunctionWindows&) = delete;

    void setFactory(FunctionWindow which, Factory factory);

    // Runs when a window opened here has closed, once it is destroyed
    // (closing deletes it). Not run for windows still open when this object
    // goes away.
    void setClosedHandler(std::function<void(FunctionWindow)> handler);

    // Capture and surveillance open beside MainWindow and come to the front
    // when already open; playback and settings are modal to MainWindow; the
    // conversion window is modal with no owner. A window that is not built
    // yet opens nothing. Returns whether a window was shown; a modal window
    // too is only shown (never run in a loop of its own), and the call
    // returns at once. UI thread.
    bool open(FunctionWindow which);

    static bool isModal(FunctionWindow which);
    static bool isOwnedByMainWindow(FunctionWindow which);

    // The open window of that kind, if any.
    QWidget* openWindow(FunctionWindow which) const;

private:
    static std::size_t slot(FunctionWindow which) { return std::size_t(which) - 1; }

    QWidget* m_main;
    std::array<Factory, 5> m_factories;
    std::array<QPointer<QWidget>, 5> m_open;
    std::array<QMetaObject::Connection, 5> m_closedConnections;
    std::function<void(FunctionWindow)> m_closed;
};

} // namespace orvalo
