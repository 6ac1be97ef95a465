#include "surveillance/surveillancewindow.h"
#include "skin/panelledwindow.h"

#include "device/capturedevice.h"
#include "device/codecoffer.h"
#include "core/datetimetext.h"
#include "core/appstate.h"
#include "core/pumpwait.h"
#include "core/settings.h"
#include "media/bitmap.h"
#include "platform/soundoutput.h"
#include "skin/skinengine.h"
#include "skin/skinpanel.h"
#include "store/framecodec.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace orvalo {

namespace {

const QString kTitle = QStringLiteral("监控防盗(监控、报警、拍照、录像)四合一");
const QString kSection = QStringLiteral("监控防盗");
constexpr int kPreviewPeriodMs = 66;
constexpr int kPreviewRetryMs = 2000;
constexpr int kWatchdogSilenceMs = 10000;
constexpr int kWatchdogRetryMs = 5000;
constexpr int kFlashStepMs = 500;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The capture hands frames to the line's throttle a few times per stored
// frame, so the throttle, not the capture's own slots, picks them (see
// linestore.h).
int deliveryPeriod(int framePeriod)
{
    return std::max(framePeriod / 4, 10);
}

} // namespace

template <typename F> bool SurveillanceWindow::nestedLoop(F loop)
{
    ++m_nestedLoops;
    loop();
    --m_nestedLoops;
    if (!m_closing)
        return true;
    if (m_nestedLoops == 0 && m_deleteAfterLoops) {
        m_deleteAfterLoops = false;
        deleteLater(); // once the calling handler has returned to its loop
    }
    return false;
}

SurveillanceWindow::SurveillanceWindow(QWidget* owner)
    : QWidget(owner, Qt::Window),
      m_alarm({uptimeMs, [this] { return m_sound->filePlaying(); },
               [this](int line, const QString& sound) { playAlarmSound(line, sound); },
               [this](int line) { FlashPane(line); }})
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);
    buildSurveillanceWindowUi(this, m_ui);
    skinWindow(owner);

    // Every item of state starts anew with the window (the members' own
    // initial values): no lines, none selected, no recording, empty motion
    // state.
    const SurveillanceSettings settings = readSurveillanceSettings();
    m_alarmSounds = settings.alarmSounds;
    m_alarmIntervals = settings.alarmIntervals;
    m_segmentSeconds = settings.segmentSeconds;
    m_frameRateSetting = settings.frameRate;
    m_framePeriod = framePeriodFor(m_frameRateSetting);

    m_sound = new SoundOutput(this);
    for (int k = 1; k <= 4; ++k)
        m_alarmWavs[std::size_t(k - 1)] = readFile(QStringLiteral(":/sounds/alarm%1.wav").arg(k));

    for (int line = 1; line <= kLineCount; ++line) {
        CaptureDevice* device = m_ui.devices[std::size_t(line - 1)];
        auto store = std::make_unique<LineStore>(line, device);
        LineStore* target = store.get();
        // Capture thread.
        device->setFrameArrived(
            [target](std::span<const std::uint8_t> bmp) { target->StoreFrame(bmp); });
        m_lineStores[std::size_t(line - 1)] = std::move(store);
    }
    connectControls();

    m_displayClock.setObjectName(QStringLiteral("数据显示时钟"));
    m_alarmClock.setObjectName(QStringLiteral("报警时钟"));
    connect(&m_displayClock, &QTimer::timeout, this, &SurveillanceWindow::DisplayTick);
    connect(&m_alarmClock, &QTimer::timeout, this, &SurveillanceWindow::alarmTick);
    m_displayClock.start(1000);
    m_alarmClock.start(1000);

    resize(755, 481);
    LayoutLines();
    startCodecCheck();
}

SurveillanceWindow::~SurveillanceWindow()
{
    m_closing = true;
    m_displayClock.stop();
    m_alarmClock.stop();
    {
        std::scoped_lock lock(m_wakeMutex);
        m_wake.notify_all();
    }
    if (m_passThread.joinable())
        m_passThread.join();
    if (m_codecThread.joinable())
        m_codecThread.join();
    // The devices go first: their capture threads call into the line stores.
    for (CaptureDevice*& device : m_ui.devices) {
        device->setFrameArrived({});
        delete device;
        device = nullptr;
    }
}

void SurveillanceWindow::skinWindow(QWidget* owner)
{
    const WindowPanels panels = skinPanelledWindow(this, owner, false, m_ui.w1, m_ui.w2);
    m_panel1 = panels.picture;
    m_panel2 = panels.commands;
}

