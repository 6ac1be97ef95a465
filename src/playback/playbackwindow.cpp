#include "playback/playbackwindow.h"
#include "core/errortext.h"

#include "core/appstate.h"
#include "core/datetimetext.h"
#include "core/messagebox.h"
#include "playback/framerecordview.h"
#include "media/bitmap.h"
#include "playback/aviplayer.h"
#include "playback/playbacklayout.h"
#include "playback/playbacktext.h"
#include "playback/storeexportjob.h"
#include "playback/storeplayer.h"
#include "skin/panelledwindow.h"
#include "skin/skinengine.h"
#include "skin/skinpanel.h"
#include "store/newfile.h"
#include "store/storeexport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QThreadPool>
#include <QTimer>

namespace orvalo {

namespace {

const QString kTitle = QStringLiteral("录像回放");
const QString kCaption = QStringLiteral("温馨提示：");
const QString kPlayTip = QStringLiteral("播放");
const QString kPauseTip = QStringLiteral("暂停");
const QString kLoadingText = QStringLiteral("视频载入中...");
constexpr int kWindowWidth = 875;
constexpr int kWindowHeight = 565;

SkinPanel* attachPanel(QWidget* window, QWidget* host, int opacity)
{
    SkinPanelOptions options;
    options.shape = PanelRounded;
    options.shadowSide = ShadowNone;
    options.border = true;
    auto* panel = new SkinPanel(window);
    panel->Attach(host, options);
    panel->SetColours(5, 0xFFFFFF, opacity, 0x000000, 80);
    return panel;
}

} // namespace

// ---------------------------------------------------------------- creation

PlaybackWindow::PlaybackWindow(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("PlaybackWindow"));
    setWindowTitle(kTitle);
    resize(kWindowWidth, kWindowHeight);
    buildPlaybackWindowUi(this, m_ui);

    if (SkinEngine* engine = SkinEngine::instance()) {
        SkinWindowOptions frame;
        frame.resizable = false;
        frame.picture = ownerBackgroundPicture(*engine, owner);
        frame.pictureMode = 0;
        engine->SkinWindow(this, frame);
        engine->SetControlOptions(true, 0);
    }
    m_panel1 = attachPanel(this, m_ui.w1, 150);
    m_panel2 = attachPanel(this, m_ui.w2, 220);
    m_panel3 = attachPanel(this, m_ui.w3, 220);

    m_store = new StorePlayer(m_ui.V1, this);
    connect(m_store, &StorePlayer::opened, this, &PlaybackWindow::onStoreOpened);
    connect(m_store, &StorePlayer::shown, this, &PlaybackWindow::onStoreShown);
    connect(m_store, &StorePlayer::deleted, this,
            [this](const QString& path, bool ok, const QString& error) {
                if (!ok)
                    openSkinnedMessageBox(
                        this, QStringLiteral("无法删除文件 %1（%2）。").arg(path, error), kCaption,
                        kStyleOk);
            });
    connect(m_store, &StorePlayer::pictureSaved, this, &PlaybackWindow::onPictureSaved);
    connect(m_ui.G1, &AviPlayer::loaded, this, &PlaybackWindow::onRecordingLoaded);

    connect(m_ui.D1, &QRadioButton::clicked, this,
            [this] { chooseSource(PlaybackSource::Recordings); });
    connect(m_ui.D2, &QRadioButton::clicked, this,
            [this] { chooseSource(PlaybackSource::Surveillance); });
    connect(m_ui.D3, &QRadioButton::clicked, this,
            [this] { chooseSource(PlaybackSource::Photos); });
    connect(m_ui.L1, &QListWidget::currentRowChanged, this, [this] { LoadMediaItem(); });
    connect(m_ui.L1, &QWidget::customContextMenuRequested, this, &PlaybackWindow::listMenu);
    // The list's menu pops up and returns; its choice comes as a signal.
    connect(m_ui.exportAction, &QAction::triggered, this, [this] {
        if (!m_menuStorePath.isEmpty() && !isExporting())
            exportStore(m_menuStorePath, m_menuItemText);
    });
    connect(m_ui.删除按钮, &QPushButton::clicked, this, &PlaybackWindow::DeleteSelected);
    connect(m_ui.保存按钮, &QPushButton::clicked, this, &PlaybackWindow::SaveShownFrame);
    connect(m_ui.超级按钮1, &QAbstractButton::clicked, this, &PlaybackWindow::playButtonClicked);
    connect(m_ui.播放条, &QSlider::valueChanged, this, &PlaybackWindow::positionMoved);
    connect(m_ui.播放速度, &QSlider::valueChanged, this, &PlaybackWindow::speedMoved);
    connect(m_ui.时钟1, &QTimer::timeout, this, &PlaybackWindow::clockTick);
    connect(m_ui.播放时钟, &QTimer::timeout, this, &PlaybackWindow::playStep);

