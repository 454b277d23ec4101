// The shared library exports every operation of the data, network, USSD and SIM
// toolkit families by name, and none of their internals.
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(SdkFamilyExports, EveryOperationIsExportedByName)
{
    void *lib = dlopen(MODEMSDK_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    static const char *const exported[] = {"DV_InitNetWorkService", "DV_UninitNetWorkService",
        "DV_GetNetworkBandPreference", "DV_SetNetworkBandPreference", "DV_GetSignalStrength",
        "DV_GetCurrentNetworkTime", "DV_GetRFInfo", "DV_GetServingNetwork", "DV_GetHomeNetwork",
        "DV_GetNetworkSelectionMode", "DV_GetNetworkPreference", "DV_SetNetworkPreference", "DV_ScanNetwork",
        "DV_SetNetworkRegistrationMode", "DV_SetDomainAttachMode", "DV_SetCregMode", "DV_GetCregMode",
        "DV_SetCregNotifyCallback", "DV_GetSpnInfo", "DV_GetXRSSIInfo", "DV_InitDataService", "DV_UninitDataService",
        "DV_StopDataSession", "DV_GetSessionState", "DV_GetSessionStateIpv6", "DV_GetAutoconnectState",
        "DV_SetAutoconnectState", "DV_GetDormancyState", "DV_GetDataBearerTechnology", "DV_GetSessionDuration",
        "DV_SetSessionStateCallback", "DV_SetSessionStateCallbackIpv6", "DV_StartDataSession", "DV_GetIPAddress",
        "DV_GetIPAddressIPv6", "DV_GetConnectionRate", "DV_GetByteTotals", "DV_SetDefaultProfile",
        "DV_SetDefaultProfileIpv6", "DV_GetDefaultProfile", "DV_InitStkService", "DV_CATGetMainMenu",
        "DV_UninitStkService", "DV_CATSendMenuCommand", "DV_GetCATEventResult", "DV_CATSendTerminalResponse",
        "DV_CATSendMenuBackCommand", "DV_SetCATEventCallback", "DV_InitUssdService", "DV_UninitUssdService",
        "DV_USSDCancel", "DV_USSDSendResponse", "DV_SetUSSDEventCallback"};
    for (const char *name : exported)
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    static const char *const internal[] = {"DVJ_InitDataService", "DVS_SetDefaultProfile", "sdk_wf_session_set",
        "sdk_xml_network_refresh", "sdk_stk_fields", "sdk_wf_get_masked"};
    for (const char *name : internal)
        EXPECT_EQ(dlsym(lib, name), nullptr) << name;
    dlclose(lib);
}

} // namespace
