// The process-wide application state every window reads. Written during
// start-up (and by the settings window); the online task writes the two
// server fields from its own thread, so those are behind a lock.
#pragma once

#include "core/inifile.h"
#include "skin/skintypes.h"

#include <QIcon>
#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>

namespace orvalo {

struct AppState {
    QString productName;      // "Orvalo"
    QString version;          // "7.5"
    QString runDirectory;     // no trailing "/"
    QString settingsPath;     // run directory + "/Config.ini"
    QString hideIconOption;   // "是" or "否"
    int freeSpaceThreshold = 600; // MB
    QString photoFolder;      // with a trailing "/"
    QString videoFolder;      // with a trailing "/"
    QString skinSetting;      // empty, a colour number or a picture path
    QString machineId;        // at most 16 characters
    int runCount = 0;
    int promotionRunThreshold = 1000;
    QList<StatusItem> statusItems;
    QIcon defaultIcon;
    // Set once the program has begun to quit; from then on every nested
    // wait and retry ends at once. UI thread writes, any thread reads.
    std::atomic<bool> quitting{false};
    // The picture the conversion window starts with: the photo last
    // right-clicked in the capture window's strip, or the picture last opened
    // in the conversion window; empty after that photo is deleted. UI thread.
    QString currentPhotoPath;

    // A first start's fresh settings until they are saved (LoadSettings,
    // SaveStartSettings in core/settings.h), with the settings file they
    // belong to. Any thread.
    struct UnsavedSettings {
        QString path;
        QList<IniEntry> entries;
    };
    UnsavedSettings unsavedSettings() const;
    void setUnsavedSettings(UnsavedSettings settings);

    QString serverBaseAddress() const;
    void setServerBaseAddress(const QString& address);
    QString adPageAddress() const;
    void setAdPageAddress(const QString& address);

private:
    mutable QMutex m_unsavedLock; // guards m_unsaved
    UnsavedSettings m_unsaved;
    // Guards the two fields below; taken by the UI thread and the online task.
    mutable QMutex m_serverLock;
    QString m_serverBaseAddress;
    QString m_adPageAddress;
};

// The one AppState of the process.
AppState& appState();

} // namespace orvalo
