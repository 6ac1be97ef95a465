#include "core/appstate.h"

#include <QMutexLocker>

namespace orvalo {

AppState& appState()
{
    static AppState state;
    return state;
}

QString AppState::serverBaseAddress() const
{
    QMutexLocker lock(&m_serverLock);
    return m_serverBaseAddress;
}

void AppState::setServerBaseAddress(const QString& address)
{
    QMutexLocker lock(&m_serverLock);
    m_serverBaseAddress = address;
}

QString AppState::adPageAddress() const
{
    QMutexLocker lock(&m_serverLock);
    return m_adPageAddress;
}

void AppState::setAdPageAddress(const QString& address)
{
    QMutexLocker lock(&m_serverLock);
    m_adPageAddress = address;
}

} // namespace orvalo