    SetPlayButton(PlayLook::Play);
    m_ui.删除按钮->setEnabled(false);
    m_source = PlaybackSource::Recordings;
    m_aviFramesPerSecond = AVRational{9, 1};
    LayoutPlayback();
    FillMediaList();
}

PlaybackWindow::~PlaybackWindow()
{
    m_pauseRequested = true;
    m_ui.时钟1->stop();
    m_ui.播放时钟->stop();
    delete m_export; // cancels a running export and waits for its thread
}

// The window stops whatever plays, at once: a store's play needs no time to
// wind down, its player and G1 end their threads as they are destroyed.
void PlaybackWindow::closeEvent(QCloseEvent* event)
{
    m_pauseRequested = true;
    m_ui.时钟1->stop();
    m_ui.播放时钟->stop();
    if (m_export)
        m_export->cancel();
    QDialog::closeEvent(event);
}

// Runs `work` on the shared thread pool and `done` with its result on the UI
// thread. The answer goes through the application object, so that nothing
// on the pool thread touches the window; a window gone by then is skipped.
template <typename Work, typename Done> void PlaybackWindow::offUi(Work work, Done done)
{
    QPointer<PlaybackWindow> self(this);
    QThreadPool::globalInstance()->start(
        [self, work = std::move(work), done = std::move(done)]() mutable {
            auto result = work();
            QMetaObject::invokeMethod(
                qApp,
                [self, done = std::move(done), result = std::move(result)]() mutable {
                    if (self)
                        done(std::move(result));
                },
                Qt::QueuedConnection);
        });
}

QString PlaybackWindow::itemPath(const QListWidgetItem* item) const
{
    if (!item)
        return {};
    return sourceFolder(m_source) + item->data(Qt::UserRole).toString();
}

void PlaybackWindow::setStatus(const QString& text)
{
    m_ui.时间显示->setText(text);
    placeStatus();
}

// 时间显示 stands at the foot of the picture shown, clear of the picture's
// own time stamp, and hides while it has nothing to say.
void PlaybackWindow::placeStatus()
{
    QLabel* label = m_ui.时间显示;
    if (!m_store)
        return; // still being built
    const QSize picture =
        m_source == PlaybackSource::Surveillance ? m_store->pictureSize() : QSize();
    label->setGeometry(statusPlace(m_ui.V1->geometry(), picture, label->sizeHint()));
    label->setVisible(!label->text().isEmpty() && m_source != PlaybackSource::Photos);
    label->raise();
}

// Nothing is loaded any more (another source, the item deleted): the title
// and the time labels no longer speak of it.
void PlaybackWindow::forgetLoadedItem()
{
    m_loadedPath.clear();
    m_loadedText.clear();
    m_loading = false;
    m_skippedInPlay = 0;
    setWindowTitle(kTitle);
    m_ui.当前时间->clear();
    setStatus(QString());
}

void PlaybackWindow::setSlider(QSlider* slider, int value)
{
    const QSignalBlocker quiet(slider);
    slider->setValue(value);
}

void PlaybackWindow::setTitleFor(const QString& path)
{
    offUi([path] { return QFileInfo(path).size(); },
          [this, path](qint64 bytes) {
              if (path == m_loadedPath)
                  setWindowTitle(playbackTitle(path, bytes));
          });
}

// ---------------------------------------------------------------- sources and list

