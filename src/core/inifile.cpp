#include "core/inifile.h"

#include "core/gbk.h"

#include <QFile>
#include <QList>
#include <QSaveFile>
#include <optional>

namespace orvalo {

namespace {

QList<QByteArray> readLines(const QString& path, bool* exists = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (exists)
            *exists = false;
        return {};
    }
    if (exists)
        *exists = true;
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// The section name of a "[name]" line, or nothing.
std::optional<QString> sectionOf(const QByteArray& line)
{
    const QByteArray t = line.trimmed();
    if (!t.startsWith('['))
        return std::nullopt;
    int close = t.indexOf(']');
    const QByteArray name = close < 0 ? t.mid(1) : t.mid(1, close - 1);
    return fromGbk(name.trimmed());
}

// The key of a "key=value" line, or nothing.
std::optional<QString> keyOf(const QByteArray& line)
{
    const int eq = line.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    return fromGbk(line.left(eq).trimmed());
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QByteArray unquote(QByteArray value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

QByteArray cutToLimit(QByteArray value)
{
    if (value.size() <= kIniMaxValueBytes)
        return value;
    value.truncate(kIniMaxValueBytes);
    // Do not leave half of a double-byte character at the end.
    int lead = 0;
    for (int i = 0; i < value.size(); ++i) {
        if (lead) {
            lead = 0;
        } else if (quint8(value[i]) >= 0x81) {
            lead = 1;
        }
    }
    if (lead)
        value.chop(1);
    return value;
}

} // namespace

QString iniRead(const QString& path, const QString& section, const QString& key,
                const QString& fallback)
{
    bool inSection = false;
    for (const QByteArray& line : readLines(path)) {
        if (auto name = sectionOf(line)) {
            if (inSection)
                break; // the first section of that name is the one read
            inSection = sameName(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        if (auto k = keyOf(line); k && sameName(*k, key))
            return fromGbk(cutToLimit(unquote(line.mid(line.indexOf('=') + 1))));
    }
    return fallback;
}

namespace {

// One write's change to the file's lines.
void applyWrite(QList<QByteArray>& lines, const QString& section, const QString& key,
                const QString& value)
{
    const QByteArray entry = toGbk(key) + '=' + toGbk(value);

    int sectionLine = -1;
    int lastInSection = -1; // last non-blank line of the section
    int keyLine = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (auto name = sectionOf(lines[i])) {
            if (sectionLine >= 0)
                break;
            if (sameName(*name, section)) {
                sectionLine = i;
                lastInSection = i;
            }
            continue;
        }
        if (sectionLine < 0)
            continue;
        if (!lines[i].trimmed().isEmpty())
            lastInSection = i;
        if (auto k = keyOf(lines[i]); k && sameName(*k, key)) {
            keyLine = i;
            break;
        }
    }

    if (keyLine >= 0) {
        lines[keyLine] = entry;
    } else if (sectionLine >= 0) {
        lines.insert(lastInSection + 1, entry);
    } else {
        lines.append('[' + toGbk(section) + ']');
        lines.append(entry);
    }
}

bool saveLines(const QString& path, const QList<QByteArray>& lines)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArray& line : lines) {
        file.write(line);
        file.write("\r\n");
    }
    return file.commit();
}

} // namespace

bool iniWrite(const QString& path, const QString& section, const QString& key, const QString& value)
{
    return iniWriteAll(path, {{section, key, value}});
}

bool iniWriteAll(const QString& path, const QList<IniEntry>& entries)
{
    QList<QByteArray> lines = readLines(path);
    for (const IniEntry& entry : entries)
        applyWrite(lines, entry.section, entry.key, entry.value);
    return saveLines(path, lines);
}

} // namespace orvalo
