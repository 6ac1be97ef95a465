// Fuzz target: the settings-file reader and writer (GBK INI files). The input
// is a whole file; it is read for the keys the program asks for, then a key
// is written and read back, which must give the value written.
#include "core/inifile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

QString scratchPath()
{
    static const QString path =
        QDir::tempPath() + QStringLiteral("/orvalo-inifuzz-%1.ini").arg(getpid());
    return path;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = scratchPath();
    if (!writeFile(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))))
        return 0;
    struct Key {
        const char* section;
        const char* key;
    };
    // Keys of the program's Config.ini, ASCII and Chinese, and one nobody writes.
    static const Key keys[] = {
        {"Set", "VideoDir"},   {"Set", "Language"}, {"设置", "路径"}, {"Online", "S_Url"}, {"", ""},
        {"NoSuchSection", "x"}};
    for (const Key& k : keys) {
        const QString value = orvalo::iniRead(path, QString::fromUtf8(k.section),
                                              QString::fromUtf8(k.key), QStringLiteral("-"));
        if (value.toUtf8().size() > 4 * orvalo::kIniMaxValueBytes)
            std::abort(); // a read is cut at the limit
    }
    const QString section = QStringLiteral("设置");
    const QString key = QStringLiteral("录像路径");
    const QString value = QStringLiteral("D:\\录像 1");
    if (orvalo::iniWrite(path, section, key, value) && orvalo::iniRead(path, section, key) != value)
        std::abort(); // what was written is what is read back
    QFile::remove(path);
    return 0;
}
