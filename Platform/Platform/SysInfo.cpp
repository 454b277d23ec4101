#include "Platform/SysInfo.h"

#include "Platform/Paths.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <sys/random.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace Platform {

namespace {

enum class BackEnd
{
    ByRoot,
    Simulated,
    Machine
};
std::atomic<BackEnd> backEnd{BackEnd::ByRoot};

QString SimulatedSystemRoot()
{
    const BackEnd chosen = backEnd;
    const QString root = Paths::Root();
    if (chosen == BackEnd::Machine || root.isEmpty())
        return QString();
    const QString dir = root + QStringLiteral("/system");
    return chosen == BackEnd::Simulated || QFileInfo(dir).isDir() ? dir : QString();
}

QString SystemPath(const QString& relative)
{
    const QString sim = SimulatedSystemRoot();
    return (sim.isEmpty() ? QString() : sim) + QLatin1Char('/') + relative;
}

}

// os-release lines: KEY=value, KEY="value" or KEY='value'.
QString SysInfo::OsReleaseField(const QByteArray& text, const char* key)
{
    const QByteArray prefix = QByteArray(key) + '=';
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.startsWith(prefix))
            continue;
        QByteArray value = line.mid(prefix.size());
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.endsWith(value[0]))
            value = value.mid(1, value.size() - 2);
        return QString::fromUtf8(value).replace(QStringLiteral("\\\""), QStringLiteral("\""));
    }
    return QString();
}

bool SysInfo::HasDefaultRouteIn(const QByteArray& table, int destinationColumn, const QByteArray& zero)
{
    const QList<QByteArray> lines = table.split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > destinationColumn && fields[destinationColumn] == zero && fields[0] != "lo")
            return true;
    }
    return false;
}

void SysInfo::UseSimulated() { backEnd = BackEnd::Simulated; }

void SysInfo::UseMachine() { backEnd = BackEnd::Machine; }

bool SysInfo::IsSimulated() { return !SimulatedSystemRoot().isEmpty(); }

void SysInfo::ResetBackEnd() { backEnd = BackEnd::ByRoot; }

QString SysInfo::SystemRoot()
{
    const QString sim = SimulatedSystemRoot();
    return sim.isEmpty() ? QStringLiteral("/") : sim;
}

bool SysInfo::ReadSystemFile(const QString& relative, QByteArray* out)
{
    QFile file(SystemPath(relative));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *out = file.readAll();
    return true;
}

bool SysInfo::SystemFileExists(const QString& relative) { return QFileInfo::exists(SystemPath(relative)); }

QString SysInfo::OsPrettyName()
{
    QByteArray text;
    if (!ReadSystemFile(QStringLiteral("etc/os-release"), &text)
        && !ReadSystemFile(QStringLiteral("usr/lib/os-release"), &text))
        return QStringLiteral("Linux");
    QString name = OsReleaseField(text, "PRETTY_NAME");
    if (name.isEmpty())
        name = OsReleaseField(text, "NAME");
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}

QString SysInfo::KernelRelease()
{
    QByteArray text;
    if (ReadSystemFile(QStringLiteral("proc/sys/kernel/osrelease"), &text))
        return QString::fromUtf8(text.trimmed());
    struct utsname uts;
    if (::uname(&uts) == 0)
        return QString::fromUtf8(uts.release);
    return QString();
}

void SysInfo::KernelVersion(int* major, int* minor, int* patch)
{
    // Up to three dot-separated runs of ASCII digits at the start ("6.8.0-rc3+"); a number too
    // large for an int counts as 0.
    int parts[3] = {0, 0, 0};
    const QString release = KernelRelease();
    const auto isDigit = [&](int at) {
        return at < release.size() && release.at(at) >= QLatin1Char('0') && release.at(at) <= QLatin1Char('9');
    };
    int at = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at >= release.size() || release.at(at) != QLatin1Char('.') || !isDigit(at + 1))
                break;
            ++at;
        }
        const int start = at;
        while (isDigit(at))
            ++at;
        if (at == start)
            break;
        parts[i] = release.midRef(start, at - start).toInt();
    }
    *major = parts[0];
    *minor = parts[1];
    *patch = parts[2];
}

void SysInfo::CompatibilityVersion(int* major, int* minor, int* build)
{
    *major = 6;
    *minor = 2;
    *build = 9200;
}

QString SysInfo::Architecture()
{
    QByteArray text;
    if (ReadSystemFile(QStringLiteral("proc/sys/kernel/arch"), &text))
        return QString::fromUtf8(text.trimmed());
    struct utsname uts;
    if (::uname(&uts) == 0)
        return QString::fromUtf8(uts.machine);
    return QString();
}

QString SysInfo::DmiField(const QString& name)
{
    if (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return QString();
    QByteArray text;
    if (!ReadSystemFile(QStringLiteral("sys/class/dmi/id/") + name, &text))
        return QString();
    if (text.endsWith('\n'))
        text.chop(1);
    return QString::fromUtf8(text);
}

bool SysInfo::ElevationAvailable() { return SystemFileExists(QStringLiteral("usr/bin/pkexec")); }

bool SysInfo::HasDefaultRoute()
{
    QByteArray v4;
    if (ReadSystemFile(QStringLiteral("proc/net/route"), &v4) && HasDefaultRouteIn(v4, 1, "00000000"))
        return true;
    QByteArray v6;
    // Columns: destination, prefix length, ..., device last; a default route has prefix length 00.
    if (ReadSystemFile(QStringLiteral("proc/net/ipv6_route"), &v6)) {
        for (const QByteArray& line : v6.split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() >= 10 && f[0] == QByteArray(32, '0') && f[1] == "00" && f[9] != "lo")
                return true;
        }
    }
    return false;
}

bool SysInfo::RandomBytes(void* buffer, size_t size)
{
    auto* p = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        ssize_t n = ::getrandom(p, size, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool SysInfo::QueryWmi(const QString& wql, QList<WmiRow>* rows)
{
    static const QRegularExpression select(
        QStringLiteral("^\\s*SELECT\\s+(.+?)\\s+FROM\\s+(\\w+)\\s*$"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = select.match(wql);
    if (!m.hasMatch())
        return false;
    const QString className = m.captured(2).toLower();
    if (className != QLatin1String("win32_computersystem"))
        return false;

    WmiRow all;
    all.insert(QStringLiteral("manufacturer"), DmiField(QStringLiteral("sys_vendor")));
    all.insert(QStringLiteral("model"), DmiField(QStringLiteral("product_name")));
    char host[256] = {0};
    if (::gethostname(host, sizeof host - 1) == 0)
        all.insert(QStringLiteral("name"), QString::fromLocal8Bit(host));

    WmiRow row;
    const QStringList wanted = m.captured(1).split(QLatin1Char(','));
    for (const QString& w : wanted) {
        const QString property = w.trimmed().toLower();
        if (property == QLatin1String("*")) {
            row = all;
            break;
        }
        if (!all.contains(property))
            return false; // WMI rejects a query naming a property the class lacks
        row.insert(property, all.value(property));
    }
    rows->clear();
    rows->append(row);
    return true;
}

}
