// Connection profile and auto-connect of both back-ends.
#include "SdkFamilyFixture.h"

extern "C" {
#include "sdk_data.h"
}

using SdkTest::modem;

namespace {

const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new SdkTest::Environment);

class SdkDataProfile : public SdkTest::Family
{
protected:
    void TearDown() override
    {
        DV_UninitDataService();
        Family::TearDown();
    }

    void openWith(bool webform)
    {
        open(webform, SDK_STATE_OPEN);
        ASSERT_EQ(DV_InitDataService(2), MSDK_ERROR_SUCCESS);
    }
};

TEST_F(SdkDataProfile, ChecksBeforeAnyRequest)
{
    open(false, SDK_STATE_OPEN);
    EXPECT_EQ(
        DV_SetDefaultProfile(2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "apn", nullptr, nullptr, nullptr),
        MSDK_ERROR_NOT_INITIALIZED);
    ASSERT_EQ(DV_InitDataService(2), MSDK_ERROR_SUCCESS);
    for (int type : {0, 5})
        EXPECT_EQ(DV_SetDefaultProfile(
                      type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "apn", nullptr, nullptr, nullptr),
            MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(xmlBodies("<Profiles>").empty());
    EXPECT_EQ(DV_SetDefaultProfileIpv6(
                  2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "apn", nullptr, nullptr, nullptr),
        MSDK_ERROR_FALSE);
    int32_t setting = 7;
    EXPECT_EQ(DV_GetAutoconnectState(nullptr), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_SetAutoconnectState(5), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_GetAutoconnectState(&setting), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(setting, 1);
    EXPECT_EQ(DV_SetAutoconnectState(0), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_GetAutoconnectState(&setting), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(setting, 0);
    sdk_set_state(SDK_STATE_ATTACHED);
    EXPECT_EQ(DV_GetAutoconnectState(&setting), MSDK_ERROR_DEVICE_NOT_OPENED);
}

TEST_F(SdkDataProfile, XmlProfileRoundTrip)
{
    openWith(false);
    modem().setXmlReply("Profiles", "Select",
        SdkTest::xmlReply("Profiles", "Select",
            "<Profile id=\"3\"><IsCurrent>False</IsCurrent><Name>old</Name></Profile>"
            "<Profile id=\"7\"><IsCurrent>True</IsCurrent><Name>Home &amp; Co</Name>"
            "<APN>web.example</APN><UserName>bob</UserName><Password>pw</Password>"
            "<Authentication>PAP AND CHAP</Authentication>"
            "<IPAddress>10.1.2.3</IPAddress><PrimaryDNS>8.8.4.260</PrimaryDNS>"
            "<SecondaryDNS></SecondaryDNS></Profile>"));
    int32_t type = 9;
    uint32_t pdp = 9, ip = 0, dns1 = 0, dns2 = 9, auth = 0;
    char name[6], apn[32], user[32];
    memset(name, 'z', sizeof name);
    EXPECT_EQ(DV_GetDefaultProfile(&type, &pdp, &ip, &dns1, &dns2, &auth, 4, name, sizeof apn, apn, sizeof user, user),
        MSDK_ERROR_SUCCESS);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(pdp, 0u);
    EXPECT_EQ(ip, 0x0A010203u);
    EXPECT_EQ(dns1, 0x08080404u) << "each number modulo 256";
    EXPECT_EQ(dns2, 0u);
    EXPECT_EQ(auth, 3u);
    EXPECT_EQ(std::string(name, 6), "Homezz") << "no more than the caller's size";
    EXPECT_STREQ(apn, "web.example");
    EXPECT_STREQ(user, "bob");

    // The next update names the current profile's id; texts are escaped.
    uint32_t authIn = 1, dnsIn = 0xC0000207u;
    EXPECT_EQ(DV_SetDefaultProfile(
                  2, nullptr, nullptr, &dnsIn, nullptr, &authIn, nullptr, "a<b>&c", nullptr, "u", "top-secret"),
        MSDK_ERROR_SUCCESS);
    auto updates = xmlBodies("<Profiles><Request><Update>");
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_NE(updates[0].find("<Profile id=\"7\"><IsCurrent>True</IsCurrent><Name>default</Name>"
                              "<APN>a&lt;b&gt;&amp;c</APN><UserName>u</UserName>"),
        std::string::npos)
        << updates[0];
    EXPECT_NE(updates[0].find("<Authentication>PAP</Authentication><IPAddress>0.0.0.0</IPAddress>"
                              "<PrimaryDNS>192.0.2.7</PrimaryDNS>"),
        std::string::npos);
    EXPECT_NE(updates[0].find("<IPVersion>IPV4</IPVersion>"), std::string::npos);
    EXPECT_EQ(SdkTest::debugLog().find("top-secret"), std::string::npos);

    modem().setXmlReply("Profiles", "Update", SdkTest::xmlReply("Profiles", "Update", "", 9));
    EXPECT_EQ(
        DV_SetDefaultProfile(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "x", nullptr, nullptr, nullptr),
        MSDK_ERROR_FALSE);
}

TEST_F(SdkDataProfile, WebformIpv4ProfileForm)
{
    openWith(true);
    testing::internal::CaptureStdout();
    uint32_t pdp = 0, dns1 = 0x01020304u, auth = 3;
    EXPECT_EQ(DV_SetDefaultProfile(
                  2, &pdp, nullptr, &dns1, nullptr, &auth, nullptr, "a&b=c%d", nullptr, "user name", "p&ss=word"),
        MSDK_ERROR_SUCCESS);
    std::string trace = testing::internal::GetCapturedStdout();
    auto forms = setRequests("APN_PROC_EX");
    ASSERT_EQ(forms.size(), 2u);
    const auto &save = forms[0].form;
    EXPECT_EQ(save.at("apn_action"), "save");
    EXPECT_EQ(save.at("profile_name"), "default");
    EXPECT_EQ(save.at("wan_dial"), "*99#");
    EXPECT_EQ(save.at("wan_apn"), "a&b=c%d") << "one value, not extra pairs";
    EXPECT_EQ(save.at("ppp_username"), "user name");
    EXPECT_EQ(save.at("ppp_passwd"), "p&ss=word");
    EXPECT_EQ(save.at("prefer_dns_manual"), "1.2.3.4");
    EXPECT_EQ(save.at("ppp_auth_mode"), "none") << "authentication 3 keeps the earlier mode";
    EXPECT_EQ(save.at("pdp_type"), "IP");
    EXPECT_EQ(save.count("ipv6_wan_apn"), 0u);
    EXPECT_EQ(save.size(), 17u);
    EXPECT_EQ(forms[1].body,
        "webformId=APN_PROC_EX&apn_mode=manual&apn_action=set_default"
        "&set_default_flag=1&pdp_type=IP&index=0");
    EXPECT_EQ(trace.find("word"), std::string::npos) << "the password stays out of the trace";

    auth = 5;
    EXPECT_EQ(DV_SetDefaultProfile(2, &pdp, nullptr, nullptr, nullptr, &auth, "n", "apn", "*98#", nullptr, nullptr),
        MSDK_ERROR_SUCCESS);
    forms = setRequests("APN_PROC_EX");
    ASSERT_EQ(forms.size(), 4u);
    EXPECT_EQ(forms[2].form.at("ppp_auth_mode"), "pap");
    EXPECT_EQ(forms[2].form.at("wan_dial"), "*98#");

    // A refused save skips the set-default form.
    modem().setCommandResult("APN_PROC_EX", "fail");
    EXPECT_EQ(
        DV_SetDefaultProfile(2, &pdp, nullptr, nullptr, nullptr, nullptr, nullptr, "apn", nullptr, nullptr, nullptr),
        MSDK_ERROR_FALSE);
    EXPECT_EQ(setRequests("APN_PROC_EX").size(), 5u);
}

TEST_F(SdkDataProfile, WebformDualStackProfileCarriesBothSets)
{
    openWith(true);
    uint32_t pdp = 3, dns1 = 0x0A000001u, dns2 = 0x0A000002u, auth = 2;
    EXPECT_EQ(DV_SetDefaultProfile(2, &pdp, nullptr, &dns1, &dns2, &auth, "dual", "apn6", nullptr, "u", "p"),
        MSDK_ERROR_SUCCESS);
    auto forms = setRequests("APN_PROC_EX");
    ASSERT_EQ(forms.size(), 2u);
    const auto &save = forms[0].form;
    EXPECT_EQ(save.size(), 24u);
    EXPECT_EQ(save.at("prefer_dns_manual"), "10.0.0.1");
    EXPECT_EQ(save.at("ipv6_prefer_dns_manual"), "10.0.0.1");
    EXPECT_EQ(save.at("ipv6_standby_dns_manual"), "10.0.0.2");
    EXPECT_EQ(save.at("wan_apn"), "apn6");
    EXPECT_EQ(save.at("ipv6_wan_apn"), "apn6");
    EXPECT_EQ(save.at("ipv6_ppp_auth_mode"), "chap");
    EXPECT_EQ(forms[1].form.at("pdp_type"), "IPv4v6");

    // The IPv6 profile alone leaves the IPv4 fields of the slot as they were.
    pdp = 2;
    EXPECT_EQ(DV_SetDefaultProfileIpv6(
                  2, &pdp, nullptr, nullptr, nullptr, nullptr, nullptr, "only6", nullptr, nullptr, nullptr),
        MSDK_ERROR_SUCCESS);
    forms = setRequests("APN_PROC_EX");
    ASSERT_EQ(forms.size(), 4u);
    EXPECT_EQ(forms[2].form.at("ipv6_wan_apn"), "only6");
    EXPECT_EQ(forms[2].form.at("pdp_type"), "IPv6");
    EXPECT_EQ(forms[2].form.count("wan_apn"), 0u);
}

TEST_F(SdkDataProfile, WebformProfileListPicksTheCurrentSlot)
{
    openWith(true);
    for (int i = 0; i < 10; ++i)
        modem().setText("APN_config" + std::to_string(i), "slot" + std::to_string(i));
    modem().setText("APN_config3",
        "three($)apn3($)manual($)*99#($)chap($)user3($)secret3($)IPv4v6($)x($)"
        "($)y($)9.9.9.9($)8.8.8.8");
    modem().setText("ipv6_APN_config3", "ignored($)apn3v6($)manual($)*99#($)pap($)user6($)secret6($)IPv4v6");
    modem().setText("Current_index", "3");
    modem().setText("pdp_type", "IPv4v6");
    testing::internal::CaptureStdout();
    int32_t type = 5;
    uint32_t pdp = 0, ip = 1, dns1 = 0, dns2 = 0, auth = 0;
    char name[32], apn[32], user[32];
    EXPECT_EQ(DV_GetDefaultProfile(
                  &type, &pdp, &ip, &dns1, &dns2, &auth, sizeof name, name, sizeof apn, apn, sizeof user, user),
        MSDK_ERROR_SUCCESS);
    std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_EQ(type, 0);
    EXPECT_EQ(pdp, 3u);
    EXPECT_EQ(ip, 0u) << "no session";
    EXPECT_EQ(dns1, 0x09090909u);
    EXPECT_EQ(dns2, 0x08080808u);
    EXPECT_EQ(auth, 2u);
    EXPECT_STREQ(name, "three");
    EXPECT_STREQ(apn, "apn3");
    EXPECT_STREQ(user, "user3");
    EXPECT_NE(trace.find("wf_net_rr_get_default_profile"), std::string::npos);
    EXPECT_EQ(trace.find("secret3"), std::string::npos);
    EXPECT_EQ(trace.find("secret6"), std::string::npos);

    modem().setText("Current_index", "12");
    EXPECT_EQ(DV_GetDefaultProfile(
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, sizeof name, name, 0, nullptr, 0, nullptr),
        MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(name, "slot0") << "an index outside the slots reads slot 0";
    modem().removeKey("pdp_type");
    EXPECT_EQ(DV_GetDefaultProfile(
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, sizeof name, name, 0, nullptr, 0, nullptr),
        MSDK_ERROR_FALSE);
    EXPECT_STREQ(name, "") << "a failed read still writes the empty profile";
}

TEST_F(SdkDataProfile, WebformAutoconnectIsTheDialMode)
{
    openWith(true);
    int32_t setting = 9;
    EXPECT_EQ(DV_GetAutoconnectState(&setting), MSDK_ERROR_FALSE) << "no dial_mode";
    EXPECT_EQ(setting, 0);
    modem().setText("dial_mode", "auto_dial");
    EXPECT_EQ(DV_GetAutoconnectState(&setting), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(setting, 1);
    EXPECT_EQ(DV_SetAutoconnectState(1), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_SetAutoconnectState(0), MSDK_ERROR_SUCCESS);
    auto forms = setRequests("SET_CONNECTION_MODE");
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0].body, "webformId=SET_CONNECTION_MODE&ConnectionMode=auto_dial");
    EXPECT_EQ(forms[1].form.at("ConnectionMode"), "manual_dial");
    modem().clearRequests();
    EXPECT_EQ(DV_SetAutoconnectState(2), MSDK_ERROR_SUCCESS);
    auto sets = requestsTo("webform_set_cmd_process");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].body, "");
    modem().setCommandResult("SET_CONNECTION_MODE", "fail");
    EXPECT_EQ(DV_SetAutoconnectState(1), MSDK_ERROR_FALSE);
}

} // namespace