void SurveillanceWindow::connectControls()
{
    for (int line = 1; line <= kLineCount; ++line)
        connect(m_ui.radios[std::size_t(line - 1)], &QRadioButton::clicked, this,
                [this, line] { radioClicked(line); });
    connect(m_ui.摄像头数, &QPushButton::clicked, this, &SurveillanceWindow::AddCamera);
    // The dialogs' results are not used.
    connect(m_ui.视频输入, &QPushButton::clicked, this, [this] {
        if (const int n = firstCheckedLine())
            nestedLoop([this, n] { m_ui.devices[std::size_t(n - 1)]->ShowSourceDialog(); });
    });
    connect(m_ui.视频质量, &QPushButton::clicked, this, [this] {
        if (const int n = firstCheckedLine())
            nestedLoop([this, n] { m_ui.devices[std::size_t(n - 1)]->ShowFormatDialog(); });
    });
    connect(m_ui.拍照按钮, &QPushButton::clicked, this, &SurveillanceWindow::TakeLinePhoto);
    connect(m_ui.录像按钮, &QPushButton::clicked, this, &SurveillanceWindow::ToggleRecording);
    connect(m_ui.报警按钮, &QPushButton::clicked, this, &SurveillanceWindow::toggleAlarm);
    connect(m_ui.置顶按钮, &QPushButton::clicked, this, &SurveillanceWindow::toggleOnTop);
    // A choice of the user; selections made by SelectLine are not choices.
    connect(m_ui.系统报警声, &QComboBox::activated, this, &SurveillanceWindow::soundChosen);
    connect(m_ui.设置声音, &QPushButton::clicked, this, &SurveillanceWindow::chooseSoundFile);
    connect(m_ui.报警声间隔列表, &QComboBox::activated, this, &SurveillanceWindow::intervalChosen);
}

void SurveillanceWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutLines();
}

void SurveillanceWindow::closeEvent(QCloseEvent* event)
{
    if (m_nestedLoops > 0) {
        m_closing = true;
        m_displayClock.stop();
        m_alarmClock.stop();
        setAttribute(Qt::WA_DeleteOnClose, false);
        m_deleteAfterLoops = true;
    }
    QWidget::closeEvent(event);
}

// ---- Lines ----------------------------------------------------------------

void SurveillanceWindow::AddCamera()
{
    if (m_addingCamera || m_cameraCount >= kLineCount)
        return;
    for (QRadioButton* radio : m_ui.radios)
        radio->setChecked(false);
    const int n = ++m_cameraCount;
    const std::size_t i = std::size_t(n - 1);
    CaptureDevice* device = m_ui.devices[i];
    m_ui.radios[i]->setChecked(true);
    device->SetDeviceIndex(1);
    if (n == 1) {
        device->SetPreview(true, kPreviewPeriodMs);
        for (QWidget* w : std::initializer_list<QWidget*>{
                 m_ui.视频输入, m_ui.视频质量, m_ui.拍照按钮, m_ui.录像按钮, m_ui.报警按钮,
                 m_ui.系统报警声, m_ui.自定义报警声, m_ui.设置声音, m_ui.报警声间隔列表})
            w->setEnabled(true);
    } else {
        // Every line starts on the first source; the user picks this line's
        // camera here.
        if (!nestedLoop([device] { device->ShowSourceDialog(); }))
            return;
        device->SetPreview(true, kPreviewPeriodMs);
    }
    m_ui.摄像头数->setText(cameraButtonCaption(n));
    if (n == kLineCount)
        m_ui.摄像头数->setEnabled(false);
    SelectLine(n);

    // Until the source runs; further presses wait meanwhile (re-entry).
    m_addingCamera = true;
    while (!device->SetPreview(true, kPreviewPeriodMs)) {
        if (!nestedLoop([] { pumpWait(kPreviewRetryMs); }))
            return;
    }
    m_addingCamera = false;
    LayoutLines();
}

void SurveillanceWindow::LayoutLines()
{
    const LineLayout layout = orvalo::LayoutLines(width(), height(), m_cameraCount);
    const int top = m_ui.w1->y() > 0 ? m_ui.w1->y() : 32;
    m_ui.w1->setGeometry(6, top, layout.w1Width, layout.w1Height);
    m_ui.w2->setGeometry(layout.w2Left, top, width() - layout.w2Left - 6, layout.w2Height);
    for (int line = 1; line <= layout.placed; ++line) {
        const std::size_t i = std::size_t(line - 1);
        LinePane* pane = m_ui.panes[i];
        pane->setGeometry(
            QRect(layout.panePositions[i], QSize(layout.paneWidth, layout.paneHeight)));
        m_ui.devices[i]->setGeometry(2, 2, layout.paneWidth - 4, layout.paneHeight - 4);
        placePaneOverlay(m_ui, line);
    }
    for (int line = 1; line <= m_cameraCount; ++line) {
        m_ui.panes[std::size_t(line - 1)]->show();
        m_ui.radios[std::size_t(line - 1)]->show();
    }
    m_panel1->Redraw();
    m_panel2->Redraw();
}

