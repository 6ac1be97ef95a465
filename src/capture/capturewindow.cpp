#include "capture/capturewindow.h"
#include "skin/panelledwindow.h"

#include "device/capturedevice.h"
#include "capture/capturelayout.h"
#include "capture/capturerules.h"
#include "convert/convertwindow.h"
#include "device/codecoffer.h"
#include "core/datetimetext.h"
#include "device/sourcelist.h"
#include "core/appstate.h"
#include "core/pumpwait.h"
#include "media/videoencoder.h"
#include "platform/soundoutput.h"
#include "skin/skinengine.h"
#include "skin/skinpanel.h"
#include "skin/thumbnaillist.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include <chrono>
#include <future>
#include <limits>
#include <type_traits>

namespace orvalo {

namespace {

const QString kStartCaption = QStringLiteral("开始录像");
const QString kStopCaption = QStringLiteral("停止录像");
const QString kShootCaption = QStringLiteral("拍 照");
constexpr int kPreviewPeriodMs = 66;
constexpr int kRecordFramePeriodMs = 66;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A plain, task-modal message box without owner; returns the button pressed.
QMessageBox::StandardButton plainBox(QMessageBox::Icon icon, const QString& title,
                                     const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons);
    box.setWindowModality(Qt::ApplicationModal);
    if (QAbstractButton* ok = box.button(QMessageBox::Ok))
        ok->setText(QStringLiteral("确定"));
    if (QAbstractButton* yes = box.button(QMessageBox::Yes))
        yes->setText(QStringLiteral("是(&Y)"));
    if (QAbstractButton* no = box.button(QMessageBox::No))
        no->setText(QStringLiteral("否(&N)"));
    box.exec();
    return box.standardButton(box.clickedButton());
}

} // namespace

CaptureWindow::CaptureWindow(QWidget* owner) : QWidget(owner, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("拍照录像(拍照、录像)二合一"));
    resize(729, 465);
    buildCaptureWindowUi(this, m_ui);

    const WindowPanels panels = skinPanelledWindow(this, owner, true, m_ui.w1, m_ui.w2);
    m_panel1 = panels.picture;
    m_panel2 = panels.commands;

    m_thumbnails = new ThumbnailList(this);
    m_thumbnails->Attach(m_ui.Fb1);
    m_thumbnails->SetItemOpacities(100, 120);
    m_thumbnails->SetSelectionColour(0xFF0000);
    m_thumbnails->SetClickHandler([this](int index) { showPhoto(index); });
    m_thumbnails->SetRightClickHandler([this](int index) { photoMenu(index); });
    // Above the strip's drawing, which fills the canvas.
    m_ui.按钮1->raise();
    m_ui.按钮2->raise();

    m_sound = new SoundOutput(this);
    m_shutterSound = readFile(QStringLiteral(":/sounds/shutter.wav"));

    m_countdownClock.setObjectName(QStringLiteral("延时时钟"));
    m_elapsedClock.setObjectName(QStringLiteral("录像实时时钟"));
    m_limitClock.setObjectName(QStringLiteral("录像定时时钟"));
    m_limitClock.setSingleShot(true);
    connect(&m_countdownClock, &QTimer::timeout, this, &CaptureWindow::countdownTick);
    connect(&m_elapsedClock, &QTimer::timeout, this, &CaptureWindow::elapsedTick);
    connect(&m_limitClock, &QTimer::timeout, this, &CaptureWindow::stopByLimit);

    connect(m_ui.打开视频, &QPushButton::clicked, this, &CaptureWindow::startOpenVideo);
    connect(m_ui.置顶, &QPushButton::clicked, this, &CaptureWindow::toggleOnTop);
    connect(m_ui.画质调节, &QPushButton::clicked, this, [this] { showDeviceDialog(true); });
    connect(m_ui.压缩设置, &QPushButton::clicked, this, [this] { showDeviceDialog(false); });
    connect(m_ui.查看录像, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl::fromLocalFile(appState().videoFolder)); });
    connect(m_ui.查看照片, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl::fromLocalFile(appState().photoFolder)); });
    connect(m_ui.按钮1, &QPushButton::clicked, this, &CaptureWindow::hidePhotoViews);
    connect(m_ui.按钮2, &QPushButton::clicked, this, &CaptureWindow::listAllPhotos);

    connect(m_ui.拍照, &QPushButton::clicked, this, &CaptureWindow::takePhotos);
    connect(m_ui.拍照延时, &QCheckBox::clicked, this,
            [this] { m_ui.延时秒->setEnabled(m_ui.拍照延时->isChecked()); });
    connect(m_ui.拍照连拍, &QCheckBox::clicked, this,
            [this] { m_ui.连拍张->setEnabled(m_ui.拍照连拍->isChecked()); });
    connect(m_ui.deleteAction, &QAction::triggered, this, &CaptureWindow::deletePhoto);
    connect(m_ui.convertAction, &QAction::triggered, this, &CaptureWindow::openConversion);

    connect(m_ui.启动开始录像, &QPushButton::clicked, this, &CaptureWindow::recordButtonClicked);
    connect(m_ui.是否限时, &QCheckBox::clicked, this, [this] {
        const bool limited = m_ui.是否限时->isChecked();
        m_ui.分->setEnabled(limited);
        m_ui.秒->setEnabled(limited);
        m_ui.是否连续->setEnabled(limited);
        if (!limited)
            m_ui.是否连续->setChecked(false);
    });
    relayout();
}

