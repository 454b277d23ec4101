#pragma once

#include "Network/Private/Facilities/Connector.h"
#include "System/CriticalSection.h"

#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// Brings a modem's data connection up as a dial-up connection through a phone-book entry of its
// own, follows the dial through the dial-up callback and notices connections made or ended
// outside the program.
class ModemDialer : public Connector
{
public:
    explicit ModemDialer(const QRegularExpression& modemNameRegexp);
    ~ModemDialer() override;

    TOVIK_CONNECTOR_OVERRIDES
    QString GetAdapterId() override;

    static const QString EntryName;

private:
    static QStringList EnumDevices();
    static void RasDialRoutine(uint64_t callbackId, uint64_t handle, uint32_t state, uint32_t error);
    void CloseDevice();
    bool IsConnectedLocked() const;

    System::CriticalSection syncRoot_;
    QString deviceName_;
    QString phoneNumber_;
    QString userName_;
    QString password_;
    uint64_t handle_ = 0;
    int instanceId_ = 0;
    QString adapterId_;

    static System::CriticalSection staticSyncRoot_;
    static int instanceCounter_;
    static QMap<int, ModemDialer*> instances_;
};

}
}
}
}
