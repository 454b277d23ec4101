#pragma once

#include "Network/Private/Facilities/ProfileConnector.h"
#include "System/CriticalSection.h"

#include <QString>

#include <memory>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

class HuaweiNdisApi;

// The connector of modems whose data connection the vendor's NDIS library makes. The library is
// shared by the process; the last connector that selected a device receives its callbacks.
class HuaweiNdisManager : public ProfileConnector
{
public:
    HuaweiNdisManager();
    ~HuaweiNdisManager() override;

    // Loads <folder>/Huawei/NDISAPI and makes it the shared instance; the previous one is
    // released when nobody uses it any more.
    static void LoadHuaweiNdisLibrary(const QString& folder);
    static void OnPowerEvent(unsigned int event);

    bool Connect() override;
    bool Disconnect() override;
    void CheckExternalConnection() override;
    QString GetAdapterId() override;

    static const int RequestSize = 2064;
    // The request record NdisConnectAsync takes.
    static QByteArray BuildConnectRequest(const QString& apn, const QString& userName, const QString& password);

    static QString ConnStateName(int state);
    static QString DeviceStateName(int state);
    static QString NdisApiErrorToString(unsigned int code);

private:
    static std::shared_ptr<HuaweiNdisApi> Api();
    // The shared library when it is loaded; else null, with an error naming the operation when a
    // library is there but not loaded.
    static std::shared_ptr<HuaweiNdisApi> LoadedApi(const char* operation);
    static void NdisConnectCallback(unsigned int message, int state, unsigned int error);
    static void NdisDeviceEventCallback(int state);
    static void LogApiCall(const char* name, unsigned int result, qint64 milliseconds);
    void ProcessNdisConnectCallback(unsigned int message, int state, unsigned int error);
    void ProcessNdisDeviceEventCallback(int state);

    QString adapterId_;

    static System::CriticalSection staticLock_;
    static HuaweiNdisManager* currentInstance_;
};

}
}
}
}