void PlaybackWindow::chooseSource(PlaybackSource source)
{
    QRadioButton* button = source == PlaybackSource::Recordings     ? m_ui.D1
                           : source == PlaybackSource::Surveillance ? m_ui.D2
                                                                    : m_ui.D3;
    if (!button->isChecked())
        return;
    // What the previous source had going stops with it.
    m_ui.时钟1->stop();
    stopStorePlay();
    if (m_ui.G1->command() == AviPlayer::Play)
        m_ui.G1->setCommand(AviPlayer::Pause);
    m_source = source;
    forgetLoadedItem();
    m_ui.L1->setEnabled(true);
    if (source != PlaybackSource::Photos)
        SetPlayButton(PlayLook::Play);
    FillMediaList();
    m_ui.G1->setVisible(source == PlaybackSource::Recordings);
    m_ui.V1->setVisible(source == PlaybackSource::Surveillance);
    m_ui.T1->setVisible(source == PlaybackSource::Photos);
    if (source == PlaybackSource::Photos)
        m_ui.保存按钮->hide();
    setPlayControlsEnabled(false);
    m_ui.删除按钮->setEnabled(false);
}

void PlaybackWindow::FillMediaList()
{
    {
        const QSignalBlocker quiet(m_ui.L1);
        m_ui.L1->clear();
    }
    const quint64 generation = ++m_listGeneration;
    const PlaybackSource source = m_source;
    const QString folder = sourceFolder(source);
    m_listing = true;
    offUi([folder, source] { return listMedia(folder, source); },
          [this, generation](QList<MediaItem> items) {
              if (generation != m_listGeneration)
                  return; // the source changed since
              m_listing = false;
              const QSignalBlocker quiet(m_ui.L1);
              for (const MediaItem& media : items) {
                  auto* item = new QListWidgetItem(media.text, m_ui.L1);
                  item->setData(Qt::UserRole, media.fileName);
              }
              m_ui.L1->setCurrentRow(-1);
          });
}

void PlaybackWindow::DeleteSelected()
{
    QListWidgetItem* item = m_ui.L1->currentItem();
    if (!item) {
        m_ui.删除按钮->setEnabled(false);
        return;
    }
    // The question is answered from the event loop; the file is the one
    // asked about, and only while it is still the chosen one.
    const QString path = itemPath(item);
    openSkinnedMessageBox(this, QStringLiteral("您确认要删除文件吗，删除后不能恢复！"), kCaption,
                          kStyleYesNoQuestion, this, [this, path](int answer) {
                              QListWidgetItem* current = m_ui.L1->currentItem();
                              if (answer == AnswerYes && current && itemPath(current) == path)
                                  deleteChosenFile(path);
                              if (!m_ui.L1->currentItem())
                                  m_ui.删除按钮->setEnabled(false);
                          });
}

void PlaybackWindow::deleteChosenFile(const QString& path)
{
    switch (m_source) {
    case PlaybackSource::Recordings:
        m_ui.时钟1->stop();
        m_ui.G1->setCommand(AviPlayer::Stop);
        m_ui.G1->setFileName(QString()); // closes the file and blanks the player
        m_ui.播放条->setEnabled(false);
        m_ui.超级按钮1->setEnabled(false);
        deleteFileOffUi(path);
        break;
    case PlaybackSource::Surveillance:
        stopStorePlay();
        m_store->closeAndDelete(path);
        m_store->blank();
        m_ui.播放条->setEnabled(false);
        m_ui.超级按钮1->setEnabled(false);
        break;
    case PlaybackSource::Photos:
        ++m_photoGeneration;
        m_ui.T1->clear();
        deleteFileOffUi(path);
        break;
    }
    removeItemFor(path);
    m_ui.删除按钮->setEnabled(false);
}

void PlaybackWindow::deleteFileOffUi(const QString& path)
{
    offUi(
        [path] {
            QFile file(path);
            return file.remove() ? QString() : qtSystemErrorText(file.errorString());
        },
        [this, path](QString error) {
            if (!error.isEmpty())
                openSkinnedMessageBox(this,
                                      QStringLiteral("无法删除文件 %1（%2）。").arg(path, error),
                                      kCaption, kStyleOk);
        });
}

void PlaybackWindow::removeItemFor(const QString& path)
{
    const QSignalBlocker quiet(m_ui.L1);
    for (int row = 0; row < m_ui.L1->count(); ++row) {
        if (itemPath(m_ui.L1->item(row)) == path) {
            delete m_ui.L1->takeItem(row);
            break;
        }
    }
    m_ui.L1->setCurrentRow(-1);
    if (path == m_loadedPath)
        forgetLoadedItem();
}

void PlaybackWindow::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutPlayback();
}

