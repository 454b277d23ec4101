#include "Network/Private/Wimax/SamsungDevice.h"

#include "Network/DeviceManager.h"
#include "Network/Private/DeviceFactories.h"
#include "Network/Private/DeviceInstance.h"
#include "Network/Private/SystemNames.h"
#include "System/Environment.h"
#include "System/IO/Path.h"
#include "System/Logger.h"

#include "Platform/Processes.h"

#include "lunetra_installer.h"

#include <QDir>
#include <QProcessEnvironment>

namespace Tovik {
namespace Network {
namespace Private {

namespace {

const int kSearchIntervalMs = 2000;
const quint32 kSearchQuietMs = 2000;
const quint32 kSearchFailureMs = 6999;
const int kSearchPauseMs = 1000;

const bool registered = DeviceFactories::Register(DEVICE_KIND_Samsung, [](DeviceManager* manager) -> Device* {
    return SamsungDevice::CreateInstance(manager, manager ? manager->GetExpectedSamsungDriverVersion() : QString());
});

quint32 OperatorOf(const unsigned char* baseStationId)
{
    return (quint32(baseStationId[0]) << 16) | (quint32(baseStationId[1]) << 8) | baseStationId[2];
}

}

const char* const SamsungDevice::UpgradeCode = "{A661BA73-69A6-47BF-B7F5-98476656C92E}";

SamsungDevice::SamsungDevice(DeviceManager* manager, const QString& expectedDriverVersion)
    : CommonApiDeviceImpl<SamsungDevice>(manager)
    , expectedDriverVersion_(expectedDriverVersion)
    , ledMode_(true)
    , softwareOff_(false)
    , searchStart_(0)
{
    (void)registered;
}

SamsungDevice::~SamsungDevice()
{
    if (const auto worker = GetWorker())
        worker->Dispose(false);
    DeviceInstance<SamsungDevice>::Forget(this);
}

SamsungDevice* SamsungDevice::CreateInstance(DeviceManager* manager, const QString& expectedDriverVersion)
{
    return DeviceInstance<SamsungDevice>::Create([&] { return new SamsungDevice(manager, expectedDriverVersion); });
}

SamsungDevice* SamsungDevice::GetInstance() { return DeviceInstance<SamsungDevice>::Get(); }

QString SamsungDevice::GetLibraryPath() const
{
    return System::IO::Path::Combine(samsungFolder_, QStringLiteral("CommonAPI/SECmWiMAX.dll"));
}

void SamsungDevice::Initialize()
{
    // Beside the program unless Samsung's own software says where it lives.
    samsungFolder_ = GetVendorRoot() + QStringLiteral("/Samsung/");
    char product[64] = {};
    char location[4096] = {};
    if (lunetra_installer_related_product(UpgradeCode, product, sizeof product) == 1
        && lunetra_installer_product_string(product, "InstallLocation", location, sizeof location) == 1) {
        const QString folder = QString::fromUtf8(location);
        if (!folder.isEmpty() && QDir::isAbsolutePath(QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/'))))
            samsungFolder_ = folder;
    }
    InitializeVendor([this] {
        BindOptional("GetLEDMode", GetLEDMode_);
        BindOptional("SetLEDMode", SetLEDMode_);
        BindOptional("GetSoftwareInformation", GetSoftwareInformation_);
    });
}

void SamsungDevice::Start()
{
    if (!IsInitialized())
        return;
    CommonApiDevice::Start();
    {
        Lock lock(GetDeviceLock());
        searchStart_ = System::Environment::GetTickCount();
    }
    if (const auto worker = GetWorker())
        worker->Invoke(Delegate<void()>(this, &SamsungDevice::Invoker_StartSearchTimer));
    Lock lock(GetDeviceLock());
    SetStarted(true);
}

void SamsungDevice::Invoker_StartSearchTimer()
{
    const auto worker = GetWorker();
    const unsigned timer = worker->CreateTimer();
    worker->StartTimer(
        timer, Delegate<void()>(this, &SamsungDevice::Invoker_NetworkSearchTimerRoutine), kSearchIntervalMs, false);
}

void SamsungDevice::ResetSearch(bool softwareOff)
{
    Lock lock(GetDeviceLock());
    searchStart_ = System::Environment::GetTickCount();
    softwareOff_ = softwareOff;
}

// ---- radio ----

bool SamsungDevice::TurnOff()
{
    if (!IsInitialized())
        return false;
    {
        Lock lock(GetDeviceLock());
        softwareOff_ = true;
    }
    RefreshDeviceState();
    StartDisconnecting();
    return true;
}

bool SamsungDevice::TurnOn()
{
    if (!IsInitialized())
        return false;
    ResetSearch(false);
    RefreshDeviceState();
    return true;
}

DEVICE_STATE SamsungDevice::DeviceStatusToDeviceState(int status)
{
    {
        Lock lock(GetDeviceLock());
        if (softwareOff_ && status != WIMAX_API_DEVICE_STATUS_UnInitialized)
            return DEVICE_STATE_SoftwareOff;
    }
    return CommonApiDevice::DeviceStatusToDeviceState(status);
}

// ---- the card ----

void SamsungDevice::ProcessDeviceAppeared()
{
    if (!IsInitialized() || !IsCardOpen())
        return;
    bool ledMode;
    {
        Lock lock(GetDeviceLock());
        ledMode = ledMode_;
    }
    CommonApiDeviceId id = CurrentDeviceId();
    DeviceInformationRecord parsed;
    if (!ReadCardRecord(QStringLiteral("GetDeviceInformation()"), GetDeviceInformation_, &id,
            CommonApiRecordSize::DeviceInformation, ParseDeviceInformation, &parsed))
        return;
    DeviceInfo info;
    info.SetSupportedNetworkTechnologies(NETWORK_TECHNOLOGY_Wimax);
    info.SetModelName(parsed.hardwareName);
    if (parsed.hardwareName.contains(QLatin1String("E100"), Qt::CaseInsensitive))
        info.SetDeviceModel(DEVICE_MODEL_Samsung_E100);
    if (parsed.hardwareName.contains(QLatin1String("U200"), Qt::CaseInsensitive))
        info.SetDeviceModel(DEVICE_MODEL_Samsung_U200);
    info.SetFirmwareVersion(parsed.softwareVersion);
    info.SetMacAddress(FormatMacAddress(parsed.macAddress));

    QString driverVersion;
    if (!ReadCardRecord(QStringLiteral("GetSoftwareInformation()"), GetSoftwareInformation_, &id,
            CommonApiRecordSize::SoftwareInformation, ParseSoftwareInformation, &driverVersion))
        return;
    info.SetDriverVersion(driverVersion);
    SetDeviceInfo(info);
    CheckVersions(info);
    Call(QStringLiteral("SetLEDMode()"), SetLEDMode_, &id, 0, ledMode ? 1 : 0);
    CommonApiDevice::TurnOn();
    ResetSearch(false);

    Platform::Processes::StartInfo tool;
    tool.arguments << System::IO::Path::Combine(GetVendorRoot(),
        System::Environment::Is64BitOperatingSystem ? QStringLiteral("DeviceTool64") : QStringLiteral("DeviceTool"))
                   << QStringLiteral("/disable_samsung_storage");
    tool.environment = QProcessEnvironment::systemEnvironment().toStringList();
    if (!Platform::Processes::StartDetached(tool))
        TOVIK_LOG_WARN(ShortName() << ": cannot start " << tool.arguments.first());

    Call(QStringLiteral("CmdNetworkSearch()"), CmdNetworkSearch_, &id);
}

void SamsungDevice::CheckVersions(const DeviceInfo& info)
{
    TOVIK_LOG_INFO(ShortName() << "::CheckVersions()");
    CheckVersionText(QStringLiteral("driver"), info.GetDriverVersion(), expectedDriverVersion_);
}

void SamsungDevice::SetLedMode(bool enabled)
{
    if (!IsInitialized())
        return;
    {
        Lock lock(GetDeviceLock());
        ledMode_ = enabled;
    }
    if (!IsCardOpen())
        return;
    CommonApiDeviceId id = CurrentDeviceId();
    Call(QStringLiteral("SetLEDMode()"), SetLEDMode_, &id, 0, enabled ? 1 : 0);
}

void SamsungDevice::UpdateNetworkStatisticsNetworkName(NetworkStatistics& statistics)
{
    statistics.UpdateNetworkInfo(QStringLiteral("Pelko"), 21);
}

QString SamsungDevice::GetDeviceName() const
{
    const QString model = GetDeviceInfo().GetModelName();
    if (model.isEmpty())
        return QString();
    if (model.contains(QLatin1String("U200"), Qt::CaseInsensitive))
        return QStringLiteral("Samsung U200");
    if (model.contains(QLatin1String("E100"), Qt::CaseInsensitive))
        return QStringLiteral("Samsung E100");
    return QStringLiteral("Samsung");
}

QString SamsungDevice::GetExternalFirmwareUpdateArguments() const
{
    const QString model = GetDeviceInfo().GetModelName();
    QString code;
    if (model.contains(QLatin1String("U200"), Qt::CaseInsensitive))
        code = QStringLiteral("U200");
    else if (model.contains(QLatin1String("E100"), Qt::CaseInsensitive))
        code = QStringLiteral("E100");
    else
        return QString();
    QString folder = QDir::toNativeSeparators(samsungFolder_);
    while (folder.endsWith(QLatin1Char('\\')) || (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))))
        folder.chop(1);
    return QStringLiteral("/update_samsung_firmware \"/samsung_path=%1\" /device=%2").arg(folder, code);
}

// ---- search ----

void SamsungDevice::StartScanning()
{
    if (!MaySearch())
        return;
    RequestSearch();
    if (const auto worker = GetWorker())
        worker->InvokeAsync(Delegate<void()>(this, &SamsungDevice::Invoker_NetworkSearchTimerRoutine));
}

void SamsungDevice::ReportSearchResult(const QString& name, const QString& baseStationId, quint8 cinr, quint8 rssi)
{
    const int quality = int(cinr) - 10;
    if (!TryRaiseOnScanningSucceeded(name, baseStationId, quality, int(rssi) - 123, 0.0, 0,
            CalculateSignalQualityPercentBySignalQuality(quality)))
        OnScanningFailed();
}

void SamsungDevice::Invoker_NetworkSearchTimerRoutine()
{
    {
        Lock lock(GetDeviceLock());
        const DEVICE_STATE state = GetDeviceState();
        if (System::Environment::GetTickCount() - searchStart_ < kSearchQuietMs
            || state == DEVICE_STATE_PermissionDenied || DeviceStateHelper::IsDeviceOff(state)
            || (state != DEVICE_STATE_Ready && state != DEVICE_STATE_Scanning))
            return;
    }
    OnDeviceStateChanged(DEVICE_STATE_Scanning);
    TOVIK_LOG_INFO(ShortName() << "::Invoker_NetworkSearchTimerRoutine()");
    CommonApiDeviceId id = CurrentDeviceId();
    QByteArray list(CommonApiRecordSize::Nsp, '\0');
    quint32 count = 1;
    if (CallQuietly(GetNetworkList_, &id, static_cast<void*>(list.data()), &count) == WIMAX_API_RET_SUCCESS) {
        QByteArray record = MakeCommonApiRecord(CommonApiRecordSize::LinkStatus);
        const int linkResult = CallQuietly(GetLinkStatus_, &id, static_cast<void*>(record.data()));
        LinkStatusRecord link;
        if ((linkResult == WIMAX_API_RET_SUCCESS || linkResult == WIMAX_API_RET_LINK_NOT_CONNECTED)
            && ParseLinkStatus(record, &link)) {
            const QString baseStationId = FormatMacAddress(link.baseStationId);
            const QSet<qint32> ignored = GetIgnoredWimaxNetworkIds();
            const QList<NspRecord> nsps = ParseNspList(list, qMin<quint32>(count, 1));
            if (count > 0 && !nsps.isEmpty()) {
                if (!ignored.contains(qint32(nsps[0].networkId)))
                    ReportSearchResult(nsps[0].name, baseStationId, nsps[0].cinr, nsps[0].rssi);
                return;
            }
            if (count == 0) {
                const quint32 networkId = OperatorOf(link.baseStationId);
                if (networkId != 0 && !ignored.contains(qint32(networkId))) {
                    ReportSearchResult(QStringLiteral("Pelko"), baseStationId, link.cinr, link.rssi);
                    return;
                }
            }
        }
    }
    System::Environment::Sleep(kSearchPauseMs);
    quint32 start;
    {
        Lock lock(GetDeviceLock());
        start = searchStart_;
    }
    if (System::Environment::GetTickCount() - start > kSearchFailureMs)
        OnScanningFailed();
}

}
}
}
