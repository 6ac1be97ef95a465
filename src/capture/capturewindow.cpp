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
#include "core/messagebox.h"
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
    // The first row starts below "关" and "全", which sit over the strip.
    m_thumbnails->SetTopMargin(ThumbnailList::kTopMargin + m_ui.按钮1->height() + 4);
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
    connect(m_ui.组合框1, &QComboBox::activated, this, &CaptureWindow::sourceChosen);
    connect(m_ui.查看录像, &QPushButton::clicked, this,
            [this] { openFolder(appState().videoFolder); });
    connect(m_ui.查看照片, &QPushButton::clicked, this,
            [this] { openFolder(appState().photoFolder); });

    CaptureDevice* v1 = m_ui.V1;
    connect(v1, &CaptureDevice::captureStarted, this, &CaptureWindow::captureStarted);
    connect(v1, &CaptureDevice::captureEnded, this, &CaptureWindow::captureEnded);
    connect(v1, &CaptureDevice::fileFinished, this, &CaptureWindow::fileFinished);
    connect(v1, &CaptureDevice::sourceChanged, this, &CaptureWindow::sourceChanged);
    connect(v1, &CaptureDevice::sourceStateChanged, this, &CaptureWindow::sourceStateChanged);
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
// the last wait has returned and its handler has left (see NestedWaits).
void CaptureWindow::closeEvent(QCloseEvent* event)
{
    m_closing = true;
    m_countdownClock.stop();
    m_elapsedClock.stop();
    m_limitClock.stop();
    m_waits.windowClosing();
    QWidget::closeEvent(event);
}

bool CaptureWindow::notify(const QString& text)
{
    return m_waits.run(
        [&] { SkinnedMessageBox(this, text, QStringLiteral("提示"), kStyleOk); });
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
        for (int i = 1; i <= n && i <= sources.size(); ++i) {
            m_ui.组合框1->addItem(sources[i - 1].name);
            m_ui.组合框1->setItemData(i - 1, sourceDescription(sources[i - 1]),
                                      Qt::ToolTipRole);
        }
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
    // The compressor check of V1 runs in the background; its answer decides.
    CaptureDevice::CompressorState compressor = CaptureDevice::CompressorState::Unknown;
    while ((compressor = onUi([this] { return m_ui.V1->compressorState(); })) ==
           CaptureDevice::CompressorState::Unknown) {
        if (!sleepUnlessClosing(100))
            return;
    }
    if (compressor == CaptureDevice::CompressorState::Failed)
        onUi([this] { m_waits.run([this] { offerCodecInstaller(this); }); });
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
    if (!m_waits.run([] {
            plainBox(QMessageBox::NoIcon, QStringLiteral("信息："),
                     QStringLiteral("没有安装视频压缩组件！"), QMessageBox::Ok);
        }))
        return;
    m_waits.run([this] { m_ui.V1->ShowCompressionDialog(); });
}

// ---------------------------------------------------------------- side commands

void CaptureWindow::toggleOnTop()
{
    const bool makeTop = m_ui.置顶->text() == QStringLiteral("置顶");
    setWindowFlag(Qt::WindowStaysOnTopHint, makeTop);
    show(); // changing the flags hides a top-level window
    m_ui.置顶->setText(makeTop ? QStringLiteral("不置顶") : QStringLiteral("置顶"));
}

// The notice is for a device that refuses the dialog; a cancelled dialog
// changes nothing and says nothing.
void CaptureWindow::showDeviceDialog(bool source)
{
    DialogResult result = DialogResult::Cancelled;
    if (!m_waits.run([&] {
            result = source ? m_ui.V1->ShowSourceDialog() : m_ui.V1->ShowCompressionDialog();
        }))
        return;
    if (result == DialogResult::Refused) {
        m_waits.run([] {
            plainBox(QMessageBox::Information, QStringLiteral("提示"),
                     QStringLiteral("硬件不支持此功能或未初始化！"), QMessageBox::Ok);
        });
        return;
    }
    syncSourceList();
}

// 组合框1 follows the source V1 shows.
void CaptureWindow::syncSourceList()
{
    const int current = m_ui.V1->DeviceIndex() - 1;
    if (current >= 0 && current < m_ui.组合框1->count())
        m_ui.组合框1->setCurrentIndex(current);
}

// Another entry of 组合框1 switches V1 to that source; a recording goes on
// in a new file.
void CaptureWindow::sourceChosen(int comboIndex)
{
    const int index = comboIndex + 1;
    if (index < 1 || index == m_ui.V1->DeviceIndex())
        return;
    const bool wasCapturing = m_ui.V1->isCapturing();
    m_ui.V1->SetDeviceIndex(index);
    m_ui.V1->SetPreview(true, kPreviewPeriodMs);
    sourceChanged(wasCapturing);
}

