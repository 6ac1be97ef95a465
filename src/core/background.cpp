#include "core/background.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvalo {

void lowerBackgroundPriority()
{
    // On Linux the nice value belongs to the thread.
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    if (::getpriority(PRIO_PROCESS, thread) < 10)
        ::setpriority(PRIO_PROCESS, thread, 10);
}

} // namespace orvalo
