#include "capture/folderopener.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

#include <memory>

namespace orvalo {

void openFolderWithSystem(const QString& folder, QObject* context,
                          std::function<void(bool opened)> done)
{
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({folder});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Whichever comes first of "exited" and "could not start" answers; an
    // error after a start (a crash) is followed by finished().
    auto answered = std::make_shared<bool>(false);
    const QPointer<QObject> watcher(context);
    auto answer = [process, watcher, done = std::move(done), answered](bool opened) {
        if (*answered)
            return;
        *answered = true;
        process->deleteLater();
        if (watcher)
            done(opened);
    };
    QObject::connect(process, &QProcess::finished, process,
                     [answer](int exitCode, QProcess::ExitStatus status) {
                         answer(status == QProcess::NormalExit && exitCode == 0);
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [answer](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             answer(false);
                     });
    process->start();
}

} // namespace orvalo
