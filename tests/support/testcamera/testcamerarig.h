// What the test camera's tests share: a scratch folder holding a camera
// description, the cameras' log and their fault switches, and a way to run
// a program with the test camera preloaded.
#pragma once

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "support/testwaits.h"

#include <memory>

namespace orvalo::test {

// The cameras every test starts from: a USB 2 camera with YUYV and MJPEG
// modes, one that sends H.264, and one that offers only YUYV and refuses
// its contrast.
inline QString standardCameras()
{
    return QStringLiteral("camera 40\n"
                          "card USB 2.0 Camera\n"
                          "bus usb-0000:00:14.0-1\n"
                          "mode yuyv 640x480 30\n"
                          "mode yuyv 1280x720 10\n"
                          "mode mjpeg 1280x720 30\n"
                          "mode mjpeg 1920x1080 30\n"
                          "camera 41\n"
                          "card H.264 Camera\n"
                          "bus usb-0000:00:14.0-2\n"
                          "mode h264 1280x720 30\n"
                          "camera 42\n"
                          "card YUYV Camera\n"
                          "bus usb-0000:00:14.0-3\n"
                          "mode yuyv 640x480 30 15\n"
                          "mode yuyv 320x240 30\n"
                          "fault refuse contrast ERANGE\n");
}

struct ProcessResult {
    bool finished = false;
    int exitCode = -1;
    QString output; // stdout and stderr together
};

class TestCameraRig {
public:
    explicit TestCameraRig(const QString& cameras = standardCameras())
        : m_owned(std::make_unique<QTemporaryDir>()), m_root(m_owned->path())
    {
        QFile description(path("cameras.txt"));
        if (description.open(QIODevice::WriteOnly))
            description.write(QStringLiteral("log %1\nfaults %2\n%3")
                                  .arg(logPath(), faultsPath(), cameras)
                                  .toUtf8());
    }

    // The rig another process made in `root` (its files stay there).
    static TestCameraRig attach(const QString& root) { return TestCameraRig(root, true); }

    bool valid() const { return !m_owned || m_owned->isValid(); }
    QString root() const { return m_root; }
    QString path(const QString& name) const { return m_root + '/' + name; }
    QString descriptionPath() const { return path("cameras.txt"); }
    QString logPath() const { return path("camera.log"); }
    QString faultsPath() const { return path("faults.txt"); }

    // Replaces the fault switches in one step, so the cameras never read
    // half a file.
    void setFaults(const QString& text) const
    {
        QSaveFile file(faultsPath());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text.toUtf8());
            file.commit();
        }
    }

    QStringList log() const
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    bool waitForLog(const QString& line, int ms = 20000) const
    {
        return waitUntil([&] { return log().contains(line); }, ms);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_PRELOAD", TESTCAMERA_LIBRARY);
        env.insert("ORVALO_TEST_CAMERAS", descriptionPath());
        return env;
    }

    void start(QProcess* process, const QString& program, const QStringList& args) const
    {
        process->setProcessEnvironment(environment());
        process->setWorkingDirectory(m_root);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program, args);
    }

    // Runs a program with the test camera preloaded, at most `ms` long.
    ProcessResult run(const QString& program, const QStringList& args, int ms = 60000) const
    {
        QProcess process;
        start(&process, program, args);
        return finish(&process, ms);
    }

    static ProcessResult finish(QProcess* process, int ms)
    {
        ProcessResult result;
        result.finished = process->waitForFinished(ms);
        if (!result.finished) {
            process->kill();
            process->waitForFinished(5000);
        }
        result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        result.output = QString::fromLocal8Bit(process->readAll());
        return result;
    }

private:
    TestCameraRig(const QString& root, bool) : m_root(root) {}

    std::unique_ptr<QTemporaryDir> m_owned; // null when attached
    QString m_root;
};

} // namespace orvalo::test