CaptureWindow::~CaptureWindow()
{
    m_closing = true;
    m_countdownClock.stop();
    m_elapsedClock.stop();
    m_limitClock.stop();
    // The worker notices m_closing within one poll of its wait; a UI call it
    // posted and that has not run yet is dropped with this object.
    if (m_worker.joinable())
        m_worker.join();
}

// A window closed while a handler waits is only hidden; it is deleted once
// the last wait has returned and its handler has left.
void CaptureWindow::closeEvent(QCloseEvent* event)
{
    if (m_waiting > 0) {
        m_closing = true;
        m_countdownClock.stop();
        m_elapsedClock.stop();
        m_limitClock.stop();
        setAttribute(Qt::WA_DeleteOnClose, false);
        m_deleteAfterWaits = true;
    }
    QWidget::closeEvent(event);
}

bool CaptureWindow::pause(int milliseconds)
{
    ++m_waiting;
    pumpWait(milliseconds);
    --m_waiting;
    if (!m_closing)
        return true;
    if (m_waiting == 0 && m_deleteAfterWaits) {
        m_deleteAfterWaits = false;
        deleteLater(); // runs after the calling handler has returned to its loop
    }
    return false;
}

// ---------------------------------------------------------------- layout

void CaptureWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void CaptureWindow::relayout()
{
    const CaptureLayout l = captureLayout(size(), !m_ui.Fb1->isHidden());
    m_ui.w1->setGeometry(l.w1);
    m_ui.w2->setGeometry(l.w2);
    m_ui.V1->setGeometry(l.v1);
    m_ui.TP1->setGeometry(l.tp1);
    m_ui.Fb1->setGeometry(l.fb1);
    // The two buttons sit in the strip's top right corner, left of its scroll bar.
    const int right = l.fb1.width() - SkinScrollBar::kBarWidth - 2;
    m_ui.按钮1->move(right - m_ui.按钮1->width(), 2);
    m_ui.按钮2->move(right - m_ui.按钮1->width() - 2 - m_ui.按钮2->width(), 2);
    if (m_thumbnails)
        m_thumbnails->Redraw();
    if (m_panel1)
        m_panel1->Redraw();
    if (m_panel2)
        m_panel2->Redraw();
}

// ---------------------------------------------------------------- opening the device

