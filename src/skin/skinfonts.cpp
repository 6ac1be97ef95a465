#include "skin/skinfonts.h"

#include "skin/skindraw.h"

#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace orvalo {

namespace {

// Installed stand-ins of each kind, best first: the Windows fonts under
// their other names, then the common free CJK faces of Linux distributions.
const QStringList& heiFamilies()
{
    static const QStringList families = {
        QStringLiteral("黑体"),
        QStringLiteral("SimHei"),
        QStringLiteral("Microsoft YaHei"),
        QStringLiteral("微软雅黑"),
        QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("Noto Sans SC"),
        QStringLiteral("Source Han Sans SC"),
        QStringLiteral("Source Han Sans CN"),
        QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("WenQuanYi Zen Hei"),
        QStringLiteral("Droid Sans Fallback"),
    };
    return families;
}

const QStringList& songFamilies()
{
    static const QStringList families = [] {
        QStringList list = {
            QStringLiteral("宋体"),
            QStringLiteral("SimSun"),
            QStringLiteral("NSimSun"),
            QStringLiteral("新宋体"),
            QStringLiteral("Noto Serif CJK SC"),
            QStringLiteral("Noto Serif SC"),
            QStringLiteral("Source Han Serif SC"),
            QStringLiteral("Source Han Serif CN"),
            QStringLiteral("AR PL UMing CN"),
            QStringLiteral("AR PL SungtiL GB"),
        };
        return list + heiFamilies(); // a Hei face reads better than none
    }();
    return families;
}

const QStringList* kindOf(const QString& wanted)
{
    if (heiFamilies().contains(wanted, Qt::CaseInsensitive))
        return &heiFamilies();
    if (songFamilies().contains(wanted, Qt::CaseInsensitive))
        return &songFamilies();
    return nullptr;
}

QString findIn(const QStringList& families, const QString& name)
{
    for (const QString& family : families) {
        if (family.compare(name, Qt::CaseInsensitive) == 0)
            return family;
    }
    return {};
}

} // namespace

QString chooseFontFamily(const QString& wanted, const QStringList& installed,
                         const QStringList& chinese)
{
    if (const QString found = findIn(installed, wanted); !found.isEmpty())
        return found;
    if (const QStringList* kind = kindOf(wanted)) {
        for (const QString& candidate : *kind) {
            if (const QString found = findIn(installed, candidate); !found.isEmpty())
                return found;
        }
    }
    // A monospaced face only when there is nothing else.
    for (const QString& family : chinese) {
        if (!family.contains(QStringLiteral("Mono"), Qt::CaseInsensitive))
            return family;
    }
    return chinese.isEmpty() ? wanted : chinese.front();
}

QString installedFontFamily(const QString& wanted)
{
    static QMutex mutex;
    static QHash<QString, QString> chosen;
    QMutexLocker lock(&mutex);
    if (const auto it = chosen.constFind(wanted); it != chosen.cend())
        return *it;
    const QString family =
        chooseFontFamily(wanted, QFontDatabase::families(),
                         QFontDatabase::families(QFontDatabase::SimplifiedChinese));
    chosen.insert(wanted, family);
    return family;
}

QFont dropDownListFont()
{
    return skinFont(installedFontFamily(kDropDownListFont), kDropDownListSize);
}

} // namespace orvalo