void SurveillanceWindow::radioClicked(int line)
{
    for (int other = 1; other <= kLineCount; ++other)
        m_ui.radios[std::size_t(other - 1)]->setChecked(other == line);
    SelectLine(line);
}

int SurveillanceWindow::firstCheckedLine() const
{
    for (int line = 1; line <= kLineCount; ++line)
        if (m_ui.radios[std::size_t(line - 1)]->isChecked())
            return line;
    return 0;
}

void SurveillanceWindow::SelectLine(int line)
{
    if (line < 1 || line > kLineCount)
        return;
    for (LinePane* pane : m_ui.panes)
        pane->setLineColour(LinePane::normalColour());
    m_selectedLine = line;
    m_ui.panes[std::size_t(line - 1)]->setLineColour(LinePane::selectedColour());
    m_ui.视频输入->setText(QStringLiteral("输入(%1)").arg(line));
    m_ui.视频质量->setText(QStringLiteral("质量(%1)").arg(line));
    m_ui.拍照按钮->setText(QStringLiteral("拍照(%1)").arg(line));
    UpdateLineCaptions();
    const QString& sound = m_alarmSounds[std::size_t(line - 1)];
    if (!isAlarmSoundFile(sound)) {
        const int item = m_ui.系统报警声->findText(QStringLiteral("警声") + sound);
        if (item >= 0)
            m_ui.系统报警声->setCurrentIndex(item);
        m_ui.自定义报警声->clear();
    } else {
        m_ui.自定义报警声->setText(sound);
    }
    const QString& interval = m_alarmIntervals[std::size_t(line - 1)];
    if (!interval.isEmpty()) {
        const int item = m_ui.报警声间隔列表->findText(interval);
        if (item >= 0)
            m_ui.报警声间隔列表->setCurrentIndex(item);
    }
}

void SurveillanceWindow::UpdateLineCaptions()
{
    const int n = m_selectedLine;
    if (n < 1)
        return;
    const std::size_t i = std::size_t(n - 1);
    m_ui.录像按钮->setText(recordButtonCaption(n, !m_ui.recordingMarks[i]->isHidden()));
    m_ui.报警按钮->setText(alarmButtonCaption(n, !m_ui.alarmMarks[i]->isHidden()));
}

void SurveillanceWindow::TakeLinePhoto()
{
    m_ui.拍照按钮->setEnabled(false);
    if (const int n = firstCheckedLine()) {
        const QString path =
            uniqueTimestampedPath(appState().photoFolder, n, QStringLiteral("bmp"));
        if (!path.isEmpty())
            m_ui.devices[std::size_t(n - 1)]->SaveFrame(path);
    }
    m_ui.拍照按钮->setEnabled(true);
}

bool SurveillanceWindow::openStore(int line)
{
    QString folder = ReadSetting(QStringLiteral("存储路径"), QStringLiteral("Video"));
    if (folder.isEmpty())
        folder = appState().videoFolder;
    return m_lineStores[std::size_t(line - 1)]->OpenFrameStore(folder, nullptr);
}

bool SurveillanceWindow::startLineCapture(int line)
{
    m_lineStores[std::size_t(line - 1)]->setFramePeriod(m_framePeriod);
    return m_ui.devices[std::size_t(line - 1)]->StartCapture(
        false, QString(), deliveryPeriod(m_framePeriod), false, false, false, -1);
}

void SurveillanceWindow::ToggleRecording()
{
    m_framePeriod = framePeriodFor(m_frameRateSetting);
    const int n = m_selectedLine;
    if (n >= 1) {
        const std::size_t i = std::size_t(n - 1);
        if (!m_ui.recordingMarks[i]->isHidden()) {
            m_ui.recordingMarks[i]->hide();
            m_ui.clocks[i]->hide();
            m_recordSeconds[i] = 0;
            m_ui.devices[i]->StopCapture();
            m_lineStores[i]->CloseFrameStore();
        } else {
            m_ui.recordingMarks[i]->show();
            openStore(n);
            if (!startLineCapture(n))
                return; // the indicator stays; the next press stops
            m_recordSeconds[i] = 1;
            m_ui.clocks[i]->setText(LineClockText(1));
            m_ui.clocks[i]->adjustSize();
            m_ui.clocks[i]->show();
        }
    }
    UpdateLineCaptions();
}

