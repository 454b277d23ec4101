#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace Platform {

// Drive letters over the machine's volumes. On a real machine C is the root file system, and the
// letters from D on go to the CD-ROM drives and then to the other mounted disks. When the root
// holds <devices>/volumes/, the volumes are simulated instead: one file per letter, with lines
//   type=cdrom|removable|fixed|remote|ramdisk   ready=0|1   mount=<folder>
//   parent=<hardware id> (once per id)   inuse=1 (the volume cannot be locked)
//   vendor=<drive vendor>   product=<drive product>
// Ejecting a simulated volume rewrites its file with ready=0 and ejected=1; every lock attempt
// adds one to lockattempts=.
class Volumes
{
public:
    // The drive-type numbers callers know.
    enum Type
    {
        Unknown = 0,
        NoRootDir = 1,
        Removable = 2,
        Fixed = 3,
        Remote = 4,
        Cdrom = 5,
        RamDisk = 6
    };

    struct Volume
    {
        QChar letter;
        Type type = Unknown;
        bool ready = false;
        QString mountPath;             // where its files are, when mounted
        QString device;                // block device, or the simulated volume's file
        QStringList parentHardwareIds; // USB\VID_xxxx&PID_xxxx... of the device it sits on
        QString vendor;                // SCSI vendor and product names of the drive, when known
        QString product;
    };

    static QString SimulatedDir();
    // The mount table's lines (/proc/self/mounts) as source, target and type, octal escapes undone.
    static QList<QStringList> ParseMountTable(const QByteArray& text);
    // By default the volumes are simulated when the run-time root holds SimulatedDir(); these
    // force one back-end for the process.
    static void UseSimulated();
    static void UseMachine();
    static bool IsSimulated();
    // False when the volumes cannot be enumerated at all.
    static bool List(QList<Volume>* volumes);
    static bool Find(QChar letter, Volume* volume);

    // The steps of taking a medium out, on one opened volume.
    class Handle
    {
    public:
        virtual ~Handle() = default;
        // Exclusive use: fails while anything else uses the volume.
        virtual bool Lock() = 0;
        virtual bool Dismount() = 0;
        virtual bool AllowRemoval() = 0;
        virtual bool EjectMedia() = 0;
    };
    // Null when the volume cannot be opened.
    static std::unique_ptr<Handle> Open(QChar letter, bool forWriting);

private:
    friend class Testing;
    static void ResetBackEnd();
};

}
