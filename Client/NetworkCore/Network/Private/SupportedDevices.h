#pragma once

#include "Network/Private/SupportedDeviceInfo.h"
#include "System/HttpTimeouts.h"

#include <QFileInfo>
#include <QList>
#include <QRegExp>
#include <QSet>
#include <QString>
#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {

// The library's constant knowledge of concrete hardware, built when the library loads and only
// read afterwards. Readers get copies.
class SupportedDevices
{
public:
    // The supported AT-command modems, in table order.
    static QList<SupportedDeviceInfo> GetComPortDevices();
    // The hardware-id prefixes of the rows whose model is enabled, in table order.
    static QStringList GetHardwareIdPrefixes(const QSet<DEVICE_MODEL>& enabledModels);

    static QStringList GetDatacardProcessNames();
    // The vendor's data-card service folder under the machine-wide application data.
    static QFileInfo GetDatacardServiceDir();
    static QRegExp GetVirtualAdapterPattern();
    static QStringList GetHttpDeviceHardwareIdPrefixes();
    static QStringList GetDravoApiDeviceIds();
    static QString GetHttpReplyOk();
    static QString GetNumberFormat();
    static QString GetSamsungNetworkName();

    static System::HttpTimeouts GetShortHttpTimeouts();
    static System::HttpTimeouts GetNormalHttpTimeouts();
    static System::HttpTimeouts GetLongHttpTimeouts();
    static System::HttpTimeouts GetNetworkSearchHttpTimeouts();
};

}
}
}
