#include "platform/machineid.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace orvalo {

QString volumeSerial(const QString& path)
{
    struct statvfs info {};
    if (statvfs(path.toLocal8Bit().constData(), &info) != 0)
        return {};
    // f_fsid is the kernel's identifier of the file system (on ext4, btrfs
    // and xfs derived from the volume's UUID). Fold it into 32 bits the way a
    // volume serial number is.
    std::uint64_t fsid = 0;
    std::memcpy(&fsid, &info.f_fsid, std::min(sizeof fsid, sizeof info.f_fsid));
    const auto serial = std::uint32_t(fsid ^ (fsid >> 32));
    return serial ? QString::number(serial) : QString();
}

QString MachineIdFrom(const QStringList& serials)
{
    // The first two drives with a serial number make up the id.
    QString id;
    int used = 0;
    for (const QString& serial : serials) {
        if (serial.isEmpty())
            continue;
        id += serial;
        if (++used == 2)
            break;
    }
    return id.left(16);
}

QString MachineId()
{
    return MachineIdFrom({volumeSerial("/"), volumeSerial("/home"), volumeSerial("/var")});
}

QString MachineTag(const QString& machineId)
{
    // FNV-1a over the id's characters.
    std::uint32_t hash = 2166136261u;
    for (QChar c : machineId) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return QString::number(hash, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

} // namespace orvalo