void PlaybackWindow::LayoutPlayback()
{
    const PlaybackLayout l = layoutPlayback(size());
    m_ui.w1->setGeometry(l.w1);
    m_ui.w2->setGeometry(l.w2);
    m_ui.w3->setGeometry(l.w3);
    m_ui.V1->setGeometry(l.view);
    m_ui.G1->setGeometry(l.view);
    m_ui.T1->setGeometry(l.view);
    m_ui.L1->setGeometry(l.list);
    m_ui.保存按钮->setGeometry(l.saveButton);
    m_ui.删除按钮->setGeometry(l.deleteButton);
    placeStatus();
    m_ui.超级按钮1->setGeometry(l.playButton);
    m_ui.播放条->setGeometry(l.position);
    m_ui.当前时间->setGeometry(l.clock);
    m_ui.快->setGeometry(l.fastLabel);
    m_ui.播放速度->setGeometry(l.speed);
    m_ui.慢->setGeometry(l.slowLabel);
    for (SkinPanel* panel : {m_panel1, m_panel2, m_panel3}) {
        if (panel)
            panel->Redraw();
    }
}

// ---------------------------------------------------------------- loading

void PlaybackWindow::LoadMediaItem()
{
    QListWidgetItem* item = m_ui.L1->currentItem();
    if (!item)
        return;
    m_ui.时钟1->stop();
    stopStorePlay();
    setPlayControlsEnabled(false);
    m_ui.删除按钮->setEnabled(true);
    m_loadedPath = itemPath(item);
    m_loadedText = item->text();
    switch (m_source) {
    case PlaybackSource::Photos:
        loadPhoto(m_loadedPath);
        break;
    case PlaybackSource::Recordings:
        loadRecording(m_loadedPath);
        break;
    case PlaybackSource::Surveillance:
        loadStore(m_loadedPath);
        break;
    }
    setTitleFor(m_loadedPath);
}

void PlaybackWindow::loadPhoto(const QString& path)
{
    m_ui.时间显示->hide();
    const quint64 generation = ++m_photoGeneration;
    offUi(
        [path] {
            QImageReader reader(path);
            QImage image = reader.read();
            return std::make_pair(image, image.isNull() ? qtSystemErrorText(reader.errorString())
                                                        : QString());
        },
        [this, generation](std::pair<QImage, QString> loaded) {
            if (generation != m_photoGeneration)
                return;
            if (loaded.first.isNull()) {
                m_ui.T1->setPixmap(QPixmap());
                m_ui.T1->setText(QStringLiteral("无法显示这张照片（%1）。").arg(loaded.second));
            } else {
                m_ui.T1->setPixmap(QPixmap::fromImage(loaded.first));
            }
        });
}

// The list waits while an item loads; the picture's tools show.
void PlaybackWindow::beginLoading()
{
    m_loading = true;
    m_skippedInPlay = 0;
    m_ui.L1->setEnabled(false);
    m_ui.保存按钮->show();
    setStatus(kLoadingText);
}

// Play/pause, the position and the speed go together.
void PlaybackWindow::setPlayControlsEnabled(bool on)
{
    m_ui.超级按钮1->setEnabled(on);
    m_ui.播放条->setEnabled(on);
    m_ui.播放速度->setEnabled(on);
}

void PlaybackWindow::loadRecording(const QString& path)
{
    beginLoading();
    m_ui.G1->setFileName(path); // opens paused on its first picture; loaded() answers
}

void PlaybackWindow::onRecordingLoaded(bool ok, const QString& error)
{
    if (m_source != PlaybackSource::Recordings || m_ui.G1->fileName() != m_loadedPath)
        return; // the user has moved on since
    m_loading = false;
    m_ui.L1->setEnabled(true);
    if (!ok) {
        setStatus(QStringLiteral("无法打开这个录像（%1）。").arg(error));
        return;
    }
    // The time labels count with the file's own frame rate.
    m_aviFramesPerSecond = m_ui.G1->frameRate();
    m_ui.G1->setSpeed(recordingSpeedFactor(m_ui.播放速度->value()));
    m_ui.播放条->setRange(1, 100);
    setSlider(m_ui.播放条, 1);
    m_ui.当前时间->setText(
        QStringLiteral("00:00:00/") +
        PlayClockText(recordingSeconds(m_ui.G1->totalFrames(), m_aviFramesPerSecond) * 100));
    setPlayControlsEnabled(true);
    m_ui.时钟1->start(10);
}

