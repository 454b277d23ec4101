#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Tovik {
namespace System {
namespace IO {

enum DRIVE_TYPE
{
    DRIVE_TYPE_Unknown = 0,
    DRIVE_TYPE_NoRootDirectory = 1,
    DRIVE_TYPE_Removable = 2,
    DRIVE_TYPE_Fixed = 3,
    DRIVE_TYPE_Remote = 4,
    DRIVE_TYPE_Cdrom = 5,
    DRIVE_TYPE_RamDisk = 6,
};

// The kind of device whose volumes GetDeviceParentIdsByVolumeLetter looks at.
enum DRIVE_DEVICE_TYPE
{
    DRIVE_DEVICE_TYPE_Cdrom = 0,
    DRIVE_DEVICE_TYPE_Disk = 1,
    DRIVE_DEVICE_TYPE_Volume = 2,
};

// The machine's drive letters: listing, type, readiness, ejection, and the hardware ids of the
// device a volume sits on.
class Drive
{
public:
    static QVector<QChar> GetDrives();
    static DRIVE_TYPE GetDriveTypeW(QChar letter);
    static DRIVE_TYPE GetDriveType(QChar letter) { return GetDriveTypeW(letter); }
    // A medium is in the drive and its files can be reached.
    static bool IsReady(QChar letter);
    // Takes the medium out of a removable or CD-ROM drive; waits up to about 10 s while the volume
    // is in use.
    static bool Eject(QChar letter);
    // Eject for the volume mounted at mountPath; false when no volume is mounted there.
    static bool EjectMountedAt(const QString& mountPath);
    // mountPoint is a drive root such as "E:\" (any case).
    static QStringList GetDeviceParentIdsByVolumeLetter(const QString& mountPoint, DRIVE_DEVICE_TYPE type);
};

}
}
}
