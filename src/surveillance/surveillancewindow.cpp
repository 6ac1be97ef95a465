#include "surveillance/surveillancewindow.h"
#include "skin/panelledwindow.h"

#include "core/appstate.h"
#include "core/background.h"
#include "core/datetimetext.h"
#include "core/messagebox.h"
#include "core/settings.h"
#include "deviceui/capturedevice.h"
#include "deviceui/capturedialogs.h"
#include "deviceui/codecoffer.h"
#include "media/bitmap.h"
#include "platform/soundoutput.h"
#include "skin/skinengine.h"
#include "skin/skinpanel.h"
#include "store/framecodec.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace orvalo {

namespace {

const QString kTitle = QStringLiteral("监控防盗(监控、报警、拍照、录像)四合一");
const QString kSection = QStringLiteral("监控防盗");
constexpr int kPreviewPeriodMs = 66;
constexpr int kPreviewRetryMs = 2000;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

SurveillanceWindow::SurveillanceWindow(QWidget* owner) : QWidget(owner, Qt::Window)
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
    m_previewSound = new SoundOutput(this);
    for (int k = 1; k <= 4; ++k)
        m_alarmWavs[std::size_t(k - 1)] = readFile(QStringLiteral(":/sounds/alarm%1.wav").arg(k));
    m_alarmRunner = std::make_unique<AlarmRunner>(
        this, AlarmRunner::Hooks{
                  [this] { return m_sound->filePlaying(); },
                  [this](int line, const QString& sound) { playAlarmSound(line, sound); },
                  [this](int line, AlarmRunner::Flash step) { paintFlash(line, step); }, uptimeMs});

    for (int line = 1; line <= kLineCount; ++line) {
        CaptureDevice* device = m_ui.devices[std::size_t(line - 1)];
        auto* recorder = new LineRecorder(line, device, this);
        m_recorders[std::size_t(line - 1)] = recorder;
        LineStore* store = &recorder->store();
        // Capture thread.
        device->setFrameArrived(CaptureDevice::FrameHandler(
            [store](const ArrivedFrame& frame) { store->StoreFrame(frame); }));
        device->setFrameWanted([store] { return store->WantsFrame(); });
        // The motion check watches what the pane shows, also while the
        // window is minimised.
        device->setPreviewWhenMinimized(true);
        connect(recorder, &LineRecorder::stateChanged, this, &SurveillanceWindow::showLineState);
        connect(recorder, &LineRecorder::failed, this, &SurveillanceWindow::lineFailed);
        connect(device, &CaptureDevice::sourceChanged, recorder,
                [recorder](bool) { recorder->sourceChanged(); });
        connect(device, &CaptureDevice::sourceChanged, this,
                [this, line](bool) { lineSourceChosen(line); });
    }
    connectControls();

    m_displayClock.setObjectName(QStringLiteral("数据显示时钟"));
    m_alarmClock.setObjectName(QStringLiteral("报警时钟"));
    connect(&m_displayClock, &QTimer::timeout, this, &SurveillanceWindow::DisplayTick);
    connect(&m_alarmClock, &QTimer::timeout, this, &SurveillanceWindow::alarmTick);
    m_displayClock.start(1000);
    m_alarmClock.start(1000);
    m_addedPreview.setSingleShot(true);
    connect(&m_addedPreview, &QTimer::timeout, this, &SurveillanceWindow::addedLinePreviewDue);

    resize(755, 481);
    LayoutLines();
    restoreLines();
    startCodecCheck();
}

