#include "platform/soundfileplayer.h"

#include "platform/pluginfile.h"

#include <QCoreApplication>

namespace orvalo {

SoundFilePlayerFactory* soundFilePlayerFactory(QString* failure)
{
    const QString name = QString::fromLatin1(kSoundFilePluginName);
    QStringList reasons;
    QObject* plugin = loadProgramPlugin(QCoreApplication::applicationDirPath(), name, &reasons);
    auto* factory = qobject_cast<SoundFilePlayerFactory*>(plugin);
    if (factory)
        return factory;
    if (plugin)
        reasons << QStringLiteral("%1 不是声音播放组件").arg(name);
    qWarning("platform: no sound-file player (%s)",
             qUtf8Printable(reasons.join(QStringLiteral("；"))));
    if (failure)
        *failure = QStringLiteral("无法播放声音文件：声音播放组件不可用（%1）。")
                       .arg(reasons.join(QStringLiteral("；")));
    return nullptr;
}

} // namespace orvalo
