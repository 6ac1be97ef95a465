#include "online/webenginecheck.h"

#include "online/webview.h"

#include <QByteArray>

#include <cerrno>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvalo {

namespace {

bool sandboxSwitchedOff()
{
    const QByteArray off = qgetenv("QTWEBENGINE_DISABLE_SANDBOX").trimmed();
    return (!off.isEmpty() && off != "0") ||
           qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox");
}

// Tries the namespaces of Chromium's sandbox in a short-lived child, so that
// this process itself stays as it is.
bool sandboxNamespacesWork()
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
        _exit(unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET) == 0 ? 0 : 1);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool decide()
{
    if (sandboxSwitchedOff())
        return true;
    if (geteuid() == 0)
        return false; // Chromium refuses to run its sandbox as root
    return sandboxNamespacesWork();
}

} // namespace

bool webEngineCanStart()
{
    static const bool sandboxStarts = decide();
    return sandboxStarts && webViewAvailable();
}

} // namespace orvalo
