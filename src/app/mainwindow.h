// MainWindow: the program's home. It lives for the whole run, shown or hidden
// in the tray, and owns the tray icon, the F9 hotkey and the launcher host.
#pragma once

#include "app/functionwindows.h"
#include "platform/instancechannel.h"
#include "platform/instancelock.h"
#include "skin/iconbar.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QSystemTrayIcon>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QThread;
class QTimer;

namespace orvalo {

class GlobalHotkey;
class PortalShortcut;
class OnlineServicesTask;
class Promotions;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    enum class Start { Running, SecondInstance };

    // The resources the window's first paint decodes (skin, launcher).
    static QStringList firstPaintPictures();
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The creation sequence run once at start-up. SecondInstance means another
    // copy runs: the user was told, that copy got an F9, and this process
    // must end with exit code 0 without touching anything else.
    Start runCreationSequence();

    // Shows the window when it is hidden, minimised or maximised; hides it
    // to the tray otherwise.
    void ToggleMainWindow();
    // The orderly exit: tray icon removed, the desktop-shortcut offer, then
    // the event loop ends with exit code 0.
    void ExitProgram();
    // Ends the run without questions (the session is ending).
    void quitQuietly();
    // Opens the window of launcher item 1 to 4; other numbers do nothing.
    void OpenFunctionWindow(int number);
    FunctionWindows& functionWindows() { return m_functionWindows; }

    QMenu* trayMenu();
    bool hotkeyRegistered() const;
    bool exitRequested() const { return m_exiting; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildControls();
    void buildLauncher();
    QSystemTrayIcon& tray();
    void showTrayIcon();
    void removeTrayIcon();
    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);
    // Asks whether to put a launcher on the desktop (now and then); `done`
    // follows once answered, at once when not asked.
    void offerDesktopShortcut(std::function<void()> done);
    void popUpTrayMenu();
    void showNormalFromTray();
    // The hotkey from the X11 grab or the desktop's portal. On a Wayland
    // desktop one press may come both ways; the second is dropped.
    enum class HotkeySource { X11Grab, Portal };
    void onHotkey(HotkeySource source);
    void bindPortalShortcut();
    // Starts OnlineServicesTask once (not when the program is ending).
    void startOnlineServices();
    // Work that waits for the window's first paint (the online task, FFmpeg's libraries).
    void afterFirstPaint();
    // Opens FFmpeg's libraries on a worker (medialibraries.h), so that the
    // first window that needs them opens without that wait; tells the user
    // when they cannot be opened.
    void preloadMediaLibraries();
    // Before a window that uses FFmpeg is built: the libraries are open
    // (waiting for the worker when it is at it), or the user is told why
    // the window cannot open. UI thread.
    bool mediaLibrariesReady();
    void showMediaLibrariesMissing();

    QWidget* m_launcherHost = nullptr;  // 图片框2
    QLabel* m_hotkeyLabel = nullptr;    // 热键1
    QTimer* m_promotionTimer = nullptr; // 广告时钟
    QMenu* m_trayMenu = nullptr;        // 托盘菜单
    QSystemTrayIcon* m_tray = nullptr; // made by tray() when first shown
    GlobalHotkey* m_hotkey = nullptr;
    PortalShortcut* m_portalShortcut = nullptr; // Wayland sessions only
    HotkeySource m_lastHotkeySource = HotkeySource::X11Grab;
    QElapsedTimer m_lastHotkey;
    Promotions* m_promotions = nullptr;     // the pop-up of 广告时钟 and the exit offer
    OnlineServicesTask* m_online = nullptr; // discovery, update check, usage report
    IconBar m_launcher;                     // the launcher strip in 图片框2
    FunctionWindows m_functionWindows{this};
    InstanceLock m_instanceLock;       // one copy per user and run directory
    InstanceChannel m_instanceChannel; // later starts ask for the window here
    bool m_exiting = false;
    bool m_onlinePending = false; // the task waits for the window's first paint
    bool m_firstPaintDone = false;
    QThread* m_mediaLoader = nullptr; // opens FFmpeg's libraries after the first paint
    bool m_trayHidePending = false;   // a minimise is about to send the window to the tray
};

} // namespace orvalo
