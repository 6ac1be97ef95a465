#include "core/appstate.h"

#include <QMutexLocker>

namespace orvalo {

AppState& appState()
{
    static AppState state;
    return state;
}

AppState::UnsavedSettings AppState::unsavedSettings() const
{
    QMutexLocker lock(&m_unsavedLock);
    return m_unsaved;
}

void AppState::setUnsavedSettings(UnsavedSettings settings)
{
    QMutexLocker lock(&m_unsavedLock);
    m_unsaved = std::move(settings);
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
