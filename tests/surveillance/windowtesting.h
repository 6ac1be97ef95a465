// Helpers of the surveillance window tests: a scratch home with its own
// Config.ini and folders, waiting with the event loop running, answering the
// source dialog as a user would, and listening on the test sound sink.
#pragma once

#include "support/dialogs.h"
#include "support/scratchhome.h"
#include "support/soundlistener.h"
#include "support/testwaits.h"

#include "core/appstate.h"
#include "core/inifile.h"
#include "deviceui/capturedevice.h"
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

// Presses the camera button once; a line after the first takes source
// `source` (1-based) in its source dialog. Returns once the line's source
// delivers (the adding is over); false when that did not come.
inline bool addLine(SurveillanceWindow& window, int source)
{
    if (window.CameraCount() > 0) {
        if (!answerDialogOf(source, [&] { window.ui().摄像头数->click(); }))
            return false;
    } else {
        window.ui().摄像头数->click();
    }
    return waitUntil([&] { return !window.AddingCamera(); }, 20000);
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

} // namespace orvalo::test
