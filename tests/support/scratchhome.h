// A scratch run directory made the program's for one test: its own
// Config.ini, Photo/ and Video/ (the store folder), removed afterwards.
#pragma once

#include "core/appstate.h"
#include "core/inifile.h"

#include <QDir>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <utility>

namespace orvalo::test {

class ScratchHome {
public:
    // `surveillanceKeys` are written to the surveillance section first.
    explicit ScratchHome(const QList<std::pair<QString, QString>>& surveillanceKeys = {})
    {
        AppState& state = appState();
        state.runDirectory = m_dir.path();
        state.settingsPath = m_dir.filePath("Config.ini");
        state.photoFolder = m_dir.filePath("Photo") + '/';
        state.videoFolder = m_dir.filePath("Video") + '/';
        QDir(m_dir.path()).mkpath("Photo");
        QDir(m_dir.path()).mkpath("Video");
        iniWrite(state.settingsPath, "存储路径", "Video", m_dir.filePath("Video"));
        for (const auto& [key, value] : surveillanceKeys)
            iniWrite(state.settingsPath, "监控防盗", key, value);
    }
    // The folders, or a file in them.
    QString video(const QString& name = {}) const { return inFolder("Video", name); }
    QString photo(const QString& name = {}) const { return inFolder("Photo", name); }
    // The run directory, or a file in it.
    QString path(const QString& name = {}) const
    {
        return name.isEmpty() ? m_dir.path() : m_dir.filePath(name);
    }
    // The frame stores in the video folder, by name.
    QStringList stores() const
    {
        return QDir(video()).entryList({"*.Av"}, QDir::Files, QDir::Name);
    }

private:
    QString inFolder(const QString& folder, const QString& name) const
    {
        return m_dir.filePath(name.isEmpty() ? folder : folder + '/' + name);
    }

    QTemporaryDir m_dir;
};

} // namespace orvalo::test