void PlaybackWindow::loadStore(const QString& path)
{
    beginLoading();
    m_storeLastTime = QDateTime();
    m_storeFirstTime = QDateTime();
    m_lastFrameId = 0;
    m_store->open(path); // opened() answers
}

void PlaybackWindow::onStoreOpened(const StoreInfo& info)
{
    if (m_source != PlaybackSource::Surveillance || info.path != m_loadedPath)
        return; // the user has moved on since
    m_loading = false;
    if (!info.ok) {
        // Whatever is wrong with it, a file we cannot read is left alone.
        m_store->blank();
        setStatus(QStringLiteral("无法打开这个存储文件（%1），文件没有删除。").arg(info.error));
        m_ui.L1->setEnabled(true);
        return;
    }
    if (info.empty) {
        if (info.inUse) {
            // A line is recording into it right now: it only has no record yet.
            setStatus(QStringLiteral("这个存储文件正在录制，还没有影像。"));
            m_ui.L1->setEnabled(true);
            return;
        }
        deleteEmptyStore(info);
        return;
    }
    m_storeFirstMs = info.firstMs;
    m_storeLastMs = info.lastMs;
    m_storeFirstTime = wallDateTime(info.firstMs);
    m_storeLastTime = wallDateTime(info.lastMs);
    m_lastFrameId = info.lastId;
    m_ui.播放条->setRange(int(info.firstId), int(info.lastId));
    setSlider(m_ui.播放条, int(info.firstId));
    m_playPosition = info.firstId;
    setPlayControlsEnabled(true);
    m_ui.L1->setEnabled(true);
    ShowStoreFrame(info.firstId);
}

void PlaybackWindow::deleteEmptyStore(const StoreInfo& info)
{
    const QString path = info.path;
    openSkinnedMessageBox(this, QStringLiteral("此文件无影像，系统自动删除！"),
                          QApplication::applicationName(), kStyleOk, this,
                          [this, path](int) { deleteEmptyStoreNow(path); });
}

void PlaybackWindow::deleteEmptyStoreNow(const QString& path)
{
    m_store->closeAndDelete(path);
    m_store->blank();
    m_ui.播放条->setEnabled(false);
    m_ui.超级按钮1->setEnabled(false);
    removeItemFor(path);
    m_ui.删除按钮->setEnabled(false);
    m_ui.L1->setEnabled(true);
}

// ---------------------------------------------------------------- playing

void PlaybackWindow::SetPlayButton(PlayLook look)
{
    const bool play = look == PlayLook::Play;
    m_ui.超级按钮1->setPictures(playButtonPicture(look, false), playButtonPicture(look, true));
    m_ui.超级按钮1->setToolTip(play ? kPlayTip : kPauseTip);
    m_ui.超级按钮1->setText(play ? kPlayTip : kPauseTip);
    m_ui.超级按钮1->setTag(play ? QStringLiteral("1") : QStringLiteral("2"));
    for (QWidget* control : {static_cast<QWidget*>(m_ui.D1), static_cast<QWidget*>(m_ui.D2),
                             static_cast<QWidget*>(m_ui.D3), static_cast<QWidget*>(m_ui.L1)})
        control->setEnabled(play);
    m_ui.删除按钮->setEnabled(play && m_ui.L1->currentItem());
}

void PlaybackWindow::playButtonClicked()
{
    switch (m_source) {
    case PlaybackSource::Recordings:
        m_ui.时钟1->start(10);
        m_ui.G1->setCommand(m_ui.超级按钮1->tag() == QStringLiteral("2") ? AviPlayer::Pause
                                                                         : AviPlayer::Continue);
        break;
    case PlaybackSource::Surveillance:
        if (m_ui.超级按钮1->toolTip() != kPlayTip) {
            stopStorePlay();
            SetPlayButton(PlayLook::Play);
        } else {
            m_pauseRequested = false;
            m_skippedInPlay = 0;
            m_playPosition = m_ui.播放条->value();
            SetPlayButton(PlayLook::Pause);
            PlayStore();
        }
        break;
    case PlaybackSource::Photos:
        break;
    }
}

// A store plays record by record: each step asks for the next record, and
// the pause before the step after it starts when that record is shown.
void PlaybackWindow::PlayStore()
{
    m_ui.播放时钟->start(0);
}

