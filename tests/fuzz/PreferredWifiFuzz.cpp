// The preferred Wi-Fi list of the content folder: parsed, then checked against the networks in
// sight; a network announced is one of the list's and one in sight.
#include "PreferredWifiNetworks.h"

#include <QSet>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Tovik::PreferredWifiNetworks;
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QList<PreferredWifiNetworks::Entry> entries = PreferredWifiNetworks::Parse(content);
    QStringList visible;
    for (const PreferredWifiNetworks::Entry& entry : entries)
        if (visible.size() < 4)
            visible << entry.name;
    visible << QStringLiteral("Guest");
    QSet<QString> notified;
    Tovik::System::DateTime last;
    PreferredWifiNetworks::Entry announced;
    if (PreferredWifiNetworks::Check(entries, visible, Tovik::System::DateTime::Now(), notified, last, &announced)
        && !visible.contains(announced.name))
        __builtin_trap();
    return 0;
}
