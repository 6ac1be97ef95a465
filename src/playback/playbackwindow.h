// PlaybackWindow: the media library. Three sources (recordings, frame
// stores, photos), the list of what the chosen one holds, and a player for
// the chosen item: G1 plays AVI recordings, V1 shows frame stores record by
// record, T1 shows photos. The shown picture can be saved as a BMP file at
// its own size, files can be deleted, and a frame store can be exported to
// a video file.
//
// Threads. The window and its handlers run on the UI thread, and so do all
// timers: 时钟1 follows G1 every 10 ms, 播放时钟 paces a store's play (one
// shot per record, armed when the record before has been shown). Disk work
// runs elsewhere: G1 and the store player have worker threads of their own,
// an export has its own thread, and listing a folder, loading a photo,
// saving a picture and deleting a file run on the shared thread pool and
// answer with a queued call, which a window that is gone by then drops.
// Closing the window stops every one of them (the destructors of G1, the
// store player and the export job end their threads).
#pragma once

#include "playback/medialibrary.h"
#include "playback/picturebutton.h"
#include "playback/playbackwindowui.h"
#include "playback/storeworker.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>

extern "C" {
#include <libavutil/rational.h>
}

class QListWidgetItem;

namespace orvalo {

class SkinPanel;
class StoreExportJob;
class StorePlayer;
struct ExportResult;

class PlaybackWindow : public QDialog {
    Q_OBJECT
public:
    // A dialog owned by `owner` (modal to it when run with exec()), 875 x
    // 565, listing the recordings. Deletes itself on close when so flagged.
    explicit PlaybackWindow(QWidget* owner = nullptr);
    ~PlaybackWindow() override;

    const PlaybackWindowUi& ui() const { return m_ui; }
    PlaybackSource source() const { return m_source; }
    StorePlayer& storePlayer() { return *m_store; }

    // The playback state.
    bool PauseRequested() const { return m_pauseRequested; }
    qint64 PlayPosition() const { return m_playPosition; }
    qint64 LastFrameId() const { return m_lastFrameId; }
    // "Time" of the store's last record (first entry) and first record.
    const QDateTime& lastStoreTime() const { return m_storeLastTime; }
    const QDateTime& firstStoreTime() const { return m_storeFirstTime; }
    AVRational AviFramesPerSecond() const { return m_aviFramesPerSecond; }
    // An item is being loaded (its answer has not come yet).
    bool isLoading() const { return m_loading; }
    bool isListing() const { return m_listing; }
    bool isExporting() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    template <typename Work, typename Done> void offUi(Work work, Done done);
    QString itemPath(const QListWidgetItem* item) const;
    void setStatus(const QString& text); // 时间显示
    void placeStatus();
    void forgetLoadedItem();
    void setTitleFor(const QString& path);
    void setSlider(QSlider* slider, int value); // without counting as a user's move

    // Sources and the list.
    void chooseSource(PlaybackSource source);
    void FillMediaList();
    void DeleteSelected();
    void deleteChosenFile(const QString& path);
    void deleteFileOffUi(const QString& path);
    void removeItemFor(const QString& path);
    void LayoutPlayback();

    // Loading and the players.
    void LoadMediaItem();
    void beginLoading();
    void setPlayControlsEnabled(bool on);
    void loadRecording(const QString& path);
    void loadStore(const QString& path);
    void loadPhoto(const QString& path);
    void onRecordingLoaded(bool ok, const QString& error);
    void onStoreOpened(const StoreInfo& info);
    void deleteEmptyStore(const StoreInfo& info);
    void deleteEmptyStoreNow(const QString& path);
    void onStoreShown(qint64 id, qint64 timeMs, bool hasTime, bool pictureShown, bool found);
    void SetPlayButton(PlayLook look);
    void playButtonClicked();
    void PlayStore();
    void playStep();
    void stopStorePlay();
    void ShowStoreFrame(qint64 id);
    void clockTick();
    void positionMoved(int position);
    void speedMoved(int position);
    void SaveShownFrame();
    void saveShownFrameAs(const QString& path);
    void onPictureSaved(const QString& path, const QString& error);

    // Export of a frame store.
    void listMenu(const QPoint& at);
    // The export dialog; the export starts once a file is chosen.
    void exportStore(const QString& storePath, const QString& itemText);
    void startExport(const QString& storePath, const QString& itemText, const QString& chosen);
    void exportFinished(const ExportResult& result);

    PlaybackWindowUi m_ui;
    SkinPanel* m_panel1 = nullptr;
    SkinPanel* m_panel2 = nullptr;
    SkinPanel* m_panel3 = nullptr;
    StorePlayer* m_store = nullptr;
    QPointer<StoreExportJob> m_export;
    QString m_menuStorePath; // the store L1's menu was opened on
    QString m_menuItemText;
    QPointer<QWidget> m_exportProgress;

    PlaybackSource m_source = PlaybackSource::Recordings;
    bool m_pauseRequested = false;
    qint64 m_playPosition = 0;
    qint64 m_lastFrameId = 0;
    QDateTime m_storeLastTime;
    QDateTime m_storeFirstTime;
    qint64 m_storeFirstMs = 0;
    qint64 m_storeLastMs = 0;
    AVRational m_aviFramesPerSecond{9, 1};
    QString m_loadedPath; // the item being loaded or shown
    QString m_loadedText;
    bool m_loading = false;
    int m_skippedInPlay = 0; // records skipped since play was pressed
    bool m_listing = false;
    quint64 m_listGeneration = 0;
    quint64 m_photoGeneration = 0;
};

} // namespace orvalo
