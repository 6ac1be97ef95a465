#include "online/updatecheck.h"

#include "core/appstate.h"
#include "core/messagebox.h"
#include "online/formencode.h"
#include "online/httprequest.h"
#include "online/httptext.h"
#include "platform/trustedprogram.h"
#include "online/updatesignature.h"
#include "online/weblinks.h"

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

// A server address from the signed file as it is used, or empty when it is
// not a web address allowed for this run.
QString usableAddress(const QString& text, const OnlineRun& run)
{
    if (!serverAddress(text, run.settings.addressPageGiven).isValid()) {
        if (!text.isEmpty())
            qWarning("online: the update file's address %s is not an https address; not used",
                     qPrintable(text));
        return {};
    }
    return text.trimmed();
}

// Starts the updater with the download address, or opens the download page
// when there is no updater, then asks for the orderly exit. A failure to
// start opens nothing: the program ends either way.
void installUpdate(const OnlineRun& run, const UpdateFile& file, UiBridge& ui)
{
    const QString download = usableAddress(file.downloadPage, run);
    if (updaterUsable(run.programDirectory)) {
        if (download.isEmpty() || !startUpdater(run.programDirectory, download))
            qWarning("online: the updater was not started");
    } else if (!download.isEmpty()) {
        ui.openWebPage(download);
    }
    ui.endProgram();
}

QByteArray fetch(const QString& url, qint64 limit, const OnlineRun& run)
{
    HttpOptions options;
    options.maxBodyBytes = limit;
    options.stop = run.stop;
    return HttpRequest(url, options);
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

std::optional<UpdateFile> fetchSignedUpdateFile(const OnlineRun& run, const QString& base)
{
    const QString address = base + QStringLiteral("sj.txt");
    const QByteArray manifest = fetch(address, kTextPageLimit, run);
    if (manifest.isEmpty() || run.stop.stop_requested())
        return std::nullopt; // no update file: nothing to verify, nothing to act on
    if (run.settings.updatePublicKey.isEmpty()) {
        qWarning("online: no update key is built in; %s is ignored", qPrintable(address));
        return std::nullopt;
    }
    const QByteArray signature = fetch(address + QStringLiteral(".sig"), kSignatureFileLimit, run);
    if (run.stop.stop_requested())
        return std::nullopt;
    if (signature.isEmpty()) {
        qWarning("online: %s comes without a signature; ignored", qPrintable(address));
        return std::nullopt;
    }
    if (!manifestSignatureValid(manifest, signature, run.settings.updatePublicKey)) {
        qWarning("online: the signature of %s does not verify; ignored", qPrintable(address));
        return std::nullopt;
    }
    return parseUpdateFile(pageText(manifest));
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

bool startUpdater(const QString& programDirectory, const QString& downloadAddress)
{
    if (!updaterUsable(programDirectory))
        return false;
    return QProcess::startDetached(updaterPath(programDirectory), {downloadAddress},
                                  programDirectory);
}

void ReportUsage(const OnlineRun& run, const QString& base)
{
    HttpGetText(usageReportUrl(base, run.machineId, run.runCount), run.stop);
}

void CheckForUpdate(const OnlineRun& run, const QString& base, UiBridge& ui)
{
    const std::optional<UpdateFile> signedFile = fetchSignedUpdateFile(run, base);
    if (run.stop.stop_requested())
        return;
    // An update file that is missing or not trusted counts as no update.
    const UpdateFile file = signedFile.value_or(UpdateFile{});
    if (signedFile)
        appState().setAdPageAddress(usableAddress(file.adPage, run));
    if (!isNewerVersion(file.version, run.version)) {
        ReportUsage(run, base);
        return;
    }
    const QString caption = QString::fromUtf8(kUpdateCaption);
    if (file.urgent == QStringLiteral("1")) {
        const QString notice = QStringLiteral("Orvalo 有重要更新！请使用新版本。") + file.notes;
        if (ui.ask(notice, caption, kStyleOk))
            installUpdate(run, file, ui);
        return;
    }
    const QString question = QStringLiteral("Orvalo有更新，是否下载新版程序！") + file.notes;
    const std::optional<int> answer = ui.ask(question, caption, kStyleYesNoQuestion);
    if (!answer)
        return; // the program is ending
    if (*answer == AnswerYes)
        installUpdate(run, file, ui);
    else
        ReportUsage(run, base);
}

} // namespace orvalo