void PlaybackWindow::playStep()
{
    if (m_pauseRequested)
        return;
    ++m_playPosition;
    if (m_playPosition <= m_ui.播放条->maximum()) {
        setSlider(m_ui.播放条, int(m_playPosition));
        ShowStoreFrame(m_playPosition);
        return;
    }
    // At the end: the slider goes back to the start, the last picture stays.
    setSlider(m_ui.播放条, m_ui.播放条->minimum());
    m_pauseRequested = true;
    SetPlayButton(PlayLook::Play);
}

void PlaybackWindow::stopStorePlay()
{
    m_pauseRequested = true;
    m_ui.播放时钟->stop();
}

void PlaybackWindow::ShowStoreFrame(qint64 id)
{
    m_store->show(id);
}

void PlaybackWindow::onStoreShown(qint64 id, qint64 timeMs, bool hasTime, bool pictureShown,
                                  bool found)
{
    if (m_source != PlaybackSource::Surveillance)
        return;
    const bool playing = m_ui.超级按钮1->toolTip() != kPlayTip;
    if (found) {
        // A record that did not decode is skipped: the picture before it
        // stays, and play goes on with the next record that decodes.
        const bool skipped = !pictureShown;
        if (skipped && playing)
            ++m_skippedInPlay;
        const qint64 at = hasTime ? timeMs : m_storeFirstMs;
        setStatus(storeStatusText(hasTime ? DateTimeText(wallDateTime(timeMs)) : QString(),
                                  skipped ? id : 0, playing ? m_skippedInPlay : 0));
        m_ui.当前时间->setText(PlayClockText((at - m_storeFirstMs) / 10) + QLatin1Char('/') +
                               PlayClockText((m_storeLastMs - m_storeFirstMs) / 10));
    }
    if (playing && !m_pauseRequested)
        m_ui.播放时钟->start(storePauseMs(m_ui.播放速度->value()));
}

void PlaybackWindow::clockTick()
{
    AviPlayer* player = m_ui.G1;
    const qint64 total = player->totalFrames();
    const qint64 current = player->currentFrame();
    if (player->command() != AviPlayer::Play) {
        if (m_ui.超级按钮1->tag() != QStringLiteral("1"))
            SetPlayButton(PlayLook::Play);
    } else {
        if (m_ui.超级按钮1->tag() != QStringLiteral("2"))
            SetPlayButton(PlayLook::Pause);
        if (total > 0 && !m_ui.播放条->isSliderDown())
            setSlider(m_ui.播放条, int(current * m_ui.播放条->maximum() / total));
    }
    m_ui.当前时间->setText(PlayClockText(recordingSeconds(current, m_aviFramesPerSecond) * 100) +
                           QLatin1Char('/') +
                           PlayClockText(recordingSeconds(total, m_aviFramesPerSecond) * 100));
    setStatus(RecordingTimeText(m_loadedText, recordingSeconds(current, m_aviFramesPerSecond)));
}

void PlaybackWindow::positionMoved(int position)
{
    if (m_source == PlaybackSource::Recordings) {
        const qint64 total = m_ui.G1->totalFrames();
        m_ui.G1->setCurrentFrame(qint64(position) * total / m_ui.播放条->maximum());
        return;
    }
    m_playPosition = position;
    ShowStoreFrame(position);
}

void PlaybackWindow::speedMoved(int position)
{
    // A store's play reads the slider at its next pause; G1 takes the
    // factor at once.
    if (m_source == PlaybackSource::Recordings)
        m_ui.G1->setSpeed(recordingSpeedFactor(position));
}

// ---------------------------------------------------------------- saving and export

