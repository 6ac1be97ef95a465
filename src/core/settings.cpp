#include "core/settings.h"

#include "core/appstate.h"
#include "core/inifile.h"
#include "core/textutil.h"
#include "platform/connectivity.h"
#include "platform/machineid.h"
#include "skin/skinengine.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <optional>
#include <random>

namespace orvalo {

namespace {

std::optional<QString> unsavedValue(const QString& section, const QString& key)
{
    const AppState& state = appState();
    const AppState::UnsavedSettings unsaved = state.unsavedSettings();
    if (unsaved.entries.isEmpty() || unsaved.path != state.settingsPath)
        return std::nullopt;
    for (const SettingEntry& entry : unsaved.entries)
        if (entry.section == section && entry.key == key)
            return entry.value;
    return std::nullopt;
}

// Writes the fresh settings that wait, in one save; false when none wait.
// A file that cannot be written keeps its old values, as a save at start
// did.
bool saveUnsavedSettings()
{
    const AppState::UnsavedSettings unsaved = appState().unsavedSettings();
    if (unsaved.entries.isEmpty())
        return false;
    iniWriteAll(unsaved.path, unsaved.entries);
    appState().setUnsavedSettings({});
    return true;
}

} // namespace

QString ReadSetting(const QString& section, const QString& key, const QString& fallback)
{
    if (std::optional<QString> value = unsavedValue(section, key))
        return *value;
    return iniRead(appState().settingsPath, section, key, fallback);
}

bool WriteSetting(const QString& section, const QString& key, const QString& value)
{
    saveUnsavedSettings(); // so that they never overwrite this value later
    return iniWrite(appState().settingsPath, section, key, value);
}

QList<SettingEntry> freshInstallationSettings(const QString& runDirectory,
                                              const QString& machineTag)
{
    return {
        {"软件标识", "Uid", machineTag},
        {"软件皮肤", "Skin", ""},
        {"运行次数", "Num", "1"},
        {"隐藏图标", "On", "否"},
        {"存储路径", "Photo", runDirectory + "/Photo"},
        {"存储路径", "Video", runDirectory + "/Video"},
        {"监控防盗", "报警", "1|1|1|1|1|1|"},
        {"监控防盗", "报警间隔", "3|3|3|3|3|3|"},
        {"监控防盗", "总数", "1"},
        {"监控防盗", "间隔", "30"},
        {"监控防盗", "来源", "1"},
        {"监控防盗", "质量", "5"},
        {"监控防盗", "空间", "600"},
    };
}

namespace {

// A skin value names a picture when it is a path of this system or of the
// Windows form the file may have been written with.
bool isPicturePath(const QString& value)
{
    return value.startsWith('/') || value.contains(QStringLiteral(":\\"));
}

void applyStoredSkin(const QString& value)
{
    SkinEngine* engine = SkinEngine::instance();
    if (value.isEmpty() || !engine)
        return;
    if (isPicturePath(value)) {
        if (QFileInfo(value).isFile()) {
            SkinOptions options;
            options.pictureFile = value;
            options.pictureMode = Stretched;
            engine->SetSkin(options);
        }
        return;
    }
    SkinOptions options;
    options.colour = WinColour(lenientInt(value));
    engine->SetSkin(options);
}

void armPromotionTimer(QTimer* timer)
{
    AppState& state = appState();
    if (!timer || state.runCount < state.promotionRunThreshold ||
        systemReachability() == SystemReachability::Offline)
        return;
    std::mt19937 random(std::random_device{}());
    const int seconds = std::uniform_int_distribution<int>(30, 120)(random);
    timer->start(seconds * 1000);
}

} // namespace

void LoadSettings(QTimer* promotionTimer)
{
    AppState& state = appState();
    state.machineId = MachineId();
    const QString tag = MachineTag(state.machineId);

    QDir().mkpath(state.runDirectory + "/Photo");
    QDir().mkpath(state.runDirectory + "/Video");

    if (ReadSetting("软件标识", "Uid") != tag) {
        // Saved once the window is painted (a save waits for the disk), in
        // one rewrite of the file for all thirteen; read from here until then.
        state.setUnsavedSettings(
            {state.settingsPath, freshInstallationSettings(state.runDirectory, tag)});
        state.runCount = 1;
    } else {
        const qint64 previous = lenientInt(ReadSetting("运行次数", "Num"));
        state.runCount = int(std::min<qint64>(previous + 1, INT_MAX));
    }

    state.hideIconOption = ReadSetting("隐藏图标", "On");
    state.photoFolder = ReadSetting("存储路径", "Photo") + '/';
    state.videoFolder = ReadSetting("存储路径", "Video") + '/';
    state.freeSpaceThreshold = lenientInt(ReadSetting("监控防盗", "空间", "600"));
    state.skinSetting = ReadSetting("软件皮肤", "Skin");
    applyStoredSkin(state.skinSetting);
    armPromotionTimer(promotionTimer);
}

void SaveStartSettings()
{
    if (saveUnsavedSettings())
        return; // the fresh settings hold this start's count
    const QString count = QString::number(appState().runCount);
    if (ReadSetting("运行次数", "Num") != count)
        WriteSetting("运行次数", "Num", count);
}

} // namespace orvalo
