#include "app/mainwindow.h"
#include "app/remotelinefeed.h"

#include "app/diskguard.h"
#include "app/exitshortcut.h"
#include "app/medialibraries.h"
#include "app/settingswindow.h"
#include "app/starttimes.h"
#include "capture/capturewindow.h"
#include "convert/convertwindow.h"
#include "core/appstate.h"
#include "core/messagebox.h"
#include "core/settings.h"
#include "online/onlineservicestask.h"
#include "online/promotions.h"
#include "platform/globalhotkey.h"
#include "platform/instancelock.h"
#include "platform/keysynth.h"
#include "platform/portalshortcut.h"
#include "platform/virtualkeys.h"
#include "platform/waylandsession.h"
#include "playback/playbackwindow.h"
#include "skin/skinengine.h"
#include "surveillance/surveillancewindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QThread>
#include <QTimer>

namespace orvalo {

namespace {

const char* const kTip = "温馨提示：";

// The latest start of OnlineServicesTask when the window is not painted.
constexpr int kOnlineStartLatestMs = 1000;
// FFmpeg's libraries are opened this long after the first paint (or after
// the latest start above): the first moments after the window appears are
// left to the window manager and the rest of the start.
constexpr int kMediaPreloadDelayMs = 500;

const char kSkinPicture[] = ":/skin/default.jpg";

const struct {
    const char* picture;
    const char* caption;
} kLauncherItems[] = {{":/launcher/capture.png", "拍照录像"},
                      {":/launcher/surveillance.png", "监控防盗"},
                      {":/launcher/playback.png", "录像回放"},
                      {":/launcher/settings.png", "系统配置"}};

QByteArray resourceBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QStringList MainWindow::firstPaintPictures()
{
    QStringList paths{QString::fromLatin1(kSkinPicture)};
    for (const auto& item : kLauncherItems)
        paths << QString::fromLatin1(item.picture);
    return paths;
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Orvalo"));
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setGeometry(50, 50, 380, 190);
    buildControls();
}

MainWindow::~MainWindow()
{
    // The loader cannot be stopped inside the dynamic loader; it is done
    // within moments.
    if (m_mediaLoader)
        m_mediaLoader->wait();
}

void MainWindow::buildControls()
{
    m_launcherHost = new QWidget(this);
    m_launcherHost->setObjectName(QStringLiteral("图片框2"));
    m_launcherHost->setGeometry(22, 50, 343, 102);

    // Receives the F9 hotkey; placed outside the visible area on purpose.
    m_hotkeyLabel = new QLabel(QStringLiteral("热键"), this);
    m_hotkeyLabel->setObjectName(QStringLiteral("热键1"));
    m_hotkeyLabel->setGeometry(32, 312, 88, 24);

    m_promotionTimer = new QTimer(this);
    m_promotionTimer->setObjectName(QStringLiteral("广告时钟"));
    m_promotions = new Promotions(m_promotionTimer, this);

    m_hotkey = new GlobalHotkey(m_hotkeyLabel);
    connect(m_hotkey, &GlobalHotkey::activated, this, [this] { onHotkey(HotkeySource::X11Grab); });

    // The windows that use FFmpeg open only once its libraries are there.
    m_functionWindows.setFactory(FunctionWindow::Capture, [this](QWidget* owner) -> QWidget* {
        return mediaLibrariesReady() ? new CaptureWindow(owner) : nullptr;
    });
    m_functionWindows.setFactory(FunctionWindow::Surveillance, [this](QWidget* owner) -> QWidget* {
        if (!mediaLibrariesReady())
            return nullptr;
        auto* window = new SurveillanceWindow(owner);
        keepAlarmsOf(window); // the remote view's history of the last day
        return window;
    });
    m_functionWindows.setFactory(FunctionWindow::Playback, [this](QWidget* owner) -> QWidget* {
        return mediaLibrariesReady() ? new PlaybackWindow(owner) : nullptr;
    });
    m_functionWindows.setFactory(FunctionWindow::Settings, [this](QWidget* owner) {
        SettingsWindow::Hooks hooks;
        hooks.skinChanged = [this] { m_launcher.Redraw(); };
        hooks.frameRateChanged = [this](int framesPerSecond) {
            if (auto* surveillance = qobject_cast<SurveillanceWindow*>(
                    m_functionWindows.openWindow(FunctionWindow::Surveillance)))
                surveillance->setFrameRateSetting(framesPerSecond);
        };
        return new SettingsWindow(owner, std::move(hooks));
    });
    m_functionWindows.setFactory(FunctionWindow::Convert, [this](QWidget* owner) -> QWidget* {
        return mediaLibrariesReady() ? new ConvertWindow(owner) : nullptr;
    });
}

// Made when first shown, after the window's first paint: making it asks the
// session bus whether the desktop has a StatusNotifier host and waits for
// the answer.
QSystemTrayIcon& MainWindow::tray()
{
    if (!m_tray) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setObjectName(QStringLiteral("TrayIcon"));
        connect(m_tray, &QSystemTrayIcon::activated, this, &MainWindow::onTrayActivated);
    }
    return *m_tray;
}

// Made when first asked for (a right click on the tray icon or the menu
// button): nothing of the first paint needs it.
QMenu* MainWindow::trayMenu()
{
    if (m_trayMenu)
        return m_trayMenu;
    m_trayMenu = new QMenu(QStringLiteral("托盘菜单"), this);
    m_trayMenu->setObjectName(QStringLiteral("托盘菜单"));
    m_trayMenu->setWindowTitle(QStringLiteral("托盘菜单"));
    m_trayMenu->addAction(QStringLiteral("显示隐藏"), this, &MainWindow::ToggleMainWindow);
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("系统配置"), this,
                          [this] { m_functionWindows.open(FunctionWindow::Settings); });
    m_trayMenu->addAction(QStringLiteral("图片转换"), this,
                          [this] { m_functionWindows.open(FunctionWindow::Convert); });
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("注销退出"), this, &MainWindow::ExitProgram);
    return m_trayMenu;
}

