#include "online/updatecheck.h"

#include "core/appstate.h"
#include "core/messagebox.h"
#include "online/formencode.h"
#include "online/httptext.h"
#include "platform/trustedprogram.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace orvalo {

namespace {

const char* const kUpdateCaption = "升级提示：";

QString field(const QString& text, const char* marker)
{
    return TextBetween(text, QString::fromUtf8(marker), QStringLiteral("]"));
}

// Starts the updater, or opens the download page when there is no updater,
// then asks for the orderly exit. A failure to start opens nothing: the
// program ends either way.
void installUpdate(const OnlineRun& run, const QString& base, const UpdateFile& file, UiBridge& ui)
{
    if (updaterUsable(run.programDirectory))
        startUpdater(run.programDirectory, base);
    else
        ui.openWebPage(file.downloadPage);
    ui.endProgram();
}

} // namespace

UpdateFile parseUpdateFile(const QString& text)
{
    UpdateFile file;
    file.version = field(text, "版本=[");
    file.notes = field(text, "更新信息=[");
    file.downloadPage = field(text, "路径=[");
    file.adPage = field(text, "软件广告=[");
    file.urgent = field(text, "紧急=[");
    return file;
}

double leadingNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*([+-]?(\d+\.?\d*|\.\d+)))"));
    const QRegularExpressionMatch m = number.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

bool isNewerVersion(const QString& fileVersion, const QString& ownVersion)
{
    return leadingNumber(fileVersion) - leadingNumber(ownVersion) > 0.0000001;
}

QString usageReportUrl(const QString& base, const QString& machineId, int runCount)
{
    return base + QStringLiteral("Veld.asp?A=Online&uId=") + FormEncode(machineId) +
           QStringLiteral("&cs=") + FormEncode(QString::number(runCount));
}

QString updaterPath(const QString& programDirectory)
{
    return programDirectory + QStringLiteral("/AutoUpdate");
}

bool updaterUsable(const QString& programDirectory)
{
    const QString program = updaterPath(programDirectory);
    if (!QFileInfo::exists(program))
        return false;
    const QString problem = untrustedProgramReason(program);
    if (!problem.isEmpty())
        qWarning("Orvalo：不启动升级程序：%s", qUtf8Printable(problem));
    return problem.isEmpty();
}

bool startUpdater(const QString& programDirectory, const QString& base)
{
    if (!updaterUsable(programDirectory))
        return false;
    return QProcess::startDetached(updaterPath(programDirectory), {base}, programDirectory);
}

void ReportUsage(const OnlineRun& run, const QString& base)
{
    HttpGetText(usageReportUrl(base, run.machineId, run.runCount), run.stop);
}

void CheckForUpdate(const OnlineRun& run, const QString& base, UiBridge& ui)
{
    const UpdateFile file = parseUpdateFile(HttpGetText(base + QStringLiteral("sj.txt"), run.stop));
    if (run.stop.stop_requested())
        return;
    appState().setAdPageAddress(file.adPage);
    if (!isNewerVersion(file.version, run.version)) {
        ReportUsage(run, base);
        return;
    }
    const QString caption = QString::fromUtf8(kUpdateCaption);
    if (file.urgent == QStringLiteral("1")) {
        const QString notice = QStringLiteral("Orvalo 有重要更新！请使用新版本。") + file.notes;
        if (ui.ask(notice, caption, kStyleOk))
            installUpdate(run, base, file, ui);
        return;
    }
    const QString question = QStringLiteral("Orvalo有更新，是否下载新版程序！") + file.notes;
    const std::optional<int> answer = ui.ask(question, caption, kStyleYesNoQuestion);
    if (!answer)
        return; // the program is ending
    if (*answer == AnswerYes)
        installUpdate(run, base, file, ui);
    else
        ReportUsage(run, base);
}

} // namespace orvalo