// The picture is saved at its own size (a 640 x 480 picture as 640 x 480,
// whatever the size of the view showing it), as a new file with the user's
// usual mode; a file is replaced only when it was there as the user agreed
// to replace it in the dialog.
void PlaybackWindow::SaveShownFrame()
{
    if (m_source == PlaybackSource::Photos)
        return;
    // A heap dialog, a child of this window; the answer comes through the
    // event loop.
    auto* dialog = new QFileDialog(this, QStringLiteral("将当前画面另存图片"),
                                   appState().photoFolder, QStringLiteral("位图文件 (*.bmp)"));
    dialog->setObjectName(QStringLiteral("通用对话框1"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("bmp"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    connect(dialog, &QDialog::finished, this, [this, dialog](int answer) {
        if (answer == QDialog::Accepted && !dialog->selectedFiles().isEmpty() &&
            m_source != PlaybackSource::Photos)
            saveShownFrameAs(dialog->selectedFiles().constFirst());
    });
    dialog->open();
}

void PlaybackWindow::saveShownFrameAs(const QString& path)
{
    const bool replace = QFileInfo::exists(path);
    if (m_source == PlaybackSource::Surveillance) {
        m_store->savePicture(path, replace); // pictureSaved answers
        return;
    }
    const QImage picture = m_ui.G1->picture().convertToFormat(QImage::Format_BGR888);
    if (picture.isNull()) {
        onPictureSaved(path, QStringLiteral("还没有可保存的画面"));
        return;
    }
    offUi(
        [path, picture, replace] {
            const PixelRows pixels{picture.constBits(), picture.width(), picture.height(),
                                   std::ptrdiff_t(picture.bytesPerLine())};
            Error error;
            if (!writeNewFile(QFile::encodeName(path).toStdString(), encodeBmp24(pixels), replace,
                              &error))
                return error.text;
            return QString();
        },
        [this, path](QString error) { onPictureSaved(path, error); });
}

void PlaybackWindow::onPictureSaved(const QString& path, const QString& error)
{
    if (!error.isEmpty())
        openSkinnedMessageBox(this, QStringLiteral("无法保存图片 %1（%2）。").arg(path, error),
                              kCaption, kStyleOk);
}

bool PlaybackWindow::isExporting() const
{
    return m_export && m_export->isRunning();
}

void PlaybackWindow::listMenu(const QPoint& at)
{
    QListWidgetItem* item = m_ui.L1->itemAt(at);
    if (m_source != PlaybackSource::Surveillance || !item)
        return;
    m_ui.exportAction->setEnabled(!isExporting());
    m_menuStorePath = itemPath(item);
    m_menuItemText = item->text();
    m_ui.storeMenu->popup(m_ui.L1->viewport()->mapToGlobal(at));
}

void PlaybackWindow::exportStore(const QString& storePath, const QString& itemText)
{
    auto* dialog = new QFileDialog(this, QStringLiteral("导出为视频文件"),
                                   appState().videoFolder + itemText + QStringLiteral(".mkv"),
                                   QStringLiteral("视频文件 (*.mkv *.mp4 *.avi)"));
    dialog->setObjectName(QStringLiteral("导出对话框"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("mkv"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    connect(dialog, &QDialog::finished, this, [this, dialog, storePath, itemText](int answer) {
        if (answer == QDialog::Accepted && !dialog->selectedFiles().isEmpty() && !isExporting())
            startExport(storePath, itemText, dialog->selectedFiles().constFirst());
    });
    dialog->open();
}

void PlaybackWindow::startExport(const QString& storePath, const QString& itemText,
                                 const QString& chosen)
{
    QString out = chosen;
    if (exportContainerFor(QFile::encodeName(out).toStdString()).empty())
        out += QStringLiteral(".mkv");
    // The dialog has asked before replacing the file chosen, if it was there;
    // any other file (one the added ending names, one that turns up while the
    // export runs) is kept.
    const bool replace = out == chosen && QFileInfo::exists(out);
    delete m_export;
    m_export = new StoreExportJob(storePath, out, replace, this);
    auto* progress = new QProgressDialog(QStringLiteral("正在导出 %1 ...").arg(itemText),
                                         QStringLiteral("取消"), 0, 100, this);
    progress->setObjectName(QStringLiteral("导出进度"));
    progress->setWindowTitle(QStringLiteral("导出为视频文件"));
    progress->setWindowModality(Qt::NonModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    m_exportProgress = progress;
    connect(progress, &QProgressDialog::canceled, m_export, &StoreExportJob::cancel);
    connect(m_export, &StoreExportJob::progress, progress, [progress](qint64 done, qint64 total) {
        progress->setValue(total > 0 ? int(done * 100 / total) : 0);
    });
    connect(m_export, &StoreExportJob::finished, this, &PlaybackWindow::exportFinished);
    progress->show();
    m_export->start();
}

void PlaybackWindow::exportFinished(const ExportResult& result)
{
    if (m_exportProgress)
        m_exportProgress->close();
    const QString out = m_export ? m_export->outPath() : QString();
    openSkinnedMessageBox(this, exportResultText(result, out), kCaption, kStyleOk);
}

} // namespace orvalo