void MainWindow::buildLauncher()
{
    IconBarOptions options;
    options.tabMode = true;
    // Each click opens its window, or brings it back when it is open but
    // hidden behind another; the item shows selected while its window is open.
    options.clickSelectedAgain = true;
    m_launcher.Attach(m_launcherHost, 80, 80, options);
    for (const auto& item : kLauncherItems)
        m_launcher.AddItem(resourceBytes(QString::fromUtf8(item.picture)),
                           QString::fromUtf8(item.caption));
    m_launcher.SetFont(QStringLiteral("宋体"), std::nullopt, 0xFFFFFF, 0x0080FF, true);
    m_launcher.SetInvertedCaptions();
    m_launcher.SetClickHandler([this](int number) { OpenFunctionWindow(number); });
    m_functionWindows.setClosedHandler([this](FunctionWindow which) {
        if (int(which) >= 1 && int(which) <= 4 && m_launcher.isSelected(int(which)))
            m_launcher.ClearSelection();
    });
}

MainWindow::Start MainWindow::runCreationSequence()
{
    AppState& state = appState();
    SkinEngine& engine = *SkinEngine::instance();

    SkinOptions skin;
    skin.pictureBytes = resourceBytes(QString::fromLatin1(kSkinPicture));
    skin.accent = -1;
    skin.pictureMode = Stretched;
    engine.SetSkin(skin);
    engine.SetControlOptions(true, 0);

    const QString statusText =
        QString::fromUtf8(kTip) + QStringLiteral("使用Orvalo，玩转您的摄像头。");
    StatusItem item;
    item.width = -1;
    item.text = statusText;
    state.statusItems = {item};
    SkinWindowOptions frame;
    frame.captionHeight = 110;
    frame.menuButton = true;
    frame.resizable = true;
    frame.statusHeight = 25;
    frame.statusItems = state.statusItems;
    engine.SkinWindow(this, frame);
    engine.SetStatusItem(this, 1, statusText);
    engine.SetStatusStyle(this, false, true);
    startMark("skin");

    if (!m_instanceLock.acquire(state.runDirectory)) {
        // The running copy brings its window forward itself; only when it
        // cannot be reached is the user told and its hotkey pressed.
        if (InstanceChannel::askToShow(state.runDirectory))
            return Start::SecondInstance;
        SkinnedMessageBox(
            this,
            QStringLiteral("对不起，程序不能重复运行！\r\n\r\n    请使用快捷键 F9 恢复程序窗口！"),
            QString::fromUtf8(kTip), kStyleOk);
        // The running copy's hotkey brings its window back. The release
        // follows at once so that F9 is not left held down in the X server.
        PressKey(kVirtualKeyF9, true);
        PressKey(kVirtualKeyF9, false);
        return Start::SecondInstance;
    }

    if (m_instanceChannel.listen(state.runDirectory))
        connect(&m_instanceChannel, &InstanceChannel::showRequested, this, [this] {
            showNormalFromTray();
            showTrayIcon();
        });
    startMark("instance lock");
    buildLauncher();
    startMark("launcher");
    engine.SetMenuButtonHandler(this, [this] { popUpTrayMenu(); });

    state.productName = QStringLiteral("Orvalo");
    state.version = QStringLiteral("7.5");
    setWindowTitle(state.productName + QStringLiteral(" V") + state.version);
    state.promotionRunThreshold = 1000;

    state.settingsPath = state.runDirectory + QStringLiteral("/Config.ini");
    LoadSettings(m_promotionTimer);
    startMark("settings");
    startRemoteViewFromSettings(); // a remote view the user switched on stays on

    // The tray icon follows the window's first paint (afterFirstPaint):
    // showing it asks the session bus whether the desktop has a
    // StatusNotifier host and hands its pictures to the tray's window,
    // work the first picture does not need.
    // An update ends the run through the same quiet exit as a session's end.
    m_online = new OnlineServicesTask(
        {this, [this] { return m_exiting; }, [this] { quitQuietly(); }}, this);
    // Started once the window has been painted: the task's first steps on
    // this thread (the network state, asked over D-Bus) are not needed for
    // the first picture. A window that is never painted waits a second.
    m_onlinePending = true;
    QTimer::singleShot(kOnlineStartLatestMs, this, [this] { afterFirstPaint(); });
    lowDiskCheck(this);
    return Start::Running;
}

