#include "app/diskguard.h"

#include "core/appstate.h"
#include "core/datetimetext.h"
#include "core/messagebox.h"
#include "platform/diskspace.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace orvalo {

bool lowDiskQuestionDue(int thresholdMegabytes, int freeSpaceMegabytes)
{
    return !(thresholdMegabytes < freeSpaceMegabytes);
}

QStringList earliestStores(const QStringList& names, int count)
{
    struct Candidate {
        std::optional<QDateTime> time;
        QString name;
    };
    std::vector<Candidate> candidates;
    for (const QString& name : names)
        candidates.push_back({dateTimeOfName(name), name});
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.time.has_value() != b.time.has_value())
            return a.time.has_value();
        if (a.time && *a.time != *b.time)
            return *a.time < *b.time;
        return a.name < b.name;
    });
    QStringList chosen;
    for (std::size_t i = 0; i < candidates.size() && chosen.size() < count; ++i)
        chosen.append(candidates[i].name);
    return chosen;
}

QStringList TrimOldRecordings(const QString& videoFolder)
{
    const QDir folder(videoFolder);
    const QStringList stores =
        folder.entryList({QStringLiteral("*.Av")}, QDir::Files | QDir::Hidden, QDir::NoSort);
    QStringList deleted;
    for (const QString& name : earliestStores(stores, 2)) {
        if (QFile::remove(folder.filePath(name)))
            deleted.append(name);
    }
    return deleted;
}

void lowDiskCheck(QWidget* owner)
{
    const AppState& state = appState();
    const int threshold = state.freeSpaceThreshold;
    if (!lowDiskQuestionDue(threshold, FreeSpaceMegabytes(state.runDirectory)))
        return;
    const QString text = QStringLiteral("尊敬的用户，您当前盘符下的可用空间已不足 ") +
                         QString::number(threshold) +
                         QStringLiteral(" M，\r\n\r\n点击是，自动删除两个最早的监控录像文件！"
                                        "\r\n\r\n点击否，请手动删除无用的录像文件！");
    // Asked from the event loop; the folder is the one in force when asking.
    openSkinnedMessageBox(owner, text, QStringLiteral("温馨提示："), kStyleYesNoQuestion, nullptr,
                          [folder = state.videoFolder](int answer) {
                              if (answer == AnswerYes)
                                  TrimOldRecordings(folder);
                          });
}

} // namespace orvalo
