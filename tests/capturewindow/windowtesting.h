// Helpers of the capture window tests: waiting with the event loop running
// and answering message boxes the way a user would.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include <ostream>

// Readable QStrings in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace orvalo::test {

// Runs the event loop until `done` holds or `ms` pass; the final value.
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

// What a box said when it was answered.
struct SeenBox {
    bool answered = false;
    QString caption;
    QString text;
};

// Presses `button` on the next visible message box (polled every 20 ms from
// the event loop, so it also answers boxes shown inside nested loops). The
// result fills in when the box has been answered.
inline std::shared_ptr<SeenBox> answerNextBox(QMessageBox::StandardButton button)
{
    auto seen = std::make_shared<SeenBox>();
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            QAbstractButton* b = box->button(button);
            if (!b)
                continue;
            seen->caption = box->windowTitle();
            seen->text = box->text();
            seen->answered = true;
            poll->deleteLater();
            b->click();
            return;
        }
    });
    poll->start(20);
    return seen;
}

// Records the monitor of the null sink named by ORVALO_TEST_SINK while
// `play` runs and the event loop turns for `listenMs`; the loudest 16-bit
// sample heard, or -1 when the recorder could not listen.
inline int loudestHeard(const std::function<void()>& play, int listenMs)
{
    QProcess recorder;
    recorder.start("parec",
                   {"-d", qEnvironmentVariable("ORVALO_TEST_SINK") + ".monitor", "--format=s16le",
                    "--rate=22050", "--channels=1", "--raw", "--latency-msec=20"});
    if (!recorder.waitForStarted(3000))
        return -1;
    // Play only once the recorder really hears the sink.
    QByteArray pcm;
    QElapsedTimer connecting;
    connecting.start();
    while (pcm.size() < 4096 && connecting.elapsed() < 8000) {
        recorder.waitForReadyRead(100);
        pcm += recorder.readAllStandardOutput();
    }
    if (pcm.size() < 4096)
        return -1;
    play();
    waitFor(listenMs);
    recorder.terminate();
    recorder.waitForFinished(3000);
    pcm += recorder.readAllStandardOutput();
    int loudest = 0;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        loudest = std::max(loudest, std::abs(int(qFromLittleEndian<qint16>(pcm.constData() + i))));
    return loudest;
}

} // namespace orvalo::test