void MainWindow::startOnlineServices()
{
    if (!m_onlinePending || m_exiting)
        return;
    m_onlinePending = false;
    m_online->start();
}

void MainWindow::afterFirstPaint()
{
    if (m_firstPaintDone)
        return;
    m_firstPaintDone = true;
    // F9 is asked for once the window is there: the X server's answer and
    // the keyboard map it needs are no part of the first picture.
    m_hotkey->registerKey(kVirtualKeyF9); // fails silently when another program holds F9
    bindPortalShortcut();
    SaveStartSettings();
    if (appState().hideIconOption != QStringLiteral("是") && !m_exiting)
        showTrayIcon();
    startOnlineServices();
    QTimer::singleShot(kMediaPreloadDelayMs, this, [this] { preloadMediaLibraries(); });
}

void MainWindow::preloadMediaLibraries()
{
    if (m_mediaLoader || m_exiting)
        return;
    m_mediaLoader = QThread::create([] { ffmpegLibraries().load(); });
    m_mediaLoader->setObjectName(QStringLiteral("FFmpeg loader"));
    m_mediaLoader->setParent(this);
    connect(m_mediaLoader, &QThread::finished, this, [this] {
        if (!ffmpegLibraries().loaded() && !m_exiting)
            showMediaLibrariesMissing();
    });
    m_mediaLoader->start(QThread::LowPriority);
}

bool MainWindow::mediaLibrariesReady()
{
    if (ffmpegLibraries().load())
        return true;
    showMediaLibrariesMissing();
    return false;
}

void MainWindow::showMediaLibrariesMissing()
{
    openSkinnedMessageBox(this, ffmpegMissingText(ffmpegLibraries().failure()),
                          QString::fromUtf8(kTip), kStyleOk);
}

bool MainWindow::event(QEvent* event)
{
    // Queued: the paint is flushed to the screen first.
    if (event->type() == QEvent::Paint && !m_firstPaintDone) {
        startMark("first paint");
        QTimer::singleShot(0, this, [this] { afterFirstPaint(); });
    }
    return QWidget::event(event);
}

bool MainWindow::hotkeyRegistered() const
{
    return m_hotkey->isRegistered();
}

void MainWindow::showTrayIcon()
{
    QSystemTrayIcon& icon = tray();
    icon.setIcon(appState().defaultIcon);
    icon.setToolTip(windowTitle());
    icon.show();
}

void MainWindow::removeTrayIcon()
{
    if (m_tray)
        m_tray->hide();
}

void MainWindow::showNormalFromTray()
{
    m_trayHidePending = false;
    setWindowState(Qt::WindowNoState);
    show();
    raise();
    activateWindow();
}

