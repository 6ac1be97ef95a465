#include "playback/storeexportjob.h"

#include <QFile>
#include <QPointer>

#include <chrono>

namespace orvalo {

StoreExportJob::StoreExportJob(const QString& storePath, const QString& outPath, bool overwrite,
                               QObject* parent)
    : QObject(parent), m_storePath(storePath), m_outPath(outPath), m_overwrite(overwrite)
{}

StoreExportJob::~StoreExportJob()
{
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

void StoreExportJob::start()
{
    if (m_running || m_thread.joinable())
        return;
    m_running = true;
    // Made here, on the UI thread; the destructor joins the thread before
    // the object goes, so the export thread may post to it all along.
    QPointer<StoreExportJob> self(this);
    m_thread = std::thread([this, self] { run(self); });
}

void StoreExportJob::run(QPointer<StoreExportJob> self)
{
    auto lastReport = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    ExportOptions options;
    options.overwrite = m_overwrite;
    options.cancel = &m_cancel;
    options.progress = [&](std::int64_t done, std::int64_t total) {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastReport < std::chrono::milliseconds(100) && done != total)
            return;
        lastReport = now;
        QMetaObject::invokeMethod(
            self,
            [self, done, total] {
                if (self)
                    emit self->progress(done, total);
            },
            Qt::QueuedConnection);
    };
    const ExportResult result =
        exportFrameStore(QFile::encodeName(m_storePath).toStdString(),
                         QFile::encodeName(m_outPath).toStdString(), options);
    QMetaObject::invokeMethod(
        self,
        [self, result] {
            if (!self)
                return;
            self->m_running = false;
            if (self->m_thread.joinable())
                self->m_thread.join(); // it has finished its work: this returns at once
            emit self->finished(result);
        },
        Qt::QueuedConnection);
}

} // namespace orvalo
