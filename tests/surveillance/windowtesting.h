// Helpers of the surveillance window tests: a scratch home with its own
// Config.ini and folders, waiting with the event loop running, answering the
// source dialog as a user would, and listening on the test sound sink.
#pragma once

#include "capture/capturedevice.h"
#include "core/appstate.h"
#include "core/inifile.h"
#include "surveillance/surveillancewindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <functional>

namespace orvalo::test {

inline bool waitUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

inline void waitFor(int ms)
{
    waitUntil([] { return false; }, ms);
}

// A run directory with Config.ini, Photo/ and Video/, made the program's.
class ScratchHome {
public:
    explicit ScratchHome(const QList<std::pair<QString, QString>>& surveillanceKeys = {})
    {
        AppState& state = appState();
        state.runDirectory = m_dir.path();
        state.settingsPath = m_dir.filePath("Config.ini");
        state.photoFolder = m_dir.filePath("Photo") + '/';
        state.videoFolder = m_dir.filePath("Video") + '/';
        QDir(m_dir.path()).mkpath("Photo");
        QDir(m_dir.path()).mkpath("Video");
        iniWrite(state.settingsPath, "存储路径", "Video", m_dir.filePath("Video"));
        for (const auto& [key, value] : surveillanceKeys)
            iniWrite(state.settingsPath, "监控防盗", key, value);
    }
    QString video() const { return m_dir.filePath("Video"); }
    QString path() const { return m_dir.path(); }
    QStringList stores() const
    {
        return QDir(video()).entryList({"*.Av"}, QDir::Files, QDir::Name);
    }

private:
    QTemporaryDir m_dir;
};

// Chooses source `index` (1-based) in the next source dialog and accepts it.
inline void answerSourceDialog(int index)
{
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, index] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        if (auto* list = dialog->findChild<QComboBox*>())
            list->setCurrentIndex(index - 1);
        poll->deleteLater();
        dialog->accept();
    });
    poll->start(20);
}

// Presses the camera button once; a line after the first takes source
// `source` (1-based) in its source dialog.
inline void addLine(SurveillanceWindow& window, int source)
{
    if (window.CameraCount() > 0)
        answerSourceDialog(source);
    window.ui().摄像头数->click();
}

// Waits until line `line` delivers pictures (its capture can start).
inline bool waitForPicture(SurveillanceWindow& window, int line)
{
    QTemporaryDir dir;
    return waitUntil(
        [&] {
            return window.ui().devices[std::size_t(line - 1)]->SaveFrame(dir.filePath("p.bmp"));
        },
        10000);
}

// The loudest 16-bit sample heard on the test sink while `listenMs` pass
// after `start` ran; -1 when the recorder could not listen.
inline int loudestHeard(const std::function<void()>& start, int listenMs)
{
    QProcess recorder;
    recorder.start("parec",
                   {"-d", qEnvironmentVariable("ORVALO_TEST_SINK") + ".monitor", "--format=s16le",
                    "--rate=22050", "--channels=1", "--raw", "--latency-msec=20"});
    if (!recorder.waitForStarted(3000))
        return -1;
    QByteArray pcm;
    QElapsedTimer connecting;
    connecting.start();
    while (pcm.size() < 4096 && connecting.elapsed() < 8000) {
        recorder.waitForReadyRead(100);
        pcm += recorder.readAllStandardOutput();
    }
    if (pcm.size() < 4096)
        return -1;
    pcm.clear();
    start();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < listenMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        pcm += recorder.readAllStandardOutput();
    }
    recorder.terminate();
    recorder.waitForFinished(3000);
    pcm += recorder.readAllStandardOutput();
    int loudest = 0;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        loudest = std::max(loudest, std::abs(int(qFromLittleEndian<qint16>(pcm.constData() + i))));
    return loudest;
}

} // namespace orvalo::test