void SurveillanceWindow::toggleAlarm()
{
    const int n = m_selectedLine;
    if (n >= 1) {
        QLabel* mark = m_ui.alarmMarks[std::size_t(n - 1)];
        mark->setVisible(mark->isHidden());
    }
    UpdateLineCaptions();
}

void SurveillanceWindow::toggleOnTop()
{
    const bool onTop = m_ui.置顶按钮->text() == QStringLiteral("置顶");
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    show(); // changing the flags hides a window
    m_ui.置顶按钮->setText(onTop ? QStringLiteral("不置顶") : QStringLiteral("置顶"));
}

// ---- Display tick ---------------------------------------------------------

void SurveillanceWindow::DisplayTick()
{
    setWindowTitle(kTitle + QStringLiteral("   当前时间：[ ") +
                   DateTimeText(QDateTime::currentDateTime()) + QStringLiteral(" ]"));
    for (int line = 1; line <= m_cameraCount; ++line) {
        QLabel* name = m_ui.names[std::size_t(line - 1)];
        const QString text = QStringLiteral("No:%1 ").arg(line);
        if (name->text() != text) {
            name->setText(text);
            name->adjustSize();
            placePaneOverlay(m_ui, line);
        }
    }
    for (int line = 1; line <= kLineCount; ++line) {
        const std::size_t i = std::size_t(line - 1);
        if (m_recordSeconds[i] <= 0)
            continue;
        ++m_recordSeconds[i];
        if (line == 1 && !lineOneWatchdog())
            return;
        if (m_recordSeconds[i] >= m_segmentSeconds) {
            m_recordSeconds[i] = 2;
            openStore(line); // capture goes on into the new store
        }
        m_ui.clocks[i]->setText(LineClockText(m_recordSeconds[i]));
        m_ui.clocks[i]->adjustSize();
    }
}

// Line 1 restarts its capture when it has stored nothing for ten seconds.
bool SurveillanceWindow::lineOneWatchdog()
{
    LineStore& store = *m_lineStores[0];
    const std::int64_t now = uptimeMs();
    if (now - store.LastStoredAt() <= kWatchdogSilenceMs || m_recordSeconds[0] <= 4)
        return true;
    m_framePeriod = framePeriodFor(m_frameRateSetting);
    if (startLineCapture(1))
        return true;
    store.setLastStoredAt(now - kWatchdogRetryMs);
    return false;
}

// ---- Alarm sound settings -------------------------------------------------

void SurveillanceWindow::soundChosen(int index)
{
    if (m_selectedLine < 1 || index < 0)
        return;
    m_alarmSounds[std::size_t(m_selectedLine - 1)] = QString::number(index + 1);
    m_ui.自定义报警声->clear();
    SaveAlarmLists(QStringLiteral("报警"));
}

void SurveillanceWindow::chooseSoundFile()
{
    if (m_selectedLine < 1)
        return;
    if (!m_fileDialog) {
        m_fileDialog = new QFileDialog(this);
        m_fileDialog->setObjectName(QStringLiteral("通用对话框1"));
        m_fileDialog->setAcceptMode(QFileDialog::AcceptOpen);
        m_fileDialog->setFileMode(QFileDialog::ExistingFile);
        m_fileDialog->setNameFilter(QStringLiteral("声音文件(*Mp3) (*.Mp3 *.mp3 *.MP3)"));
    }
    m_fileDialog->setDirectory(appState().runDirectory);
    const int line = m_selectedLine;
    int answer = QDialog::Rejected;
    if (!nestedLoop([&] { answer = m_fileDialog->exec(); }) || answer != QDialog::Accepted)
        return;
    const QStringList files = m_fileDialog->selectedFiles();
    if (files.isEmpty())
        return;
    const QString path = files.first();
    m_ui.自定义报警声->setText(path);
    m_alarmSounds[std::size_t(line - 1)] = path;
    m_sound->playFile(path); // the preview
    SaveAlarmLists(QStringLiteral("报警"));
}

void SurveillanceWindow::intervalChosen(int index)
{
    if (m_selectedLine < 1 || index < 0)
        return;
    m_alarmIntervals[std::size_t(m_selectedLine - 1)] = m_ui.报警声间隔列表->itemText(index);
    SaveAlarmLists(QStringLiteral("报警间隔"));
}