SurveillanceWindow::~SurveillanceWindow()
{
    m_closing = true;
    m_displayClock.stop();
    m_alarmClock.stop();
    m_addedPreview.stop();
    m_alarmRunner.reset(); // its waits wake at once
    // The devices go first: their capture threads call into the line stores.
    for (CaptureDevice*& device : m_ui.devices) {
        device->setFrameArrived(CaptureDevice::FrameHandler());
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
    connect(m_ui.视频输入, &QPushButton::clicked, this, [this] { showDeviceDialog(true); });
    connect(m_ui.视频质量, &QPushButton::clicked, this, [this] { showDeviceDialog(false); });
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
    m_closing = true;
    m_displayClock.stop();
    m_alarmClock.stop();
    m_addedPreview.stop();
    QWidget::closeEvent(event);
}

// Opens the notice and returns at once; false, showing nothing, once the
// window is closing.
bool SurveillanceWindow::notify(const QString& text)
{
    if (m_closing || appState().quitting.load())
        return false;
    openSkinnedMessageBox(this, text, QStringLiteral("温馨提示："), kStyleOk);
    return true;
}

// The source and format dialogs of the checked line. A new source or format
// goes on recording into a new store (the line's recorder follows the
// device). The notice is for a device that refuses the dialog.
void SurveillanceWindow::showDeviceDialog(bool source)
{
    const int n = firstCheckedLine();
    if (n < 1)
        return;
    CaptureDevice* device = m_ui.devices[std::size_t(n - 1)];
    if (source && device->DeviceIndex() == 0) {
        chooseSourceForLostLine(n); // nothing connected: the device has no dialog of its own
        return;
    }
    // The device's own dialog: its answer reaches the device, whose
    // sourceChanged the line follows; nothing is left to do here after it.
    const DialogResult opened = source ? device->ShowSourceDialog() : device->ShowFormatDialog();
    if (opened == DialogResult::Refused)
        notify(QStringLiteral("硬件不支持此功能或未初始化！"));
}

// ---- Lines ----------------------------------------------------------------

// A new line: its source (the first one; for a line after the first, the
// one the user picks in the source dialog), then its preview, tried every
// two seconds until the source runs. Further presses do nothing meanwhile.
void SurveillanceWindow::AddCamera()
{
    if (m_addingCamera || m_closing || m_cameraCount >= kLineCount)
        return;
    const int n = m_cameraCount + 1;
    m_addingCamera = true;
    m_addedLine = n;
    openLineControls(n);
    CaptureDevice* device = m_ui.devices[std::size_t(n - 1)];
    device->SetDeviceIndex(1);
    if (n > 1) {
        // Every line starts on the first source; the user picks this line's
        // camera here. Cancelled, the line keeps the first source.
        const QPointer<SurveillanceWindow> self(this);
        const DialogResult opened = device->ShowSourceDialog([self, n](DialogResult) {
            if (self && !self->m_closing)
                self->addedLineSourceChosen(n);
        });
        if (opened == DialogResult::Opened)
            return;
    }
    addedLineSourceChosen(n);
}

void SurveillanceWindow::addedLineSourceChosen(int line)
{
    CaptureDevice* device = m_ui.devices[std::size_t(line - 1)];
    device->SetPreview(true, kPreviewPeriodMs);
    lineSourceChosen(line);
    SelectLine(line);
    addedLinePreviewDue();
}

void SurveillanceWindow::addedLinePreviewDue()
{
    if (m_closing || !m_addingCamera)
        return;
    if (!m_ui.devices[std::size_t(m_addedLine - 1)]->SetPreview(true, kPreviewPeriodMs)) {
        m_addedPreview.start(kPreviewRetryMs);
        return;
    }
    m_addingCamera = false;
    m_addedLine = 0;
    LayoutLines();
}

// Line `line` (the next one) is open: its radio alone is on, the first line
// enables the command column, and the camera button counts on.
void SurveillanceWindow::openLineControls(int line)
{
    for (QRadioButton* radio : m_ui.radios)
        radio->setChecked(false);
    m_cameraCount = line;
    m_ui.radios[std::size_t(line - 1)]->setChecked(true);
    if (line == 1) {
        for (QWidget* w : std::initializer_list<QWidget*>{
                 m_ui.视频输入, m_ui.视频质量, m_ui.拍照按钮, m_ui.录像按钮, m_ui.报警按钮,
                 m_ui.系统报警声, m_ui.自定义报警声, m_ui.设置声音, m_ui.报警声间隔列表})
            w->setEnabled(true);
    }
    m_ui.摄像头数->setText(cameraButtonCaption(line));
    if (line == kLineCount)
        m_ui.摄像头数->setEnabled(false);
}

// ---- Remembered lines -----------------------------------------------------

// The lines of the last opening come back with their sources and alarms,
// without a source dialog. A source that is gone leaves its line open and
// says so on its pane; a file that cannot be read gives an empty window and
// a notice.
void SurveillanceWindow::restoreLines()
{
    const LoadedLines loaded = loadRememberedLines(rememberedLinesPath(appState().runDirectory));
    if (loaded.damage.failed()) {
        const QString text =
            QStringLiteral("上次的监控线路无法读取，本次从没有摄像头开始：\r\n%1\r\n\r\n"
                           "重新添加摄像头后，线路会重新记下。")
                .arg(loaded.damage.text);
        QTimer::singleShot(0, this, [this, text] {
            if (!m_closing)
                notify(text);
        });
    }
    if (loaded.lines.lines.isEmpty())
        return;
    m_restoring = true;
    const QList<SourceSpec> sources = listSources();
    for (const RememberedLine& remembered : loaded.lines.lines) {
        const int n = m_cameraCount + 1;
        const std::size_t i = std::size_t(n - 1);
        openLineControls(n);
        m_lineSources[i] = remembered;
        if (const int index = findRememberedSource(sources, remembered)) {
            CaptureDevice* device = m_ui.devices[i];
            device->SetDeviceIndex(index);
            device->SetPreview(true, kPreviewPeriodMs);
            m_lineSources[i].source = sourceKey(sources[index - 1].text);
            m_lineSources[i].name = sources[index - 1].name;
        } else {
            m_sourceLost[i] = true;
        }
        m_ui.alarmMarks[i]->setVisible(remembered.alarm);
        showLineNotice(n);
    }
    const int selected = loaded.lines.selected > 0 ? loaded.lines.selected : m_cameraCount;
    for (int line = 1; line <= kLineCount; ++line)
        m_ui.radios[std::size_t(line - 1)]->setChecked(line == selected);
    SelectLine(selected);
    m_restoring = false;
    LayoutLines();
}

// Line `line` shows the device's source now (added, or another chosen).
void SurveillanceWindow::lineSourceChosen(int line)
{
    const std::size_t i = std::size_t(line - 1);
    const int index = m_ui.devices[i]->DeviceIndex();
    const QList<SourceSpec> sources = listSources();
    if (index >= 1 && index <= sources.size()) {
        m_lineSources[i].source = sourceKey(sources[index - 1].text);
        m_lineSources[i].name = sources[index - 1].name;
        m_sourceLost[i] = false;
    } else {
        m_lineSources[i] = {};
    }
    showLineNotice(line);
    saveLineMemory();
}

// A line whose source is gone has no device to ask: the choice of sources
// is offered here, and the chosen one connected.
void SurveillanceWindow::chooseSourceForLostLine(int line)
{
    const QList<SourceSpec> sources = listSources();
    // The dialog is this window's child: it answers while the window lives.
    const QPointer<SurveillanceWindow> self(this);
    openSourceDialog(this, sources, 0, QString(), [self, line](std::optional<int> chosen) {
        if (!self || self->m_closing || !chosen)
            return;
        CaptureDevice* device = self->m_ui.devices[std::size_t(line - 1)];
        device->SetDeviceIndex(*chosen);
        device->SetPreview(true, kPreviewPeriodMs);
        self->lineSourceChosen(line);
        LineRecorder& lineRecorder = self->recorder(line);
        if (lineRecorder.recording())
            lineRecorder.sourceChanged();
    });
}

// Why a line stopped recording, else that its source is gone; while it
// records, how many frames the disk was too slow to take, if any.
void SurveillanceWindow::showLineNotice(int line)
{
    const std::size_t i = std::size_t(line - 1);
    const LineRecorder& lineRecorder = *m_recorders[i];
    QString text;
    QString tip;
    if (lineRecorder.recording()) {
        if (const std::uint64_t dropped = lineRecorder.droppedFrames(); dropped > 0)
            text = QStringLiteral("丢弃 %1 帧（磁盘太慢）").arg(dropped);
    } else if (lineRecorder.state() == LineRecorder::State::Failed) {
        text = QStringLiteral("录像已停止：") + lineRecorder.failure().text;
        tip = lineRecorder.failure().text;
    } else if (!lineRecorder.recording() && m_sourceLost[i]) {
        const RememberedLine& lost = m_lineSources[i];
        text = lost.source.isEmpty()
                   ? QStringLiteral("这一路没有视频源，请点“输入(%1)”选择一个。").arg(line)
                   : QStringLiteral("视频源“%1”已不存在，请点“输入(%2)”另选一个。")
                         .arg(lost.name.isEmpty() ? lost.source : lost.name)
                         .arg(line);
        tip = lost.source;
    }
    QLabel* notice = m_ui.notices[i];
    notice->setText(text);
    notice->setToolTip(tip);
    notice->setVisible(!text.isEmpty());
    placePaneOverlay(m_ui, line);
}

void SurveillanceWindow::saveLineMemory()
{
    if (m_restoring)
        return;
    RememberedLines lines;
    for (int line = 1; line <= m_cameraCount; ++line) {
        RememberedLine remembered = m_lineSources[std::size_t(line - 1)];
        remembered.alarm = !m_ui.alarmMarks[std::size_t(line - 1)]->isHidden();
        lines.lines.append(remembered);
    }
    lines.selected = m_selectedLine;
    rememberLines(rememberedLinesPath(appState().runDirectory), lines, this,
                  [this](const Error& error) {
                      if (m_memoryFailureShown || m_closing)
                          return;
                      m_memoryFailureShown = true;
                      notify(QStringLiteral("监控线路没有记下：\r\n%1\r\n\r\n"
                                            "下次打开监控窗口时，需要重新添加摄像头。")
                                 .arg(error.text));
                  });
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

// Every pane in its own colour, the selected line's framed in red.
void SurveillanceWindow::paintSelection()
{
    for (int line = 1; line <= kLineCount; ++line)
        m_ui.panes[std::size_t(line - 1)]->setLineColour(
            line == m_selectedLine ? LinePane::selectedColour() : LinePane::normalColour());
}

void SurveillanceWindow::SelectLine(int line)
{
    if (line < 1 || line > kLineCount)
        return;
    m_selectedLine = line;
    paintSelection();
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
    saveLineMemory();
}

void SurveillanceWindow::UpdateLineCaptions()
{
    const int n = m_selectedLine;
    if (n < 1)
        return;
    const std::size_t i = std::size_t(n - 1);
    m_ui.录像按钮->setText(recordButtonCaption(n, m_recorders[i]->recording()));
    m_ui.报警按钮->setText(alarmButtonCaption(n, !m_ui.alarmMarks[i]->isHidden()));
}

void SurveillanceWindow::TakeLinePhoto()
{
    m_ui.拍照按钮->setEnabled(false);
    QString failure;
    if (const int n = firstCheckedLine()) {
        CaptureDevice* device = m_ui.devices[std::size_t(n - 1)];
        const QString path =
            uniqueTimestampedPath(appState().photoFolder, n, QStringLiteral("bmp"));
        if (path.isEmpty())
            failure =
                QStringLiteral("照片文件夹 %1 里没有可用的文件名。").arg(appState().photoFolder);
        else if (!device->SaveFrame(path))
            failure = device->LastError();
    }
    m_ui.拍照按钮->setEnabled(true);
    if (!failure.isEmpty())
        notify(QStringLiteral("照片没有保存：\r\n") + failure);
}

QString SurveillanceWindow::storeFolder() const
{
    QString folder = ReadSetting(QStringLiteral("存储路径"), QStringLiteral("Video"));
    if (folder.isEmpty())
        folder = appState().videoFolder;
    return folder;
}

void SurveillanceWindow::ToggleRecording()
{
    m_framePeriod = framePeriodFor(m_frameRateSetting);
    const int n = m_selectedLine;
    if (n >= 1) {
        LineRecorder& line = *m_recorders[std::size_t(n - 1)];
        if (line.recording())
            line.stop();
        else
            line.start(storeFolder(), m_framePeriod);
    }
    UpdateLineCaptions();
}

// The line's indicator, clock and notice show what its recorder says.
void SurveillanceWindow::showLineState(int line)
{
    const std::size_t i = std::size_t(line - 1);
    const LineRecorder& recorder = *m_recorders[i];
    const bool recording = recorder.recording();
    m_ui.recordingMarks[i]->setVisible(recording);
    m_ui.clocks[i]->setVisible(recording);
    if (recording) {
        m_ui.clocks[i]->setText(LineClockText(recorder.seconds()));
        m_ui.clocks[i]->adjustSize();
    }
    showLineNotice(line);
    if (line == m_selectedLine)
        UpdateLineCaptions();
}

// What the user started is told once in a message; a failure later on (a
// new segment, a full disk) shows on the line's pane.
void SurveillanceWindow::lineFailed(int line, const Error& error, bool userStarted)
{
    if (userStarted)
        notify(QStringLiteral("第 %1 路录像没有开始：\r\n%2").arg(line).arg(error.text));
}

void SurveillanceWindow::toggleAlarm()
{
    const int n = m_selectedLine;
    if (n >= 1) {
        QLabel* mark = m_ui.alarmMarks[std::size_t(n - 1)];
        mark->setVisible(mark->isHidden());
        saveLineMemory();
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
    // Line 1 alone has the watchdog; when its restart fails the rest of the
    // tick waits for the next one.
    for (int line = 1; line <= kLineCount; ++line) {
        LineRecorder& recorder = *m_recorders[std::size_t(line - 1)];
        if (recorder.recording() &&
            !recorder.tick(m_segmentSeconds, line == 1, framePeriodFor(m_frameRateSetting)))
            return;
    }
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
        // The answer comes through the event loop; the dialog is a child
        // and goes with the window.
        connect(m_fileDialog, &QDialog::finished, this, [this](int answer) {
            if (answer != QDialog::Accepted || m_closing || m_soundFileLine < 1)
                return;
            const QStringList files = m_fileDialog->selectedFiles();
            if (files.isEmpty())
                return;
            soundFileChosen(m_soundFileLine, files.first());
        });
    }
    m_fileDialog->setDirectory(appState().runDirectory);
    m_soundFileLine = m_selectedLine; // the line selected now, whatever is selected later
    m_fileDialog->open();
}

void SurveillanceWindow::soundFileChosen(int line, const QString& path)
{
    if (line == m_selectedLine)
        m_ui.自定义报警声->setText(path);
    m_alarmSounds[std::size_t(line - 1)] = path;
    // The preview; its own player never silences an alarm.
    if (!m_previewSound->playFile(path) && !m_previewSound->fileFailure().isEmpty())
        notify(m_previewSound->fileFailure());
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
    // What the pane shows. The pane's picture is now scaled to its size on
    // the capture thread (from a reduced decode where the source allows)
    // instead of by the painter from a full-size bitmap; it is the same
    // picture at the same size, so the check sees what it always saw.
    const QImage shown = device->grab().toImage();
    const QImage small =
        shown.scaled(kSnapshotSide, kSnapshotSide, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .convertToFormat(QImage::Format_BGR888);
    if (small.isNull())
        return {};
    const PixelRows view{small.constBits(), small.width(), small.height(),
                         std::ptrdiff_t(small.bytesPerLine())};
    const std::vector<std::uint8_t> bmp = encodeBmp24(view);
    return QByteArray(reinterpret_cast<const char*>(bmp.data()), qsizetype(bmp.size()));
}

void SurveillanceWindow::alarmTick()
{
    if (m_alarmRunner->running() || m_closing)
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
    m_alarmRunner->startPass(std::move(snapshots), std::move(settings));
}

// Pass thread: the sound starts without waiting.
void SurveillanceWindow::playAlarmSound(int line, const QString& sound)
{
    if (const int builtIn = builtInAlarmSound(sound)) {
        m_sound->playWav(m_alarmWavs[std::size_t(builtIn - 1)]);
    } else if (isAlarmSoundFile(sound)) {
        QMetaObject::invokeMethod(
            this,
            [this, sound] {
                // A player that cannot be loaded is said once, not at every alarm.
                if (!m_sound->playFile(sound) && !m_sound->fileFailure().isEmpty() &&
                    !m_soundFailureShown)
                    m_soundFailureShown = notify(m_sound->fileFailure());
            },
            Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(
        this, [this, line] { emit alarmRaised(line); }, Qt::QueuedConnection);
}

// UI thread. After the flash every pane has its own colour again, and the
// selected line its red frame.
void SurveillanceWindow::paintFlash(int line, AlarmRunner::Flash step)
{
    switch (step) {
    case AlarmRunner::Flash::First:
        m_ui.panes[std::size_t(line - 1)]->setLineColour(LinePane::flashColour1());
        break;
    case AlarmRunner::Flash::Second:
        m_ui.panes[std::size_t(line - 1)]->setLineColour(LinePane::flashColour2());
        break;
    case AlarmRunner::Flash::Over:
        paintSelection();
        break;
    }
}

// ---- Codec check ----------------------------------------------------------

// The compressor the frame stores need, tried in the background at the size
// cameras usually have; when it cannot start, the offer is made (No closes
// the window).
void SurveillanceWindow::startCodecCheck()
{
    runInBackground(
        this,
        [] {
            FrameCompressor compressor;
            return compressor.open(640, 480, nullptr);
        },
        [this](bool ready) {
            if (ready || m_closing)
                return;
            openCodecInstallerOffer(this, surveillanceCodecOfferText(), [this](bool yes) {
                if (!yes && !m_closing)
                    close();
            });
        });
}

} // namespace orvalo
