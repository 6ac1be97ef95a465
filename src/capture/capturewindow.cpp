#include "capture/capturewindow.h"
#include "skin/panelledwindow.h"

#include "capture/capturelayout.h"
#include "capture/capturerules.h"
#include "capture/folderopener.h"
#include "convert/convertwindow.h"
#include "core/appstate.h"
#include "core/background.h"
#include "core/datetimetext.h"
#include "core/messagebox.h"
#include "device/sourcelist.h"
#include "deviceui/capturedevice.h"
#include "deviceui/codecoffer.h"
#include "media/videoencoder.h"
#include "platform/soundoutput.h"
#include "skin/skinengine.h"
#include "skin/skinpanel.h"
#include "skin/thumbnaillist.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <limits>
#include <type_traits>

namespace orvalo {

namespace {

const QString kStartCaption = QStringLiteral("开始录像");
const QString kStopCaption = QStringLiteral("停止录像");
// While a start waits for its source nothing is written yet: the button
// calls the start off.
const QString kCancelCaption = QStringLiteral("取消录像");
const QString kShootCaption = QStringLiteral("拍 照");
const QString kShootingCaption = QStringLiteral("拍照中");
// The status line's short form of CaptureEngine::kNoDevice (the picture
// area shows the whole text); "--source" starts the second line, so that no
// line break splits it.
const QString kNoDeviceStatus = QStringLiteral("未找到视频设备，请用\n--source 加网络摄像头");
constexpr int kPreviewPeriodMs = 66;
constexpr int kRecordFramePeriodMs = 66;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A plain, task-modal message box without owner, opened on the heap;
// `answered` gets the button pressed (NoButton when closed otherwise) while
// `window` lives. The box goes with `window`.
void openPlainBox(QWidget* window, QMessageBox::Icon icon, const QString& title,
                  const QString& text, QMessageBox::StandardButtons buttons,
                  std::function<void(QMessageBox::StandardButton)> answered = {})
{
    auto* box = new QMessageBox(icon, title, text, buttons);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    if (QAbstractButton* ok = box->button(QMessageBox::Ok))
        ok->setText(QStringLiteral("确定"));
    if (QAbstractButton* yes = box->button(QMessageBox::Yes))
        yes->setText(QStringLiteral("是(&Y)"));
    if (QAbstractButton* no = box->button(QMessageBox::No))
        no->setText(QStringLiteral("否(&N)"));
    QObject::connect(window, &QObject::destroyed, box, &QObject::deleteLater);
    if (answered)
        QObject::connect(box, &QDialog::finished, window,
                         [box, answered] { answered(box->standardButton(box->clickedButton())); });
    box->show();
}

// As much of `text` as fits `label` (word wrap, its height), with "…" where
// it was cut.
QString fittedText(const QLabel* label, const QString& text)
{
    const QFontMetrics metrics(label->font());
    const QRect room(0, 0, label->width(), label->height());
    const auto fits = [&](const QString& t) {
        const QRect needed = metrics.boundingRect(room, Qt::TextWordWrap | Qt::AlignLeft, t);
        return needed.width() <= room.width() && needed.height() <= room.height();
    };
    if (fits(text))
        return text;
    QString cut = text;
    while (!cut.isEmpty() && !fits(cut + QStringLiteral("…")))
        cut.chop(1);
    return cut + QStringLiteral("…");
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
    m_clockDelay.setSingleShot(true);
    connect(&m_clockDelay, &QTimer::timeout, this, [this] { m_elapsedClock.start(1000); });
    connect(&m_countdownClock, &QTimer::timeout, this, &CaptureWindow::countdownTick);
    connect(&m_elapsedClock, &QTimer::timeout, this, &CaptureWindow::elapsedTick);
    connect(&m_limitClock, &QTimer::timeout, this, &CaptureWindow::stopByLimit);
    connect(&m_relistClock, &QTimer::timeout, this, &CaptureWindow::relistSources);
    m_openRetry.setSingleShot(true);
    connect(&m_openRetry, &QTimer::timeout, this, &CaptureWindow::openRetryDue);
    m_photoStep.setSingleShot(true);
    connect(&m_photoStep, &QTimer::timeout, this, &CaptureWindow::photoStepDue);
    m_beginRetry.setSingleShot(true);
    connect(&m_beginRetry, &QTimer::timeout, this, [this] {
        if (!m_closing)
            tryToBeginFile();
    });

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
    // The camera in the largest mode up to 1280 × 720 that keeps 25 pictures
    // a second.
    v1->setModeGoal({1280, 720, true, 25});
    connect(v1, &CaptureDevice::captureStarted, this, &CaptureWindow::captureStarted);
    connect(v1, &CaptureDevice::captureEnded, this, &CaptureWindow::captureEnded);
    connect(v1, &CaptureDevice::fileFinished, this, &CaptureWindow::fileFinished);
    connect(v1, &CaptureDevice::sourceChanged, this, &CaptureWindow::sourceChanged);
    connect(v1, &CaptureDevice::sourceStateChanged, this, &CaptureWindow::sourceStateChanged);
    connect(v1, &CaptureDevice::compressorChecked, this, [this] {
        if (m_opening == Opening::CheckingCompressor && !m_closing)
            openCompressorStep();
    });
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
    refreshControls();
}

CaptureWindow::~CaptureWindow()
{
    m_closing = true;
    m_relistClock.stop();
    m_countdownClock.stop();
    m_elapsedClock.stop();
    m_limitClock.stop();
    m_clockDelay.stop();
    m_openRetry.stop();
    m_photoStep.stop();
    m_beginRetry.stop();
    // A listing still running in the background finds this window gone and
    // is dropped (runInBackground).
}

// Every step still due is called off; the window's dialogs go with it.
void CaptureWindow::closeEvent(QCloseEvent* event)
{
    m_closing = true;
    m_relistClock.stop();
    m_countdownClock.stop();
    m_elapsedClock.stop();
    m_limitClock.stop();
    m_clockDelay.stop();
    m_openRetry.stop();
    m_photoStep.stop();
    m_beginRetry.stop();
    QWidget::closeEvent(event);
}

bool CaptureWindow::notify(const QString& text)
{
    if (m_closing || appState().quitting.load())
        return false;
    openSkinnedMessageBox(this, text, QStringLiteral("提示"), kStyleOk);
    return true;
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

// Opening the device: each step starts from the event loop when the one
// before it has ended (a background listing, a retry period, V1's
// compressorChecked), so the UI thread never waits in between.
void CaptureWindow::startOpenVideo()
{
    if (m_opening != Opening::Idle)
        return; // the device is opened once per window
    m_ui.打开视频->setEnabled(false);
    openListStep();
}

// The sources are read in the background (it opens every video node);
// without any, again after a second, so a camera plugged in later is found.
void CaptureWindow::openListStep()
{
    m_opening = Opening::Listing;
    runInBackground(
        this, [] { return listSources(); },
        [this](const QList<SourceSpec>& sources) {
            if (m_closing)
                return;
            if (connectSources(sources))
                openPreviewStep();
            else
                m_openRetry.start(1000);
        });
}

// A source that fails is tried again every second; meanwhile the user may
// choose another one, whose preview then lets the opening go on.
void CaptureWindow::openPreviewStep()
{
    m_opening = Opening::Previewing;
    if (!m_ui.V1->SetPreview(true, kPreviewPeriodMs)) {
        m_openRetry.start(1000);
        return;
    }
    refreshControls();
    // The preview settles before the compressor's answer is looked at.
    m_opening = Opening::Settling;
    m_openRetry.start(1500);
}

// The compressor check of V1 runs in the background; its answer decides,
// taken now or when compressorChecked comes.
void CaptureWindow::openCompressorStep()
{
    m_opening = Opening::CheckingCompressor;
    const CaptureDevice::CompressorState compressor = m_ui.V1->compressorState();
    if (compressor == CaptureDevice::CompressorState::Unknown)
        return;
    m_opening = Opening::Done;
    if (compressor == CaptureDevice::CompressorState::Failed)
        openCodecInstallerOffer(this);
    else
        chooseCompressor();
}

// The step a retry period (or the settling pause) leads back to.
void CaptureWindow::openRetryDue()
{
    if (m_closing)
        return;
    switch (m_opening) {
    case Opening::Listing:
        openListStep();
        break;
    case Opening::Previewing:
        openPreviewStep();
        break;
    case Opening::Settling:
        openCompressorStep();
        break;
    default:
        break;
    }
}

// Fills 组合框1 with the sources (the names CaptureDevice gives each source,
// read without connecting every source in turn), in source order, and connects
// the first. With none, the list says "无视频设备" and V1 and the status line
// say how to add one; false then.
bool CaptureWindow::connectSources(const QList<SourceSpec>& sources)
{
    CaptureDevice* v1 = m_ui.V1;
    const int n = int(sources.size());
    fillSourceList(sources);
    m_sourcesListed = true;
    m_ui.打开视频->hide();
    if (n >= 1) {
        m_ui.组合框1->setCurrentIndex(0);
        v1->SetDeviceIndex(1);
    } else {
        m_ui.组合框1->setPlaceholderText(QStringLiteral("无视频设备"));
        m_ui.组合框1->setCurrentIndex(-1);
        if (v1->sourceState() != CaptureDevice::SourceState::Missing)
            v1->SetDeviceIndex(1); // V1 shows that there is none, and how to add one
    }
    sourceStateChanged();
    if (n >= 1 && !m_relistClock.isActive())
        m_relistClock.start(1000);
    return n >= 1;
}

// UI thread. 组合框1 gets `sources`, in source order, with V1's source
// selected when it is among them.
void CaptureWindow::fillSourceList(const QList<SourceSpec>& sources)
{
    m_sourceTexts.clear();
    m_ui.组合框1->clear();
    for (int i = 0; i < sources.size(); ++i) {
        m_sourceTexts.append(sources[i].text);
        m_ui.组合框1->addItem(sources[i].name);
        m_ui.组合框1->setItemData(i, sourceDescription(sources[i]), Qt::ToolTipRole);
    }
    m_ui.组合框1->setPlaceholderText(sources.isEmpty() ? QStringLiteral("无视频设备") : QString());
    syncSourceList();
}

// Every second once the sources are listed: the list is read again in the
// background (it opens every video node), and 组合框1 changes only when
// the sources did: a camera plugged in appears, one pulled out goes (V1
// keeps waiting for its own and takes it up again when it is back).
void CaptureWindow::relistSources()
{
    if (m_relisting || m_closing)
        return;
    m_relisting = true;
    runInBackground(
        this, [] { return listSources(); },
        [this](const QList<SourceSpec>& sources) {
            m_relisting = false;
            if (m_closing)
                return;
            QStringList texts;
            for (const SourceSpec& source : sources)
                texts.append(source.text);
            if (texts == m_sourceTexts)
                return;
            // A list open in the user's hand is left alone until it closes.
            if (m_ui.组合框1->view() && m_ui.组合框1->view()->isVisible())
                return;
            fillSourceList(sources);
            refreshControls();
        });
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
    openPlainBox(this, QMessageBox::NoIcon, QStringLiteral("信息："),
                 QStringLiteral("没有安装视频压缩组件！"), QMessageBox::Ok,
                 [this](QMessageBox::StandardButton) {
                     if (!m_closing)
                         showDeviceDialog(false);
                 });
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
    if (m_closing)
        return;
    // The dialog belongs to V1, a child of this window: it answers while the
    // window lives, and not at all once it has gone.
    const QPointer<CaptureWindow> self(this);
    auto answered = [self](DialogResult result) {
        if (!self || self->m_closing)
            return;
        // A source chosen while the first one never ran gets its preview at once.
        if (result == DialogResult::Accepted)
            self->m_ui.V1->SetPreview(true, kPreviewPeriodMs);
        self->syncSourceList();
        self->refreshControls();
    };
    const DialogResult opened = source ? m_ui.V1->ShowSourceDialog(std::move(answered))
                                       : m_ui.V1->ShowCompressionDialog(std::move(answered));
    if (opened == DialogResult::Refused)
        openPlainBox(this, QMessageBox::Information, QStringLiteral("提示"),
                     QStringLiteral("硬件不支持此功能或未初始化！"), QMessageBox::Ok);
}

// 组合框1 follows the source V1 shows.
void CaptureWindow::syncSourceList()
{
    const QString text = m_ui.V1->SourceText();
    m_ui.组合框1->setCurrentIndex(text.isEmpty() ? -1 : int(m_sourceTexts.indexOf(text)));
}

// Another entry of 组合框1 switches V1 to that source; a recording goes on
// in a new file.
void CaptureWindow::sourceChosen(int comboIndex)
{
    const QString text = m_sourceTexts.value(comboIndex);
    if (text.isEmpty() || text == m_ui.V1->SourceText())
        return;
    // The entry's place in the sources as they are now (cameras come and go).
    const QList<SourceSpec> sources = listSources();
    int index = 0;
    for (int i = 0; i < sources.size() && index == 0; ++i)
        if (sources[i].text == text)
            index = i + 1;
    if (index == 0) {
        syncSourceList(); // it has gone meanwhile
        return;
    }
    const bool wasCapturing = m_ui.V1->isCapturing();
    m_ui.V1->SetDeviceIndex(index);
    m_ui.V1->SetPreview(true, kPreviewPeriodMs);
    sourceChanged(wasCapturing);
    refreshControls();
}

// A folder opens in the desktop's file manager; when that fails (no file
// manager, no xdg-open), the user is told where the folder is.
void CaptureWindow::openFolder(const QString& folder)
{
    openFolderWithSystem(folder, this, [this, folder](bool opened) {
        if (!opened && !m_closing)
            notify(QStringLiteral("无法打开文件管理器。文件夹在：\r\n%1")
                       .arg(QDir::toNativeSeparators(folder)));
    });
}

// What the source does shows in 录像状态 while nothing records (V1 draws
// it over the picture as well): no source at all, or a failing one and
// why; the notice goes when it runs again. 拍照 follows the source.
void CaptureWindow::sourceStateChanged()
{
    syncSourceList(); // a camera back under another node is selected there
    refreshControls();
    if (m_recording != Recording::Idle)
        return;
    const CaptureDevice::SourceState state = m_ui.V1->sourceState();
    if (state == CaptureDevice::SourceState::Missing) {
        setStatus(kNoDeviceStatus);
        m_sourceNoticeShown = true;
    } else if (state == CaptureDevice::SourceState::Failed) {
        // What V1 draws over the picture, on one line.
        setStatus(m_ui.V1->statusText().replace('\n', QStringLiteral("：")));
        m_sourceNoticeShown = true;
    } else if (m_sourceNoticeShown && state == CaptureDevice::SourceState::Running) {
        setStatus(QString());
        m_sourceNoticeShown = false;
    }
}

// Every control that starts something works exactly when it can act now:
// drawn from the device (sources listed, a source connected, pictures
// coming), the recording and the photos under way.
void CaptureWindow::refreshControls()
{
    const bool connected = m_sourcesListed && m_ui.V1->DeviceIndex() > 0;
    const bool delivering = m_ui.V1->sourceState() == CaptureDevice::SourceState::Running;
    const bool idle = m_recording == Recording::Idle;
    m_ui.组合框1->setEnabled(m_sourcesListed && m_ui.组合框1->count() > 0 && !m_shooting);
    m_ui.画质调节->setEnabled(connected && !m_shooting);
    m_ui.压缩设置->setEnabled(connected && !m_shooting);
    m_ui.拍照->setEnabled(connected && delivering && idle && !m_shooting);
    m_ui.拍照->setText(m_shooting ? kShootingCaption : kShootCaption);
    m_ui.启动开始录像->setEnabled(connected && !m_shooting);
    m_ui.启动开始录像->setText(idle                                 ? kStartCaption
                               : m_recording == Recording::Starting ? kCancelCaption
                                                                    : kStopCaption);
}

void CaptureWindow::setStatus(const QString& text)
{
    m_ui.录像状态->setToolTip(text);
    m_ui.录像状态->setText(fittedText(m_ui.录像状态, text));
}

// ---------------------------------------------------------------- photos

void CaptureWindow::takePhotos()
{
    if (m_shooting || !m_ui.拍照->isEnabled() || m_closing)
        return;
    if (m_ui.Fb1->isHidden()) {
        m_ui.Fb1->show();
        relayout();
    }
    m_shooting = true;
    refreshControls();
    const int delay = photoDelaySeconds(m_ui.拍照延时->isChecked(), m_ui.延时秒->text());
    if (delay > 0) {
        m_countdown = 0;
        m_countdownSeconds = delay;
        m_countdownClock.start(1000);
        m_shootingStep = Shooting::Countdown;
        m_photoStep.start(delay * 1000);
        return;
    }
    beginBurst();
}

void CaptureWindow::photoStepDue()
{
    if (m_closing)
        return;
    if (m_shootingStep == Shooting::Countdown)
        beginBurst();
    else if (m_shootingStep == Shooting::Burst && m_burst.taken < m_burst.count)
        shootBurstPhoto();
    else if (m_shootingStep == Shooting::Burst)
        endBurst();
}

// One time part for the whole burst; each photo's random part is above the
// previous one's (nextPhotoPath), so the names sort in shooting order and a
// burst never overwrites a photo. The photos come 250 ms apart.
void CaptureWindow::beginBurst()
{
    m_shootingStep = Shooting::Burst;
    m_burst = Burst{};
    m_burst.start = QDateTime::currentDateTime();
    m_burst.folder = appState().photoFolder;
    m_burst.count = photoBurstCount(m_ui.拍照连拍->isChecked(), m_ui.连拍张->text());
    if (m_burst.count > 0)
        shootBurstPhoto();
    else
        endBurst();
}

// A photo that could not be written gets no thumbnail; the first failure of
// the burst is told once, at its end, and stays in the status line.
void CaptureWindow::shootBurstPhoto()
{
    Burst& b = m_burst;
    if (m_ui.拍照音->isChecked())
        m_sound->playWav(m_shutterSound);
    const QString path = nextPhotoPath(b.folder, b.start, b.part, b.count - b.taken);
    if (path.isEmpty()) {
        ++b.failed;
        b.failure = {ErrorCode::Io,
                     QStringLiteral("照片文件夹 %1 里没有可用的文件名。").arg(b.folder)};
    } else if (!m_ui.V1->SaveFrame(path)) {
        ++b.failed;
        if (!b.failure.failed())
            b.failure = m_ui.V1->lastFailure();
    } else {
        addPhotoToStrip(path);
        m_thumbnails->Redraw();
    }
    ++b.taken;
    m_photoStep.start(250);
}

void CaptureWindow::endBurst()
{
    m_shootingStep = Shooting::Idle;
    m_shooting = false;
    refreshControls();
    if (m_burst.failed > 0) {
        setStatus(QStringLiteral("拍照失败：") + m_burst.failure.text);
        notify(QStringLiteral("有 %1 张照片没有保存：\r\n%2")
                   .arg(m_burst.failed)
                   .arg(m_burst.failure.text));
    }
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
    ConvertWindow::openModal(this);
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
    case Recording::Running:
    case Recording::Continuing:
        stopByUser();
        break;
    }
}

void CaptureWindow::startRecording()
{
    m_recording = Recording::Starting;
    m_sourceNoticeShown = false;
    m_elapsed = 0;
    refreshControls();
    setStatus(QStringLiteral("正在开始录像…"));
    beginFile();
}

// Asks V1 for a new file; while the source is not yet delivering it tries
// again every 1.5 s (saying why in 录像状态). Anything else is a failure.
// captureStarted tells how the file's start went.
void CaptureWindow::beginFile()
{
    m_beginRetry.stop(); // tried now, with whatever V1 shows now
    tryToBeginFile();
}

// The next file's name: free now (two starts within one second may draw the
// same date-time name). False, with the recording failed, when none is left.
bool CaptureWindow::takeRecordingName()
{
    m_recordingPath = uniqueTimestampedPath(appState().videoFolder, 0, QStringLiteral("Avi"));
    if (!m_recordingPath.isEmpty())
        return true;
    failRecording(
        {ErrorCode::Io,
         QStringLiteral("录像文件夹 %1 里没有可用的文件名。").arg(appState().videoFolder)});
    return false;
}

// One try; a source not delivering yet brings the next one 1.5 s later.
void CaptureWindow::tryToBeginFile()
{
    if (m_beginningFile || m_closing ||
        (m_recording != Recording::Starting && m_recording != Recording::Continuing))
        return; // a try under way (V1 reports from inside StartCapture) goes on by itself
    m_beginningFile = true;
    const QPointer<CaptureWindow> self(this);
    // A free name: two starts within one second may draw the same one.
    const bool named = takeRecordingName();
    const bool started =
        named && m_ui.V1->StartCapture(false, m_recordingPath, kRecordFramePeriodMs, false, false,
                                       false, -1);
    if (!self)
        return;
    m_beginningFile = false;
    if (!named || started)
        return;
    const Error error = m_ui.V1->lastFailure();
    // A source that does not deliver yet (failing, a camera in use or
    // pulled out) is waited for; anything else fails the recording.
    if (error.code != ErrorCode::SourceFailed && error.code != ErrorCode::Busy &&
        error.code != ErrorCode::NotFound) {
        failRecording(error);
        return;
    }
    if (m_recording != Recording::Starting && m_recording != Recording::Continuing)
        return; // called off meanwhile
    setStatus(QStringLiteral("等待视频源：") + error.text);
    m_beginRetry.start(1500);
}

// V1 says how a file's start went. From here on the recording runs: its
// clock starts a second later (the elapsed time of the first file), and its
// time limit counts from each file's own start, so the files of a chain are
// of equal length.
void CaptureWindow::captureStarted(const QString& path, const Error& error)
{
    if (path.isEmpty() || path != m_recordingPath || m_recording == Recording::Idle)
        return; // a start that was cancelled meanwhile
    if (error.failed()) {
        failRecording(error);
        return;
    }
    const Recording before = m_recording;
    m_recording = Recording::Running;
    if (before == Recording::Starting) {
        setStatus(QString());
        m_clockDelay.start(1000);
    } else if (before == Recording::Running) {
        m_elapsed = 0; // the next file of a chain
    } else if (m_elapsedClock.isActive()) {
        setStatus(elapsedText(m_elapsed)); // the clock runs on over a new source
    }
    startLimitClock();
    refreshControls();
}

void CaptureWindow::startLimitClock()
{
    m_limitClock.stop();
    const qint64 limit = recordingLimitMs(m_ui.分->text(), m_ui.秒->text());
    if (m_ui.是否限时->isChecked() && recordingLimitApplies(limit))
        m_limitClock.start(int(std::min<qint64>(limit, std::numeric_limits<int>::max())));
}

// The capture stopped by itself (a write failed, the disk is full), in
// whatever state the window is: V1 no longer records.
void CaptureWindow::captureEnded(const Error& error)
{
    if (m_recording == Recording::Idle)
        return;
    if (error.code == ErrorCode::NotFound) {
        // The camera was pulled out: V1 has finished the file with what it
        // recorded (fileFinished tells if that failed).
        // A file that got no picture is gone (V1 removes it).
        const QString path = m_recordingPath;
        showStopped(QStringLiteral("录像已停止：") + error.text);
        notify(QFileInfo::exists(path)
                   ? QStringLiteral("摄像头已断开，录像已停止。\r\n已录下的部分保存在：\r\n%1")
                         .arg(QDir::toNativeSeparators(path))
                   : QStringLiteral("摄像头已断开，录像已停止，没有录下画面。"));
        return;
    }
    if (error.failed())
        failRecording(error);
    else
        showStopped(QStringLiteral("录像已停止"));
}

void CaptureWindow::fileFinished(const QString& path, const Error& error)
{
    if (!error.failed())
        return;
    setStatus(QStringLiteral("录像文件没有完成"));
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
        m_limitClock.stop(); // it starts again with the new file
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
    m_beginRetry.stop();
    m_elapsedClock.stop();
    m_clockDelay.stop();
    m_limitClock.stop();
    m_recording = Recording::Idle;
    refreshControls();
    setStatus(status);
}

// The clock shows only while V1 really captures; an end it reports is on
// its way (captureEnded) and resets the window.
void CaptureWindow::elapsedTick()
{
    if (!m_ui.V1->isCapturing())
        return;
    ++m_elapsed;
    setStatus(elapsedText(m_elapsed));
}

void CaptureWindow::stopByUser()
{
    openPlainBox(this, QMessageBox::Question, QStringLiteral("温馨提示："),
                 QStringLiteral("录像正在进行中，您确认要停止录像？"),
                 QMessageBox::Yes | QMessageBox::No, [this](QMessageBox::StandardButton answer) {
                     if (answer != QMessageBox::Yes || m_recording == Recording::Idle || m_closing)
                         return;
                     m_ui.V1->StopCapture();
                     showStopped(QStringLiteral("录像已停止"));
                 });
}

// The limit of a file is up. A continuous recording goes on into the next
// file without a pause: V1 makes it while the current file records and
// switches between two pictures, so no footage is lost between the files.
// Otherwise the recording ends here.
void CaptureWindow::stopByLimit()
{
    if (m_recording != Recording::Running)
        return;
    if (!(m_ui.是否连续->isChecked() && m_ui.是否限时->isChecked())) {
        m_ui.V1->StopCapture();
        showStopped(QStringLiteral("录像已停止"));
        return;
    }
    if (!takeRecordingName())
        return;
    if (!m_ui.V1->ContinueCapture(m_recordingPath))
        failRecording(m_ui.V1->lastFailure());
}

} // namespace orvalo