// A folder opens in the desktop's file manager; without one, the user is
// told where it is.
void CaptureWindow::openFolder(const QString& folder)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return;
    notify(QStringLiteral("无法打开文件管理器。文件夹在：\r\n%1").arg(QDir::toNativeSeparators(folder)));
}

// A failing source is shown in 录像状态 while nothing records (V1 draws the
// reason over the picture as well); the notice goes when it runs again.
void CaptureWindow::sourceStateChanged()
{
    if (m_recording != Recording::Idle)
        return;
    if (m_ui.V1->sourceState() == CaptureDevice::SourceState::Failed) {
        m_ui.录像状态->setText(QStringLiteral("无信号：") + m_ui.V1->LastError());
        m_sourceNoticeShown = true;
    } else if (m_sourceNoticeShown && m_ui.V1->sourceState() == CaptureDevice::SourceState::Running) {
        m_ui.录像状态->clear();
        m_sourceNoticeShown = false;
    }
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
// A photo that could not be written gets no thumbnail; the first failure of
// the burst is told once, at its end.
bool CaptureWindow::shootBurst(int count)
{
    const QDateTime start = QDateTime::currentDateTime();
    const QString folder = appState().photoFolder;
    Error failure;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        if (m_ui.拍照音->isChecked())
            m_sound->playWav(m_shutterSound);
        const QString path =
            uniquePathInFolder(folder, [&](int part) { return photoFileName(start, part); });
        if (path.isEmpty()) {
            ++failed;
            failure = {ErrorCode::Io, QStringLiteral("照片文件夹 %1 里没有可用的文件名。").arg(folder)};
        } else if (!m_ui.V1->SaveFrame(path)) {
            ++failed;
            if (!failure.failed())
                failure = m_ui.V1->lastFailure();
        } else {
            addPhotoToStrip(path);
            m_thumbnails->Redraw();
        }
        if (!pause(250))
            return false;
    }
    if (failed > 0) {
        m_ui.透8->setText(QStringLiteral("拍照失败"));
        return notify(QStringLiteral("有 %1 张照片没有保存：\r\n%2").arg(failed).arg(failure.text));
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
    const QString name = QFileInfo(path).fileName();
    m_thumbnails->AddItem(readFile(path), photoCaption(name));
    m_photoNames.append(name);
}

void CaptureWindow::showPhoto(int index)
{
    if (m_ui.TP1->isHidden())
        m_ui.TP1->show();
    const QImage photo =
        QImage::fromData(readFile(appState().photoFolder + m_photoNames.value(index - 1)));
    m_ui.TP1->setPixmap(QPixmap::fromImage(photo));
}

void CaptureWindow::photoMenu(int index)
{
    if (index < 1)
        return;
    m_menuItem = index;
    appState().currentPhotoPath = appState().photoFolder + m_photoNames.value(index - 1);
    m_ui.picedit->popup(QCursor::pos());
}

void CaptureWindow::listAllPhotos()
{
    m_thumbnails->Clear();
    m_photoNames.clear();
    const QString folder = appState().photoFolder;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.bmp")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names)
        addPhotoToStrip(folder + name);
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
    if (m_menuItem >= 1 && m_menuItem <= m_photoNames.size())
        m_photoNames.removeAt(m_menuItem - 1);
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
    switch (m_recording) {
    case Recording::Idle:
        startRecording();
        break;
    case Recording::Starting:
        cancelStart(); // nothing records yet: no question
        break;
    case Recording::Pausing:
        if (m_chainStopped)
            break; // stopped already; the pause runs out
        stopByUser();
        break;
    case Recording::Running:
    case Recording::Continuing:
        stopByUser();
        break;
    }
}

void CaptureWindow::startRecording()
{
    m_recording = Recording::Starting;
    m_chainStopped = false;
    m_sourceNoticeShown = false;
    m_elapsed = 1;
    m_ui.拍照->setEnabled(false);
    m_ui.启动开始录像->setText(kStopCaption);
    m_ui.录像状态->setText(QStringLiteral("正在开始录像…"));
    beginFile();
}

// Asks V1 for a new file; while the source is not yet delivering it tries
// again every 1.5 s (saying why in 录像状态). Anything else is a failure.
// captureStarted tells how the file's start went.
void CaptureWindow::beginFile()
{
    if (m_beginningFile)
        return; // the loop under way tries again with whatever V1 shows now
    m_beginningFile = true;
    const QPointer<CaptureWindow> self(this);
    tryToBeginFile();
    if (self)
        m_beginningFile = false;
}

void CaptureWindow::tryToBeginFile()
{
    while (m_recording == Recording::Starting || m_recording == Recording::Continuing) {
        // A free name: two starts within one second may draw the same one.
        m_recordingPath = uniqueTimestampedPath(appState().videoFolder, 0, QStringLiteral("Avi"));
        if (m_recordingPath.isEmpty()) {
            failRecording({ErrorCode::Io, QStringLiteral("录像文件夹 %1 里没有可用的文件名。")
                                              .arg(appState().videoFolder)});
            return;
        }
        if (m_ui.V1->StartCapture(false, m_recordingPath, kRecordFramePeriodMs, false, false,
                                  false, -1))
            return;
        const Error error = m_ui.V1->lastFailure();
        if (error.code != ErrorCode::SourceFailed && error.code != ErrorCode::Busy) {
            failRecording(error);
            return;
        }
        m_ui.录像状态->setText(QStringLiteral("等待视频源：") + error.text);
        if (!pause(1500))
            return;
    }
}

void CaptureWindow::captureStarted(const QString& path, const Error& error)
{
    if (path.isEmpty() || path != m_recordingPath ||
        (m_recording != Recording::Starting && m_recording != Recording::Continuing))
        return; // a start that was cancelled meanwhile
    if (error.failed()) {
        failRecording(error);
        return;
    }
    if (m_recording == Recording::Continuing) {
        m_recording = Recording::Running; // the clocks never stopped
        return;
    }
    m_ui.录像状态->clear();
    if (!pause(1000) || m_recording != Recording::Starting)
        return;
    m_elapsedClock.start(1000);
    const qint64 limit = recordingLimitMs(m_ui.分->text(), m_ui.秒->text());
    if (m_ui.是否限时->isChecked() && recordingLimitApplies(limit))
        m_limitClock.start(int(std::min<qint64>(limit, std::numeric_limits<int>::max())));
    m_recording = Recording::Running;
}

// The capture stopped by itself (a write failed, the disk is full).
void CaptureWindow::captureEnded(const Error& error)
{
    if (m_recording != Recording::Running && m_recording != Recording::Continuing)
        return;
    if (error.failed())
        failRecording(error);
    else
        showStopped(QStringLiteral("录像已停止"));
}

void CaptureWindow::fileFinished(const QString& path, const Error& error)
{
    if (!error.failed())
        return;
    m_ui.录像状态->setText(QStringLiteral("录像文件没有完成"));
    notify(QStringLiteral("录像文件 %1 没有正常完成：\r\n%2")
               .arg(QFileInfo(path).fileName(), error.text));
}

// A new source or format: the recording goes on in a new file of the new
// source (its clocks run on); a start under way starts again.
void CaptureWindow::sourceChanged(bool wasCapturing)
{
    syncSourceList();
    if (m_recording == Recording::Running && wasCapturing) {
        m_recording = Recording::Continuing;
        beginFile();
    } else if (m_recording == Recording::Starting || m_recording == Recording::Continuing) {
        beginFile();
    }
}

void CaptureWindow::cancelStart()
{
    m_ui.V1->StopCapture();
    showStopped(QStringLiteral("录像已取消"));
}

// Nothing records: the controls return to their stopped state, 录像状态 and
// one message say why.
void CaptureWindow::failRecording(const Error& error)
{
    m_ui.V1->StopCapture();
    showStopped(QStringLiteral("录像失败：") + error.text);
    notify(QStringLiteral("录像没有成功：\r\n") + error.text);
}

void CaptureWindow::showStopped(const QString& status)
{
    m_elapsedClock.stop();
    m_limitClock.stop();
    m_recording = Recording::Idle;
    m_chainStopped = false;
    m_ui.拍照->setEnabled(true);
    m_ui.启动开始录像->setText(kStartCaption);
    m_ui.录像状态->setText(status);
}

void CaptureWindow::elapsedTick()
{
    m_ui.录像状态->setText(elapsedText(m_elapsed));
    ++m_elapsed;
}

void CaptureWindow::stopByUser()
{
    QMessageBox::StandardButton answer = QMessageBox::No;
    if (!m_waits.run([&] {
            answer = plainBox(QMessageBox::Question, QStringLiteral("温馨提示："),
                              QStringLiteral("录像正在进行中，您确认要停止录像？"),
                              QMessageBox::Yes | QMessageBox::No);
        }) ||
        answer != QMessageBox::Yes || m_recording == Recording::Idle)
        return;
    // Stopped during the pause after a limit: the chain ends there.
    const bool pausing = m_recording == Recording::Pausing;
    m_ui.V1->StopCapture();
    showStopped(QStringLiteral("录像已停止"));
    if (pausing) {
        m_recording = Recording::Pausing;
        m_chainStopped = true;
    }
}

void CaptureWindow::stopByLimit()
{
    m_elapsedClock.stop();
    m_limitClock.stop();
    m_ui.V1->StopCapture();
    m_recording = Recording::Pausing;
    if (!pause(5000))
        return;
    const bool chain = !m_chainStopped && m_ui.是否连续->isChecked() && m_ui.是否限时->isChecked();
    showStopped(QStringLiteral("录像已停止"));
    if (chain)
        startRecording();
}

} // namespace orvalo
