// One export of a frame store to a video file, run on a thread of its own
// for the playback window: progress and the result come back to the UI
// thread as signals.
#pragma once

#include "store/storeexport.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <thread>

namespace orvalo {

class StoreExportJob : public QObject {
    Q_OBJECT
public:
    // `overwrite`: the user agreed to replace an existing file.
    StoreExportJob(const QString& storePath, const QString& outPath, bool overwrite,
                   QObject* parent = nullptr);
    ~StoreExportJob() override; // cancels a running export and waits for it to leave

    void start();
    void cancel() { m_cancel = true; }
    bool isRunning() const { return m_running; }
    QString outPath() const { return m_outPath; }

signals:
    // At most about ten times a second, and once at the end.
    void progress(qint64 done, qint64 total);
    void finished(const orvalo::ExportResult& result);

private:
    void run(QPointer<StoreExportJob> self); // the export's thread

    const QString m_storePath;
    const QString m_outPath;
    const bool m_overwrite;
    std::thread m_thread;
    std::atomic<bool> m_cancel{false}; // UI thread sets, export thread reads
    bool m_running = false;            // UI thread
};

} // namespace orvalo
