#include "platform/soundfileplayer.h"

#include "platform/pluginfile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPluginLoader>

#include <map>

namespace orvalo {

SoundFilePlayerFactory* soundFilePlayerFactory(QString* failure)
{
    // By the plugin's real path; a plugin once loaded stays for the rest of
    // the run (its players may still exist).
    static std::map<QString, SoundFilePlayerFactory*> loaded;
    const QString name = QString::fromLatin1(kSoundFilePluginName);
    QStringList reasons;
    for (const QString& path : pluginCandidates(QCoreApplication::applicationDirPath(), name)) {
        if (!QFileInfo::exists(path))
            continue;
        if (const QString problem = untrustedPluginReason(path); !problem.isEmpty()) {
            reasons << problem;
            continue;
        }
        const QString real = QFileInfo(path).canonicalFilePath();
        if (const auto it = loaded.find(real); it != loaded.end())
            return it->second;
        auto* loader = new QPluginLoader(real); // kept with the plugin it holds
        if (auto* factory = qobject_cast<SoundFilePlayerFactory*>(loader->instance())) {
            loaded.emplace(real, factory);
            return factory;
        }
        reasons << loader->errorString();
        loader->unload();
        delete loader;
    }
    if (reasons.isEmpty())
        reasons << QStringLiteral("%1 没有找到").arg(name);
    qWarning("platform: no sound-file player (%s)",
             qUtf8Printable(reasons.join(QStringLiteral("；"))));
    if (failure)
        *failure = QStringLiteral("无法播放声音文件：声音播放组件不可用（%1）。")
                       .arg(reasons.join(QStringLiteral("；")));
    return nullptr;
}

} // namespace orvalo
