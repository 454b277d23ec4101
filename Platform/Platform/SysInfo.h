#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <cstddef>

namespace Platform {

// Facts about the running system. Every file it reads is looked up under SystemRoot(): "/" on a
// real machine, or <root>/system when the run-time root holds such a folder, so that tests describe
// a machine (os-release, DMI, kernel, logind seats) with plain files.
class SysInfo
{
public:
    static QString SystemRoot();
    // By default the machine is simulated when the run-time root holds a system folder; these force
    // the folder under the root (even while it is empty) or the machine for the process.
    static void UseSimulated();
    static void UseMachine();
    static bool IsSimulated();
    // The whole content of a system file given relative to SystemRoot() ("etc/os-release").
    static bool ReadSystemFile(const QString& relative, QByteArray* out);
    static bool SystemFileExists(const QString& relative);

    // PRETTY_NAME of os-release (NAME when absent, "Linux" when neither).
    static QString OsPrettyName();
    // The kernel's release text and its first three numbers.
    static QString KernelRelease();
    static void KernelVersion(int* major, int* minor, int* patch);
    // The version every program is told when it asks the system without a manifest: 6.2.9200.
    // The real version is then read from the machine keys, which carry the kernel's.
    static void CompatibilityVersion(int* major, int* minor, int* build);
    // The machine's processor architecture as the kernel names it ("x86_64", "aarch64", "i686").
    static QString Architecture();
    // A DMI identity field (sys_vendor, product_name, ...), untrimmed; empty when the machine has none.
    static QString DmiField(const QString& name);
    // Whether the machine offers a way to run a program with administrator rights (a polkit agent).
    static bool ElevationAvailable();
    // Whether an IPv4 or IPv6 default route exists.
    static bool HasDefaultRoute();

    // Readers of the system files above, over their text: an os-release field (KEY=value, quoted
    // or not) and whether a route table (/proc/net/route or ipv6_route) has a default route off
    // the loopback device.
    static QString OsReleaseField(const QByteArray& text, const char* key);
    static bool HasDefaultRouteIn(const QByteArray& table, int destinationColumn, const QByteArray& zero);
    // Random bytes from the kernel.
    static bool RandomBytes(void* buffer, size_t size);

    // A WQL query on the few classes the system asks for, answered from the sources above:
    // Win32_ComputerSystem (Manufacturer, Model: DMI; Name: host name). Property names are case
    // insensitive (keys are lower case). False for a query it cannot answer.
    using WmiRow = QHash<QString, QString>;
    static bool QueryWmi(const QString& wql, QList<WmiRow>* rows);

private:
    friend class Testing;
    static void ResetBackEnd();
};

}
