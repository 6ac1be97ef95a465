#include "capture/folderopener.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace orvalo {

namespace {
// An xdg-open still running after this long has started a program that it
// waits for (a desktop without a launcher of its own): the folder is open.
constexpr int kSettleMs = 10000;
} // namespace

void openFolderWithSystem(const QString& folder, QObject* context,
                          std::function<void(bool opened)> done)
{
    // Without a parent: the process object goes once xdg-open has ended, and
    // nothing kills xdg-open (or the file manager it waits for) before that,
    // not even the end of the program.
    auto* process = new QProcess;
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({folder});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The first of "exited", "could not start" and "still running" answers.
    auto answered = std::make_shared<bool>(false);
    const QPointer<QObject> watcher(context);
    auto answer = [watcher, done = std::move(done), answered](bool opened) {
        if (*answered)
            return;
        *answered = true;
        if (watcher)
            done(opened);
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, answer](int exitCode, QProcess::ExitStatus status) {
                         answer(status == QProcess::NormalExit && exitCode == 0);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, answer](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return; // finished() follows
                         answer(false);
                         process->deleteLater();
                     });
    QTimer::singleShot(kSettleMs, process, [answer] { answer(true); });
    process->start();
}

} // namespace orvalo
