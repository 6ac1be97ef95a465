#include "surveillance/linememory.h"
#include "core/errortext.h"

#include "core/background.h"
#include "surveillance/linelayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>

namespace orvalo {

namespace {

constexpr int kVersion = 1;
// Far more than six lines ever take; a larger file is not ours.
constexpr qint64 kMaxFileBytes = 64 * 1024;

// The newest write of each file that has been done (or tried). Pool threads.
struct WrittenGenerations {
    std::mutex lock;
    QHash<QString, std::uint64_t> generations; // guarded by lock
};

WrittenGenerations& written()
{
    static WrittenGenerations instance;
    return instance;
}

// Writes scheduled and not yet reported back, by file: the newest one's
// generation and lines. UI thread only.
struct PendingWrite {
    std::uint64_t generation = 0;
    RememberedLines lines;
};
QHash<QString, PendingWrite>& pendingWrites()
{
    static QHash<QString, PendingWrite> instance;
    return instance;
}
std::uint64_t g_nextGeneration = 0; // UI thread only

Error writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return {};
    const QString reason = qtSystemErrorText(file.errorString());
    file.cancelWriting();
    return {file.error() == QFileDevice::PermissionsError ? ErrorCode::AccessDenied : ErrorCode::Io,
            QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(path), reason)};
}

} // namespace

QString rememberedLinesPath(const QString& runDirectory)
{
    return QDir(runDirectory).filePath(QStringLiteral("SurveillanceLines.json"));
}

QByteArray encodeRememberedLines(const RememberedLines& lines)
{
    QJsonArray array;
    for (const RememberedLine& line : lines.lines) {
        array.append(QJsonObject{{QStringLiteral("source"), line.source},
                                 {QStringLiteral("name"), line.name},
                                 {QStringLiteral("alarm"), line.alarm}});
    }
    const QJsonObject root{{QStringLiteral("version"), kVersion},
                           {QStringLiteral("selected"), lines.selected},
                           {QStringLiteral("lines"), array}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<RememberedLines> decodeRememberedLines(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("version")).toInt() != kVersion ||
        !root.value(QStringLiteral("lines")).isArray())
        return std::nullopt;
    RememberedLines out;
    for (const QJsonValue& value : root.value(QStringLiteral("lines")).toArray()) {
        if (out.lines.size() == kLineCount)
            break;
        if (!value.isObject())
            return std::nullopt;
        // A line without a source (none was there to connect) stays a line.
        const QJsonObject object = value.toObject();
        out.lines.append({object.value(QStringLiteral("source")).toString(),
                          object.value(QStringLiteral("name")).toString(),
                          object.value(QStringLiteral("alarm")).toBool()});
    }
    const int selected = root.value(QStringLiteral("selected")).toInt();
    out.selected = std::clamp(selected, out.lines.isEmpty() ? 0 : 1, int(out.lines.size()));
    return out;
}

LoadedLines loadRememberedLines(const QString& path)
{
    const auto pending = pendingWrites().constFind(path);
    if (pending != pendingWrites().constEnd())
        return {pending->lines, {}};
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {{},
                {ErrorCode::Io,
                 QStringLiteral("%1：%2").arg(QDir::toNativeSeparators(path), qtSystemErrorText(file.errorString()))}};
    const QByteArray bytes = file.size() <= kMaxFileBytes ? file.read(kMaxFileBytes) : QByteArray();
    if (std::optional<RememberedLines> lines = decodeRememberedLines(bytes))
        return {*lines, {}};
    return {{},
            {ErrorCode::InvalidInput,
             QStringLiteral("%1：内容已损坏").arg(QDir::toNativeSeparators(path))}};
}

void rememberLines(const QString& path, const RememberedLines& lines, QObject* context,
                   std::function<void(const Error&)> failed)
{
    const std::uint64_t generation = ++g_nextGeneration;
    pendingWrites().insert(path, {generation, lines});
    const QByteArray bytes = encodeRememberedLines(lines);
    QPointer<QObject> guard(context);
    runInBackground(
        QCoreApplication::instance(),
        [path, bytes, generation]() -> std::optional<Error> {
            WrittenGenerations& done = written();
            std::scoped_lock lock(done.lock);
            // A newer write of the file went first: this one is out of date.
            if (done.generations.value(path) >= generation)
                return std::nullopt;
            done.generations.insert(path, generation);
            return writeFile(path, bytes);
        },
        [path, generation, guard, failed](std::optional<Error> result) {
            const auto pending = pendingWrites().find(path);
            if (pending != pendingWrites().end() && pending->generation == generation)
                pendingWrites().erase(pending);
            if (result && result->failed() && guard && failed)
                failed(*result);
        });
}

QString sourceKey(const QString& sourceText)
{
    const SourceSpec source = sourceFromText(sourceText);
    return source.kind == SourceKind::Network ? urlWithoutCredentials(sourceText) : sourceText;
}

int findRememberedSource(const QList<SourceSpec>& sources, const RememberedLine& line)
{
    if (line.source.isEmpty())
        return 0;
    for (int i = 0; i < sources.size(); ++i) {
        if (sourceKey(sources[i].text) == line.source)
            return i + 1;
    }
    if (line.name.isEmpty())
        return 0;
    for (int i = 0; i < sources.size(); ++i) {
        if (sources[i].name == line.name)
            return i + 1;
    }
    return 0;
}

} // namespace orvalo