void MainWindow::bindPortalShortcut()
{
    // An X11 grab sees F9 only while an X11 window has the focus on a
    // Wayland desktop; where the desktop offers the shortcut portal, F9 is
    // asked for there too. X11 desktops keep the grab alone.
    if (!isWaylandSession())
        return;
    m_portalShortcut = new PortalShortcut(QDBusConnection::sessionBus(), this);
    connect(m_portalShortcut, &PortalShortcut::activated, this,
            [this] { onHotkey(HotkeySource::Portal); });
    m_portalShortcut->bind(QStringLiteral("show-hide-main-window"),
                           QStringLiteral("显示或隐藏Orvalo主窗口"), QStringLiteral("F9"));
}

void MainWindow::onHotkey(HotkeySource source)
{
    constexpr qint64 kSamePressMs = 300;
    if (m_lastHotkey.isValid() && source != m_lastHotkeySource &&
        m_lastHotkey.elapsed() < kSamePressMs)
        return;
    m_lastHotkeySource = source;
    m_lastHotkey.start();
    ToggleMainWindow();
}

void MainWindow::ToggleMainWindow()
{
    const bool normal = isVisible() && !isMinimized() && !isMaximized();
    if (!normal) {
        showNormalFromTray();
        showTrayIcon();
    } else if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Without a tray a hidden window could only come back by F9, which
        // a Wayland desktop gives us only while one of our windows has the
        // focus: the window goes to the taskbar or dock instead.
        showMinimized();
    } else {
        hide();
        if (appState().hideIconOption == QStringLiteral("是"))
            removeTrayIcon();
    }
}

void MainWindow::onTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        showNormalFromTray();
        break;
    case QSystemTrayIcon::Context:
        popUpTrayMenu();
        break;
    default:
        break;
    }
}

void MainWindow::popUpTrayMenu()
{
    trayMenu()->popup(QCursor::pos());
}

void MainWindow::offerDesktopShortcut(std::function<void()> done)
{
    const QString launcher = desktopShortcutPath();
    if (!desktopShortcutOfferDue(drawOneToFive(), QFile::exists(launcher))) {
        done();
        return;
    }
    openSkinnedMessageBox(this,
                          QStringLiteral("尊敬的用户，是否为Orvalo创建桌面快捷方式图标；\r\n\r\n"
                                         "以方便您下次能快捷的打开Orvalo！"),
                          QString::fromUtf8(kTip), kStyleYesNoQuestion, this,
                          [launcher, done](int answer) {
                              if (answer == AnswerYes)
                                  writeDesktopShortcut(launcher);
                              done();
                          });
}

void MainWindow::ExitProgram()
{
    if (m_exiting)
        return;
    m_exiting = true;
    // From here every wait and retry of the windows ends at once.
    appState().quitting = true;
    removeTrayIcon();
    // The two questions of the exit, one after the other, each answered from
    // the event loop; then the program ends.
    offerDesktopShortcut([this] { m_promotions->offerAtExit([] { qApp->exit(0); }); });
}

void MainWindow::quitQuietly()
{
    m_exiting = true;
    appState().quitting = true;
    removeTrayIcon();
    qApp->exit(0);
}

void MainWindow::OpenFunctionWindow(int number)
{
    if (number >= 1 && number <= 4)
        m_functionWindows.open(FunctionWindow(number));
}

void MainWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Minimising (or any state but normal) sends the window to the tray; the
    // tray icon stays, whatever the hide-icon option says.
    // The hide waits for the event loop (the window manager is still busy
    // with the state change), and is dropped when the window is shown again
    // before it runs.
    // Without a tray the minimised window stays in the taskbar or dock.
    if (event->type() == QEvent::WindowStateChange && isVisible() &&
        (isMinimized() || isMaximized()) && QSystemTrayIcon::isSystemTrayAvailable()) {
        m_trayHidePending = true;
        QTimer::singleShot(0, this, [this] {
            if (!m_trayHidePending)
                return;
            m_trayHidePending = false;
            if (isMinimized() || isMaximized()) {
                // Back to the normal state first: a window withdrawn while
                // iconic is mapped iconic again by some window managers.
                setWindowState(Qt::WindowNoState);
                hide();
            }
        });
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_launcher.Redraw();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    ExitProgram();
}

} // namespace orvalo
