// Windows INI files, read and written with the rules of the platform's
// private-profile functions: sections and keys compared without regard to
// case, surrounding blanks and one pair of quotes around a value removed, the
// first match wins, a write replaces the key's line or adds it at the end of
// its section (creating file and section as needed) and keeps every other
// line byte for byte. Text on disk is GBK.
//
// Nothing is cached: every call reads or rewrites the file.
#pragma once

#include <QList>
#include <QString>

namespace orvalo {

// Longest value a read returns, in GBK bytes (the rest is cut).
inline constexpr int kIniMaxValueBytes = 10239;

// The value of [section] key, or `fallback` when the file, section or key is missing.
QString iniRead(const QString& path, const QString& section, const QString& key,
                const QString& fallback = QString());

// Writes [section] key=value. False when the file cannot be written.
bool iniWrite(const QString& path, const QString& section, const QString& key,
              const QString& value);

struct IniEntry {
    QString section;
    QString key;
    QString value;
};
// The entries' writes, one after the other, with the file read and
// rewritten once: the same file as an iniWrite for each entry in turn.
bool iniWriteAll(const QString& path, const QList<IniEntry>& entries);

} // namespace orvalo
