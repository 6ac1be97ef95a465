#include "remote/alarmhistory.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <mutex>

namespace orvalo {

namespace {

// Every history's reading and writing of its file, in this process.
std::mutex& fileLock()
{
    static std::mutex lock;
    return lock;
}

void warnWrite(const QString& path, const QString& why)
{
    qWarning().noquote() << QStringLiteral("远程查看：无法写入报警记录 %1（%2）").arg(path, why);
}

} // namespace

AlarmHistory::AlarmHistory(QString path, int lineCount, std::function<QDateTime()> now)
    : m_path(std::move(path)), m_lineCount(lineCount),
      m_now(now ? std::move(now) : std::function<QDateTime()>(&QDateTime::currentDateTime))
{}

QByteArray AlarmHistory::lineOf(const Alarm& alarm)
{
    return QByteArray::number(alarm.when.toMSecsSinceEpoch()) + ' ' +
           QByteArray::number(alarm.line) + '\n';
}

void AlarmHistory::load()
{
    const std::lock_guard lock(fileLock());
    loadLocked();
}

void AlarmHistory::loadLocked()
{
    m_alarms.clear();
    m_fileLines = 0;
    if (m_path.isEmpty())
        return;
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("远程查看：无法读取报警记录 %1（%2）")
                                    .arg(m_path, file.errorString());
        return;
    }
    // Only the end of an oversized file, from its first whole line on.
    const qint64 size = file.size();
    bool cut = false;
    if (size > kMaxFileBytes) {
        file.seek(size - kMaxFileBytes);
        cut = true;
    }
    QByteArray text = file.read(kMaxFileBytes);
    file.close();
    if (cut) {
        const qsizetype newline = text.indexOf('\n');
        text = newline < 0 ? QByteArray() : text.mid(newline + 1);
    }

    const qint64 now = m_now().toMSecsSinceEpoch();
    bool damaged = cut;
    int lines = 0;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        ++lines;
        const QList<QByteArray> fields = line.split(' ');
        bool timeOk = false;
        bool lineOk = false;
        const qint64 ms = fields.size() == 2 ? fields[0].toLongLong(&timeOk) : 0;
        const int number = fields.size() == 2 ? fields[1].toInt(&lineOk) : 0;
        // Alarms from a day ahead and more are a clock gone wrong.
        if (!timeOk || !lineOk || number < 1 || number > m_lineCount || ms < now - kKeepMs ||
            ms > now + kKeepMs) {
            damaged = true;
            continue;
        }
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(ms);
        if (!m_alarms.isEmpty() && when < m_alarms.constLast().when)
            damaged = true; // kept in order below
        m_alarms.append({when, number});
    }
    std::stable_sort(m_alarms.begin(), m_alarms.end(),
                     [](const Alarm& a, const Alarm& b) { return a.when < b.when; });
    if (m_alarms.size() > kMaxAlarms) {
        m_alarms.remove(0, m_alarms.size() - kMaxAlarms);
        damaged = true;
    }
    m_fileLines = lines;
    if (damaged)
        rewrite();
}

void AlarmHistory::add(const QDateTime& when, int line)
{
    if (line < 1 || line > m_lineCount)
        return;
    m_alarms.append({when, line});
    if (m_alarms.size() > kMaxAlarms)
        m_alarms.removeFirst();
    if (m_path.isEmpty())
        return;
    dropOld();
    const std::lock_guard lock(fileLock());
    if (m_fileLines + 1 > 2 * std::max<qsizetype>(m_alarms.size(), 64)) {
        rewrite();
        return;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) ||
        file.write(lineOf(m_alarms.constLast())) < 0) {
        warnWrite(m_path, file.errorString());
        return;
    }
    ++m_fileLines;
}

void AlarmHistory::appendTo(const QString& path, int lineCount, const QDateTime& when, int line,
                            std::function<QDateTime()> now)
{
    if (path.isEmpty() || line < 1 || line > lineCount)
        return;
    const std::lock_guard lock(fileLock());
    if (QFileInfo(path).size() > 2 * kMaxFileBytes) {
        AlarmHistory kept(path, lineCount, std::move(now));
        kept.loadLocked(); // reads the end only, so writes the file afresh
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) ||
        file.write(lineOf({when, line})) < 0)
        warnWrite(path, file.errorString());
}

const QList<AlarmHistory::Alarm>& AlarmHistory::recent()
{
    dropOld();
    return m_alarms;
}

void AlarmHistory::dropOld()
{
    const QDateTime since = m_now().addMSecs(-kKeepMs);
    qsizetype old = 0;
    while (old < m_alarms.size() && m_alarms[old].when < since)
        ++old;
    m_alarms.remove(0, old);
}

void AlarmHistory::rewrite()
{
    if (m_path.isEmpty())
        return;
    QByteArray text;
    for (const Alarm& alarm : m_alarms)
        text += lineOf(alarm);
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        warnWrite(m_path, file.errorString());
        return;
    }
    m_fileLines = int(m_alarms.size());
}

} // namespace orvalo