void SurveillanceWindow::SaveAlarmLists(const QString& key)
{
    const auto& list = key == QStringLiteral("报警") ? m_alarmSounds : m_alarmIntervals;
    WriteSetting(kSection, key, joinSettingList(list));
}

// ---- Motion pass ----------------------------------------------------------

QByteArray SurveillanceWindow::WindowSnapshot(int line) const
{
    CaptureDevice* device = m_ui.devices[std::size_t(line - 1)];
    const QImage shown = device->grab().toImage();
    const QImage small =
        shown.scaled(kSnapshotSide, kSnapshotSide, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .convertToFormat(QImage::Format_BGR888);
    if (small.isNull())
        return {};
    const BgrView view{small.constBits(), small.width(), small.height(),
                       std::ptrdiff_t(small.bytesPerLine())};
    const std::vector<std::uint8_t> bmp = bmpFromView(view);
    return QByteArray(reinterpret_cast<const char*>(bmp.data()), qsizetype(bmp.size()));
}

void SurveillanceWindow::alarmTick()
{
    if (m_passRunning.load() || m_closing)
        return; // the previous pass is still flashing: this tick is skipped
    std::vector<std::pair<int, QByteArray>> snapshots;
    for (int line = 1; line <= kLineCount; ++line)
        if (!m_ui.alarmMarks[std::size_t(line - 1)]->isHidden())
            snapshots.emplace_back(line, WindowSnapshot(line));
    if (snapshots.empty())
        return;
    AlarmSettings settings;
    settings.sounds = m_alarmSounds;
    settings.intervals = m_alarmIntervals;
    settings.muted = m_ui.静音->isChecked();
    if (m_passThread.joinable())
        m_passThread.join(); // finished: m_passRunning is false
    m_passRunning = true;
    m_passThread =
        std::thread(&SurveillanceWindow::runPass, this, std::move(snapshots), std::move(settings));
}

// Pass thread.
void SurveillanceWindow::runPass(std::vector<std::pair<int, QByteArray>> snapshots,
                                 AlarmSettings settings)
{
    m_alarm.MotionPass(snapshots, settings);
    m_passRunning = false;
}

// Pass thread: the sound starts without waiting.
void SurveillanceWindow::playAlarmSound(int line, const QString& sound)
{
    if (const int builtIn = builtInAlarmSound(sound)) {
        m_sound->playWav(m_alarmWavs[std::size_t(builtIn - 1)]);
    } else if (isAlarmSoundFile(sound)) {
        QMetaObject::invokeMethod(
            this, [this, sound] { m_sound->playFile(sound); }, Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(
        this, [this, line] { emit alarmRaised(line); }, Qt::QueuedConnection);
}

// Pass thread.
bool SurveillanceWindow::passSleep(int milliseconds)
{
    std::unique_lock lock(m_wakeMutex);
    return !m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds),
                            [this] { return m_closing.load(); });
}

// Pass thread; the window drops the queued calls if it goes first.
void SurveillanceWindow::setPaneColour(int line, const QColor& colour)
{
    QMetaObject::invokeMethod(
        this,
        [this, line, colour] {
            if (line == 0) {
                for (LinePane* pane : m_ui.panes)
                    pane->setLineColour(colour);
            } else {
                m_ui.panes[std::size_t(line - 1)]->setLineColour(colour);
            }
        },
        Qt::QueuedConnection);
}

// Pass thread. The selected line's red frame comes back with the next
// SelectLine.
void SurveillanceWindow::FlashPane(int line)
{
    setPaneColour(line, LinePane::flashColour1());
    if (!passSleep(kFlashStepMs))
        return;
    setPaneColour(line, LinePane::flashColour2());
    if (!passSleep(kFlashStepMs))
        return;
    setPaneColour(0, LinePane::normalColour());
}

// ---- Codec check ----------------------------------------------------------

void SurveillanceWindow::startCodecCheck()
{
    CaptureDevice* v1 = m_ui.devices[0];
    m_codecThread = std::thread([this, v1] {
        // The compressor the frame stores need, tried at the size cameras
        // usually have; V1's LastError (any thread) says the same once a
        // line runs.
        FrameCompressor compressor;
        std::string error;
        const bool ready = compressor.open(640, 480, &error) &&
                           !v1->LastError().contains(QStringLiteral("解码器初始化"));
        if (ready || m_closing)
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                bool yes = true;
                if (nestedLoop(
                        [&] { yes = offerCodecInstaller(this, surveillanceCodecOfferText()); }) &&
                    !yes)
                    close();
            },
            Qt::QueuedConnection);
    });
}

} // namespace orvalo
