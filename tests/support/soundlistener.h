// Listening to the program's sound output: the sound tests record the monitor
// of the PulseAudio null sink that ./orvalo.sh test starts (named by
// ORVALO_TEST_SINK) with parec.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace orvalo::test {

// True when the test sound server is there; sound tests skip otherwise.
inline bool haveTestSink() { return !qEnvironmentVariableIsEmpty("ORVALO_TEST_SINK"); }

// The loudest 16-bit sample heard on the test sink while `listenMs` pass
// after `start` ran (the event loop turns meanwhile); -1 when the recorder
// could not listen.
inline int loudestHeard(const std::function<void()>& start, int listenMs)
{
    QProcess recorder;
    recorder.start("parec",
                   {"-d", qEnvironmentVariable("ORVALO_TEST_SINK") + ".monitor", "--format=s16le",
                    "--rate=22050", "--channels=1", "--raw", "--latency-msec=20"});
    if (!recorder.waitForStarted(3000))
        return -1;
    // Connecting can take a while: start only once the recorder really
    // hears the sink, and count only what comes after the start.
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