void CaptureWindow::startOpenVideo()
{
    if (m_worker.joinable())
        return; // the device is opened once per window
    m_ui.打开视频->setEnabled(false);
    m_worker = std::thread([this] { openVideoWorker(); });
}

// Worker thread.
bool CaptureWindow::sleepUnlessClosing(int milliseconds)
{
    using namespace std::chrono;
    const auto end = steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (steady_clock::now() < end) {
        if (m_closing)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !m_closing;
}

// Worker thread. The call is posted to the UI thread and the worker polls
// for its answer, so a window that is going away never waits on the worker
// while the worker waits on it; then the answer is a default value.
template <typename F> auto CaptureWindow::onUi(F function)
{
    using R = std::invoke_result_t<F>;
    using Value = std::conditional_t<std::is_void_v<R>, bool, R>;
    auto answer = std::make_shared<std::promise<Value>>();
    std::future<Value> future = answer->get_future();
    QMetaObject::invokeMethod(
        this,
        [this, answer, function]() mutable {
            if (m_closing) {
                answer->set_value(Value{});
            } else if constexpr (std::is_void_v<R>) {
                function();
                answer->set_value(true);
            } else {
                answer->set_value(function());
            }
        },
        Qt::QueuedConnection);
    while (future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (m_closing)
            return Value{};
    }
    return future.get();
}

// Worker thread: the steps of opening the device, in order.
void CaptureWindow::openVideoWorker()
{
    // The source list, in source order; the first source is connected.
    onUi([this] {
        CaptureDevice* v1 = m_ui.V1;
        const int n = v1->DeviceCount();
        // The names CaptureDevice gives each source, read without connecting
        // every source in turn.
        const QList<SourceSpec> sources = listSources();
        m_ui.组合框1->clear();
        for (int i = 1; i <= n && i <= sources.size(); ++i)
            m_ui.组合框1->addItem(sources[i - 1].name);
        if (n >= 1) {
            m_ui.组合框1->setCurrentIndex(0);
            v1->SetDeviceIndex(1);
        } else {
            m_ui.组合框1->setPlaceholderText(QStringLiteral("无视频设备"));
            m_ui.组合框1->setCurrentIndex(-1);
        }
    });
    while (!onUi([this] { return m_ui.V1->SetPreview(true, kPreviewPeriodMs); })) {
        if (!sleepUnlessClosing(1000))
            return;
    }
    onUi([this] {
        m_ui.打开视频->hide();
        for (QWidget* w :
             {static_cast<QWidget*>(m_ui.拍照), static_cast<QWidget*>(m_ui.启动开始录像),
              static_cast<QWidget*>(m_ui.压缩设置), static_cast<QWidget*>(m_ui.画质调节),
              static_cast<QWidget*>(m_ui.组合框1)})
            w->setEnabled(true);
    });
    if (!sleepUnlessClosing(1500))
        return;
    const QString error = onUi([this] { return m_ui.V1->LastError(); });
    if (error.contains(QStringLiteral("解码器初始化")))
        onUi([this] { offerCodecInstaller(this); });
    else
        onUi([this] { chooseCompressor(); });
}

// UI thread. The preferred compressor (the first of videoCodecs()) is chosen
// directly when this system has it; otherwise the user is told once and
// chooses in the compression dialog.
void CaptureWindow::chooseCompressor()
{
    const VideoCodecInfo& preferred = videoCodecs().front();
    for (const VideoCodecInfo& codec : availableVideoCodecs()) {
        if (codec.choice == preferred.choice) {
            m_ui.V1->setAviCompressor(codec.choice);
            return;
        }
    }
    QPointer<CaptureWindow> self(this);
    plainBox(QMessageBox::NoIcon, QStringLiteral("信息："),
             QStringLiteral("没有安装视频压缩组件！"), QMessageBox::Ok);
    if (self)
        m_ui.V1->ShowCompressionDialog();
}

// ---------------------------------------------------------------- side commands

void CaptureWindow::toggleOnTop()
{
    const bool makeTop = m_ui.置顶->text() == QStringLiteral("置顶");
    setWindowFlag(Qt::WindowStaysOnTopHint, makeTop);
    show(); // changing the flags hides a top-level window
    m_ui.置顶->setText(makeTop ? QStringLiteral("不置顶") : QStringLiteral("置顶"));
}

void CaptureWindow::showDeviceDialog(bool source)
{
    const bool shown = source ? m_ui.V1->ShowSourceDialog() : m_ui.V1->ShowCompressionDialog();
    if (!shown)
        showPlainNotice(QStringLiteral("硬件不支持此功能或未初始化！"), QStringLiteral("提示"));
}

void CaptureWindow::showPlainNotice(const QString& text, const QString& title)
{
    plainBox(QMessageBox::Information, title, text, QMessageBox::Ok);
}

// ---------------------------------------------------------------- photos

void CaptureWindow::takePhotos()
{
    if (m_ui.Fb1->isHidden()) {
        m_ui.Fb1->show();
        relayout();
    }
    m_ui.启动开始录像->setEnabled(false);
    m_ui.拍照->setEnabled(false);
    m_ui.拍照->setText(QStringLiteral("拍照中"));
    const int delay = photoDelaySeconds(m_ui.拍照延时->isChecked(), m_ui.延时秒->text());
    if (delay > 0) {
        m_countdown = 0;
        m_countdownSeconds = delay;
        m_countdownClock.start(1000);
        if (!pause(delay * 1000))
            return;
    }
    if (!shootBurst(photoBurstCount(m_ui.拍照连拍->isChecked(), m_ui.连拍张->text())))
        return;
    m_ui.启动开始录像->setEnabled(true);
    m_ui.拍照->setEnabled(true);
    m_ui.拍照->setText(kShootCaption);
}

// One time part for the whole burst; each photo draws a random part that
// names no existing file, so a burst never overwrites a photo.
bool CaptureWindow::shootBurst(int count)
{
    const QDateTime start = QDateTime::currentDateTime();
    const QString folder = appState().photoFolder;
    for (int i = 0; i < count; ++i) {
        if (m_ui.拍照音->isChecked())
            m_sound->playWav(m_shutterSound);
        const QString path =
            uniquePathInFolder(folder, [&](int part) { return photoFileName(start, part); });
        if (!path.isEmpty())
            m_ui.V1->SaveFrame(path);
        addPhotoToStrip(path);
        if (!pause(250))
            return false;
    }
    return true;
}

void CaptureWindow::countdownTick()
{
    const CountdownTick tick = orvalo::countdownTick(m_countdown, m_countdownSeconds);
    m_ui.透8->setText(tick.label);
    if (tick.stop)
        m_countdownClock.stop();
}

// An unreadable or missing file gives an item without picture.
void CaptureWindow::addPhotoToStrip(const QString& path)
{
    m_thumbnails->AddItem(readFile(path), QFileInfo(path).fileName());
    m_thumbnails->Redraw();
}

void CaptureWindow::showPhoto(int index)
{
    if (m_ui.TP1->isHidden())
        m_ui.TP1->show();
    const QImage photo =
        QImage::fromData(readFile(appState().photoFolder + m_thumbnails->ItemCaption(index)));
    m_ui.TP1->setPixmap(QPixmap::fromImage(photo));
}

void CaptureWindow::photoMenu(int index)
{
    if (index < 1)
        return;
    m_menuItem = index;
    appState().currentPhotoPath = appState().photoFolder + m_thumbnails->ItemCaption(index);
    m_ui.picedit->popup(QCursor::pos());
}

void CaptureWindow::listAllPhotos()
{
    m_thumbnails->Clear();
    const QString folder = appState().photoFolder;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.bmp")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names)
        m_thumbnails->AddItem(readFile(folder + name), name);
    m_thumbnails->Redraw();
}

// A file that is already gone still clears the view and the item.
void CaptureWindow::deletePhoto()
{
    m_ui.TP1->clear();
    QString& current = appState().currentPhotoPath;
    if (!current.isEmpty())
        QFile::remove(current);
    current.clear();
    m_ui.TP1->hide();
    m_thumbnails->RemoveItem(m_menuItem);
    m_menuItem = 0;
    m_thumbnails->Redraw();
}

void CaptureWindow::openConversion()
{
    ConvertWindow::runModal(this);
}

void CaptureWindow::hidePhotoViews()
{
    m_ui.TP1->hide();
    m_ui.Fb1->hide();
    relayout();
}

// ---------------------------------------------------------------- recording

void CaptureWindow::recordButtonClicked()
{
    if (m_ui.启动开始录像->text() != kStartCaption)
        stopByUser();
    else if (m_recording == Recording::Idle)
        startRecording(); // a click while a start or a pause is under way does nothing
}

void CaptureWindow::startRecording()
{
    m_recording = Recording::Starting;
    m_chainStopped = false;
    m_elapsed = 1;
    m_ui.拍照->setEnabled(false);
    QCoreApplication::processEvents(); // runs no deferred deletion
    if (m_closing)
        return;
    // A free name: two starts within one second may draw the same one.
    m_recordingPath = uniqueTimestampedPath(appState().videoFolder, 0, QStringLiteral("Avi"));
    while (m_recordingPath.isEmpty() ||
           !m_ui.V1->StartCapture(false, m_recordingPath, kRecordFramePeriodMs, false, false, false,
                                  -1)) {
        if (!pause(1500))
            return;
        if (m_recordingPath.isEmpty())
            m_recordingPath =
                uniqueTimestampedPath(appState().videoFolder, 0, QStringLiteral("Avi"));
    }
    if (!pause(1000))
        return;
    m_elapsedClock.start(1000);
    const qint64 limit = recordingLimitMs(m_ui.分->text(), m_ui.秒->text());
    if (m_ui.是否限时->isChecked() && recordingLimitApplies(limit))
        m_limitClock.start(int(std::min<qint64>(limit, std::numeric_limits<int>::max())));
    m_ui.启动开始录像->setText(kStopCaption);
    m_recording = Recording::Running;
}

void CaptureWindow::elapsedTick()
{
    m_ui.录像状态->setText(elapsedText(m_elapsed));
    ++m_elapsed;
}

void CaptureWindow::stopByUser()
{
    QPointer<CaptureWindow> self(this);
    const QMessageBox::StandardButton answer = plainBox(
        QMessageBox::Question, QStringLiteral("温馨提示："),
        QStringLiteral("录像正在进行中，您确认要停止录像？"), QMessageBox::Yes | QMessageBox::No);
    if (!self || m_closing || answer != QMessageBox::Yes)
        return;
    m_elapsedClock.stop();
    m_limitClock.stop();
    m_ui.拍照->setEnabled(true);
    m_ui.启动开始录像->setText(kStartCaption);
    m_ui.录像状态->setText(QStringLiteral("录像已停止"));
    m_ui.V1->StopCapture();
    // Stopped during the pause after a limit: the chain ends there.
    if (m_recording == Recording::Pausing)
        m_chainStopped = true;
    else
        m_recording = Recording::Idle;
}

void CaptureWindow::stopByLimit()
{
    m_elapsedClock.stop();
    m_limitClock.stop();
    m_ui.V1->StopCapture();
    m_recording = Recording::Pausing;
    if (!pause(5000))
        return;
    m_ui.拍照->setEnabled(true);
    m_ui.启动开始录像->setText(kStartCaption);
    m_ui.录像状态->setText(QStringLiteral("录像已停止"));
    const bool chain = !m_chainStopped && m_ui.是否连续->isChecked() && m_ui.是否限时->isChecked();
    m_recording = Recording::Idle;
    m_chainStopped = false;
    if (chain)
        startRecording();
}

} // namespace orvalo
