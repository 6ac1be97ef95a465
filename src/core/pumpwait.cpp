#include "core/pumpwait.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace orvalo {

void pumpWait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(std::max(milliseconds, 0), &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace orvalo
