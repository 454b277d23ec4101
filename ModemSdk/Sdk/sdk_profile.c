/* Connection profile of the data session and the auto-connect setting. */
#define _GNU_SOURCE
#include "sdk_core.h"
#include "sdk_data.h"
#include "sdk_readers.h"
#include "sdk_requests.h"
#include "sdk_transport.h"

#include <json-c/json.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PROFILE_TEXT 128

typedef struct DataProfile
{
    int32_t profileType;
    int32_t PDPType;
    uint32_t IPAddress;
    uint32_t PrimaryDNS;
    uint32_t SecondaryDNS;
    int32_t Authentication;
    char Name[PROFILE_TEXT];
    char APNName[PROFILE_TEXT];
    char DialNum[PROFILE_TEXT];
    char Username[PROFILE_TEXT];
    char Password[PROFILE_TEXT];
} DataProfile;

#define APN_TEXT 64

typedef struct WfApnConfig
{
    int32_t index;
    int32_t apn_mode;
    char profile_name[APN_TEXT];
    char wan_apn[APN_TEXT];
    char ipv6_wan_apn[APN_TEXT];
    int32_t dns_mode;
    int32_t ipv6_dns_mode;
    char prefer_dns_manual[16];
    char ipv6_prefer_dns_manual[APN_TEXT];
    char standby_dns_manual[16];
    char ipv6_standby_dns_manual[APN_TEXT];
    int32_t ppp_auth_mode;
    int32_t ipv6_ppp_auth_mode;
    char ppp_username[APN_TEXT];
    char ipv6_ppp_username[APN_TEXT];
    char ppp_passwd[APN_TEXT];
    char ipv6_ppp_passwd[APN_TEXT];
    char wan_dial[8];
    int32_t apn_select;
    int32_t pdp_type;
    int32_t pdp_select;
    char pdp_addr[APN_TEXT];
    int32_t set_default_flag;
} WfApnConfig;

static DataProfile g_xml_profile;
static int32_t g_xml_profile_id;
static DataProfile g_wf_v4;
static DataProfile g_wf_v6;
static WfApnConfig g_apn;
static uint8_t g_xml_autoconnect;

#define COPY(dst, src) SDK_CUT(dst, src)

static const char *const k_auth_text[] = {"none", "pap", "chap"};
static const char *const k_pdp_text[] = {"IP", "PPP", "IPv6", "IPv4v6"};

static const char *pdp_text(int32_t v) { return v >= 0 && v < 4 ? k_pdp_text[v] : ""; }
static const char *auth_text(int32_t v) { return v >= 0 && v < 3 ? k_auth_text[v] : ""; }

void sdk_profile_reset(int webform)
{
    DataProfile *p = webform ? &g_wf_v4 : &g_xml_profile;
    memset(p, 0, sizeof *p);
    COPY(p->Name, "default");
}

void sdk_profile_xml_name(char *out, size_t n) { snprintf(out, n, "%s", g_xml_profile.Name); }

/* ---- common parts ---- */

static void log_profile_args(const char *name, int32_t profileType, uint32_t *pPDPType, uint32_t *pIPAddress,
    uint32_t *pPrimaryDNS, uint32_t *pSecondaryDNS, uint32_t *pAuthentication, const char *pName, const char *pAPNName,
    const char *pDialNum, const char *pUsername)
{
    dvl_param(name, " InParam:profileType:%d", profileType);
    sdk_log_u32(name, " InParam:((void*)pPDPType)", pPDPType);
    sdk_log_u32(name, " InParam:((void*)pIPAddress)", pIPAddress);
    sdk_log_u32(name, " InParam:((void*)pPrimaryDNS)", pPrimaryDNS);
    sdk_log_u32(name, " InParam:((void*)pSecondaryDNS)", pSecondaryDNS);
    sdk_log_u32(name, " InParam:((void*)pAuthentication)", pAuthentication);
    const char *texts[] = {pName, pAPNName, pDialNum, pUsername};
    const char *names[] = {"pName", "pAPNName", "pDialNum", "pUsername"};
    for (int i = 0; i < 4; ++i)
        dvl_param(name, " InParam:%s:%s", names[i], texts[i] ? texts[i] : "NULL");
    dvl_param(name, " InParam:pPassword");
}

/* Clears the profile, names it "default" and stores every given value. */
static void fill_profile(DataProfile *p, int32_t profileType, uint32_t *pPDPType, uint32_t *pIPAddress,
    uint32_t *pPrimaryDNS, uint32_t *pSecondaryDNS, uint32_t *pAuthentication, const char *pName, const char *pAPNName,
    const char *pDialNum, const char *pUsername, const char *pPassword)
{
    memset(p, 0, sizeof *p);
    COPY(p->Name, "default");
    p->profileType = profileType;
    if (pPDPType)
        p->PDPType = (int32_t)*pPDPType;
    if (pIPAddress)
        p->IPAddress = *pIPAddress;
    if (pPrimaryDNS)
        p->PrimaryDNS = *pPrimaryDNS;
    if (pSecondaryDNS)
        p->SecondaryDNS = *pSecondaryDNS;
    if (pAuthentication)
        p->Authentication = (int32_t)*pAuthentication;
    if (pName)
        COPY(p->Name, pName);
    if (pAPNName)
        COPY(p->APNName, pAPNName);
    if (pDialNum)
        COPY(p->DialNum, pDialNum);
    if (pUsername)
        COPY(p->Username, pUsername);
    if (pPassword)
        COPY(p->Password, pPassword);
}

/* Copies at most size bytes; a terminator only when there is room. */
static void copy_out(char *dst, uint8_t size, const char *src)
{
    if (!dst)
        return;
    size_t len = strnlen(src, size);
    memcpy(dst, src, len);
    if (len < size)
        dst[len] = '\0';
}

static DV_RESULT write_profile(const char *name, const DataProfile *p, int32_t *pProfileType, uint32_t *pPDPType,
    uint32_t *pIPAddress, uint32_t *pPrimaryDNS, uint32_t *pSecondaryDNS, uint32_t *pAuthentication, uint8_t nameSize,
    char *pName, uint8_t apnSize, char *pAPNName, uint8_t userSize, char *pUsername)
{
    if (pProfileType)
        *pProfileType = p->profileType;
    if (pPDPType)
        *pPDPType = (uint32_t)p->PDPType;
    if (pIPAddress)
        *pIPAddress = p->IPAddress;
    if (pPrimaryDNS)
        *pPrimaryDNS = p->PrimaryDNS;
    if (pSecondaryDNS)
        *pSecondaryDNS = p->SecondaryDNS;
    if (pAuthentication)
        *pAuthentication = (uint32_t)p->Authentication;
    copy_out(pName, nameSize, p->Name);
    copy_out(pAPNName, apnSize, p->APNName);
    copy_out(pUsername, userSize, p->Username);
    dvl_param(name,
        " OutParam:profileType:%d PDPType:%d Authentication:%d Name:%s APN:%s "
        "Username:%s",
        p->profileType, p->PDPType, p->Authentication, p->Name, p->APNName, p->Username);
    return MSDK_ERROR_SUCCESS;
}

/* ---- XML back-end ---- */

DV_RESULT DVS_SetDefaultProfile(int32_t profileType, uint32_t *pPDPType, uint32_t *pIPAddress, uint32_t *pPrimaryDNS,
    uint32_t *pSecondaryDNS, uint32_t *pAuthentication, const char *pName, const char *pAPNName, const char *pDialNum,
    const char *pUsername, const char *pPassword)
{
    static const char name[] = "DVS_SetDefaultProfile";
    static const char *const auth[] = {"NONE", "PAP", "CHAP", "PAP AND CHAP"};
    DV_RESULT rc = sdk_data_checks(name);
    if (rc >= 0)
        return rc;
    log_profile_args(name, profileType, pPDPType, pIPAddress, pPrimaryDNS, pSecondaryDNS, pAuthentication, pName,
        pAPNName, pDialNum, pUsername);
    if (profileType < 1 || profileType > 4)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    DataProfile *p = &g_xml_profile;
    fill_profile(p, profileType, pPDPType, pIPAddress, pPrimaryDNS, pSecondaryDNS, pAuthentication, pName, pAPNName,
        pDialNum, pUsername, pPassword);
    char ip[16], dns1[16], dns2[16], id[16];
    sdk_address_to_text(p->IPAddress, ip, sizeof ip);
    sdk_address_to_text(p->PrimaryDNS, dns1, sizeof dns1);
    sdk_address_to_text(p->SecondaryDNS, dns2, sizeof dns2);
    snprintf(id, sizeof id, "%d", g_xml_profile_id);
    char doc[SDK_XML_DOC_SIZE];
    xml_writer w;
    sdk_xml_begin(&w, doc, sizeof doc);
    xml_w_start(&w, "Profiles");
    xml_w_start(&w, "Request");
    xml_w_start(&w, "Update");
    xml_w_start(&w, "Profile");
    xml_w_attr(&w, "id", id);
    const struct
    {
        const char *element;
        const char *text;
        int cut;
    } children[] = {
        {"IsCurrent", "True", 0},
        {"Name", p->Name, 1},
        {"APN", p->APNName, 1},
        {"UserName", p->Username, 1},
        {"Password", p->Password, 1},
        {"Authentication", auth[p->Authentication & 3], 0},
        {"IPAddress", ip, 0},
        {"PrimaryDNS", dns1, 0},
        {"SecondaryDNS", dns2, 0},
        {"PrimaryWINS", "", 0},
        {"SecondaryWINS", "", 0},
        {"IPVersion", "IPV4", 0},
    };
    for (size_t i = 0; i < sizeof children / sizeof children[0]; ++i) {
        char text[32];
        snprintf(text, sizeof text, "%s", children[i].text);
        xml_w_element(&w, children[i].element, children[i].cut ? text : children[i].text);
    }
    for (int i = 0; i < 4; ++i)
        xml_w_end(&w);
    if (sdk_xml_end(&w) != 0)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    rc = sdk_xml_action_request("rr_profiles_update", doc, "Profiles", "Update");
    SDK_RETURN(name, rc == 0 ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE);
}

typedef struct RrProfile
{
    int32_t id;
    uint8_t IsCurrent;
    char Name[32], APN[32], Authentication[32], UserName[32], Password[32];
    char IPAddress[64], PrimaryDNS[64], SecondaryDNS[64], PrimaryWINS[64], SecondaryWINS[64];
    char IPVersion[8];
} RrProfile;

typedef struct profile_list
{
    RrProfile items[10];
    int count;
} profile_list;

static void child_text(const xml_node *n, const char *element, char *out, size_t size)
{
    const xml_node *c = xml_child(n, element);
    snprintf(out, size, "%s", c ? xml_text(c) : "");
}

static void read_profiles(const xml_node *select, const xml_node *root, void *ctx)
{
    (void)root;
    profile_list *list = ctx;
    for (const xml_node *n = select ? xml_child(select, "Profile") : NULL; n && list->count < 10;
         n = xml_next_named(n)) {
        RrProfile *r = &list->items[list->count++];
        memset(r, 0, sizeof *r);
        const char *id = xml_attr(n, "id");
        r->id = id ? (int32_t)strtol(id, NULL, 10) : -1;
        const xml_node *cur = xml_child(n, "IsCurrent");
        r->IsCurrent = cur && strcmp(xml_text(cur), "True") == 0;
        child_text(n, "Name", r->Name, sizeof r->Name);
        child_text(n, "APN", r->APN, sizeof r->APN);
        child_text(n, "Authentication", r->Authentication, sizeof r->Authentication);
        child_text(n, "UserName", r->UserName, sizeof r->UserName);
        child_text(n, "Password", r->Password, sizeof r->Password);
        child_text(n, "IPAddress", r->IPAddress, sizeof r->IPAddress);
        child_text(n, "PrimaryDNS", r->PrimaryDNS, sizeof r->PrimaryDNS);
        child_text(n, "SecondaryDNS", r->SecondaryDNS, sizeof r->SecondaryDNS);
        child_text(n, "PrimaryWINS", r->PrimaryWINS, sizeof r->PrimaryWINS);
        child_text(n, "SecondaryWINS", r->SecondaryWINS, sizeof r->SecondaryWINS);
        child_text(n, "IPVersion", r->IPVersion, sizeof r->IPVersion);
    }
}

DV_RESULT DVS_GetDefaultProfile(int32_t *pProfileType, uint32_t *pPDPType, uint32_t *pIPAddress, uint32_t *pPrimaryDNS,
    uint32_t *pSecondaryDNS, uint32_t *pAuthentication, uint8_t nameSize, char *pName, uint8_t apnSize, char *pAPNName,
    uint8_t userSize, char *pUsername)
{
    static const char name[] = "DVS_GetDefaultProfile";
    DV_RESULT rc = sdk_data_checks(name);
    if (rc >= 0)
        return rc;
    dvl_param(name, " InParam:nameSize:%d apnSize:%d userSize:%d", nameSize, apnSize, userSize);
    char doc[SDK_XML_DOC_SIZE];
    profile_list *list = calloc(1, sizeof *list);
    if (list && sdk_xml_build_action(doc, sizeof doc, "Profiles", "Select") == 0
        && sdk_xml_select_request("rr_profiles_select", doc, "Profiles", read_profiles, list) == 0) {
        for (int i = 0; i < list->count; ++i) {
            const RrProfile *r = &list->items[i];
            if (!r->IsCurrent)
                continue;
            DataProfile *p = &g_xml_profile;
            memset(p, 0, sizeof *p);
            g_xml_profile_id = r->id;
            p->IPAddress = sdk_text_to_address(r->IPAddress);
            p->PrimaryDNS = sdk_text_to_address(r->PrimaryDNS);
            p->SecondaryDNS = sdk_text_to_address(r->SecondaryDNS);
            p->Authentication =
                (strstr(r->Authentication, "PAP") ? 1 : 0) | (strstr(r->Authentication, "CHAP") ? 2 : 0);
            COPY(p->Name, r->Name);
            COPY(p->APNName, r->APN);
            COPY(p->Username, r->UserName);
            COPY(p->Password, r->Password);
        }
    }
    free(list);
    SDK_RETURN(name,
        write_profile(name, &g_xml_profile, pProfileType, pPDPType, pIPAddress, pPrimaryDNS, pSecondaryDNS,
            pAuthentication, nameSize, pName, apnSize, pAPNName, userSize, pUsername));
}

/* ---- webform back-end ---- */

static void convert_ipv4(const DataProfile *p)
{
    g_apn.index = 0;
    g_apn.pdp_type = p->PDPType;
    sdk_address_to_text(p->PrimaryDNS, g_apn.prefer_dns_manual, sizeof g_apn.prefer_dns_manual);
    sdk_address_to_text(p->SecondaryDNS, g_apn.standby_dns_manual, sizeof g_apn.standby_dns_manual);
    if ((p->Authentication & 3) != 3)
        g_apn.ppp_auth_mode = p->Authentication & 3;
    COPY(g_apn.wan_dial, p->DialNum);
    COPY(g_apn.profile_name, p->Name);
    COPY(g_apn.wan_apn, p->APNName);
    COPY(g_apn.ppp_username, p->Username);
    COPY(g_apn.ppp_passwd, p->Password);
}

static void convert_ipv6(const DataProfile *p)
{
    g_apn.index = 0;
    g_apn.pdp_type = p->PDPType;
    sdk_address_to_text(p->PrimaryDNS, g_apn.ipv6_prefer_dns_manual, sizeof g_apn.ipv6_prefer_dns_manual);
    sdk_address_to_text(p->SecondaryDNS, g_apn.ipv6_standby_dns_manual, sizeof g_apn.ipv6_standby_dns_manual);
    if ((p->Authentication & 3) != 3)
        g_apn.ipv6_ppp_auth_mode = p->Authentication & 3;
    COPY(g_apn.wan_dial, p->DialNum);
    COPY(g_apn.profile_name, p->Name);
    COPY(g_apn.ipv6_wan_apn, p->APNName);
    COPY(g_apn.ipv6_ppp_username, p->Username);
    COPY(g_apn.ipv6_ppp_passwd, p->Password);
}

/* One pair of the APN form, named by its key. */
static void apn_pair(sdk_body *b, const char *key)
{
    const WfApnConfig *a = &g_apn;
    char num[16];
    const char *v = NULL;
    if (strcmp(key, "apn_action") == 0)
        v = "save";
    else if (strcmp(key, "apn_mode") == 0)
        v = "manual";
    else if (strcmp(key, "index") == 0) {
        snprintf(num, sizeof num, "%d", a->index);
        v = num;
    } else if (strcmp(key, "profile_name") == 0)
        v = a->profile_name;
    else if (strcmp(key, "wan_apn") == 0)
        v = a->wan_apn;
    else if (strcmp(key, "ipv6_wan_apn") == 0)
        v = a->ipv6_wan_apn;
    else if (strcmp(key, "dns_mode") == 0)
        v = a->dns_mode ? "manual" : "auto";
    else if (strcmp(key, "ipv6_dns_mode") == 0)
        v = a->ipv6_dns_mode ? "manual" : "auto";
    else if (strcmp(key, "prefer_dns_manual") == 0)
        v = a->prefer_dns_manual;
    else if (strcmp(key, "standby_dns_manual") == 0)
        v = a->standby_dns_manual;
    else if (strcmp(key, "ipv6_prefer_dns_manual") == 0)
        v = a->ipv6_prefer_dns_manual;
    else if (strcmp(key, "ipv6_standby_dns_manual") == 0)
        v = a->ipv6_standby_dns_manual;
    else if (strcmp(key, "ppp_auth_mode") == 0)
        v = auth_text(a->ppp_auth_mode);
    else if (strcmp(key, "ipv6_ppp_auth_mode") == 0)
        v = auth_text(a->ipv6_ppp_auth_mode);
    else if (strcmp(key, "ppp_username") == 0)
        v = a->ppp_username;
    else if (strcmp(key, "ipv6_ppp_username") == 0)
        v = a->ipv6_ppp_username;
    else if (strcmp(key, "ppp_passwd") == 0)
        v = a->ppp_passwd;
    else if (strcmp(key, "ipv6_ppp_passwd") == 0)
        v = a->ipv6_ppp_passwd;
    else if (strcmp(key, "wan_dial") == 0)
        v = a->wan_dial;
    else if (strcmp(key, "apn_select") == 0)
        v = a->apn_select ? "auto" : "manual";
    else if (strcmp(key, "pdp_type") == 0)
        v = pdp_text(a->pdp_type);
    else if (strcmp(key, "pdp_select") == 0)
        v = "auto";
    else if (strcmp(key, "pdp_addr") == 0)
        v = a->pdp_addr;
    else if (strcmp(key, "set_default_flag") == 0) {
        snprintf(num, sizeof num, "%d", a->set_default_flag);
        v = num;
    }
    sdk_body_pair(b, key, v ? v : "");
}

static int apn_form(const char *request, const char *const *keys, size_t count)
{
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "webformId=APN_PROC_EX");
    for (size_t i = 0; i < count; ++i)
        apn_pair(&body, keys[i]);
    return sdk_wf_set(request, &body);
}

#define APN_FORM(request, ...)                                                                                         \
    do {                                                                                                               \
        static const char *const keys_[] = {__VA_ARGS__};                                                              \
        rc = apn_form(request, keys_, sizeof keys_ / sizeof keys_[0]);                                                 \
    } while (0)

static int save_apn(void)
{
    int rc;
    if (g_apn.pdp_type == 2)
        APN_FORM("wf_net_rr_save_ipv6_apn", "apn_action", "apn_mode", "index", "profile_name", "ipv6_wan_apn",
            "ipv6_dns_mode", "ipv6_prefer_dns_manual", "ipv6_standby_dns_manual", "ipv6_ppp_auth_mode",
            "ipv6_ppp_username", "ipv6_ppp_passwd", "wan_dial", "apn_select", "pdp_type", "pdp_select", "pdp_addr");
    else if (g_apn.pdp_type == 3)
        APN_FORM("wf_net_rr_save_ipv4v6_apn", "apn_action", "apn_mode", "profile_name", "wan_dial", "apn_select",
            "pdp_type", "pdp_select", "pdp_addr", "index", "wan_apn", "ppp_auth_mode", "ppp_username", "ppp_passwd",
            "dns_mode", "prefer_dns_manual", "standby_dns_manual", "ipv6_wan_apn", "ipv6_ppp_auth_mode",
            "ipv6_ppp_username", "ipv6_ppp_passwd", "ipv6_dns_mode", "ipv6_prefer_dns_manual",
            "ipv6_standby_dns_manual");
    else
        APN_FORM("wf_net_rr_save_ipv4_apn", "apn_action", "apn_mode", "index", "profile_name", "wan_apn", "dns_mode",
            "prefer_dns_manual", "standby_dns_manual", "ppp_auth_mode", "ppp_username", "ppp_passwd", "wan_dial",
            "apn_select", "pdp_type", "pdp_select", "pdp_addr");
    return rc;
}

static int set_default_apn(void)
{
    g_apn.set_default_flag = 1;
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "webformId=APN_PROC_EX");
    apn_pair(&body, "apn_mode");
    sdk_body_fixed(&body, "&apn_action=set_default");
    apn_pair(&body, "set_default_flag");
    apn_pair(&body, "pdp_type");
    apn_pair(&body, "index");
    return sdk_wf_set("wf_net_rr_set_default_profile", &body);
}

static DV_RESULT wf_set_profile(const char *name, int ipv6, int32_t profileType, uint32_t *pPDPType,
    uint32_t *pIPAddress, uint32_t *pPrimaryDNS, uint32_t *pSecondaryDNS, uint32_t *pAuthentication, const char *pName,
    const char *pAPNName, const char *pDialNum, const char *pUsername, const char *pPassword)
{
    DV_RESULT rc = sdk_data_checks(name);
    if (rc >= 0)
        return rc;
    log_profile_args(name, profileType, pPDPType, pIPAddress, pPrimaryDNS, pSecondaryDNS, pAuthentication, pName,
        pAPNName, pDialNum, pUsername);
    DataProfile *p = ipv6 ? &g_wf_v6 : &g_wf_v4;
    fill_profile(p, profileType, pPDPType, pIPAddress, pPrimaryDNS, pSecondaryDNS, pAuthentication, pName, pAPNName,
        pDialNum, pUsername, pPassword);
    if (ipv6) {
        convert_ipv6(&g_wf_v6);
    } else {
        if (p->PDPType == 0 || p->PDPType == 3)
            convert_ipv4(p);
        if (p->PDPType == 2 || p->PDPType == 3) {
            g_wf_v6 = *p;
            convert_ipv6(&g_wf_v6);
        }
    }
    if (!g_apn.wan_dial[0])
        COPY(g_apn.wan_dial, "*99#");
    if (!g_apn.profile_name[0])
        COPY(g_apn.profile_name, "default");
    if (save_apn() != 0 || set_default_apn() != 0)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_RESULT DVJ_SetDefaultProfile(int32_t profileType, uint32_t *pPDPType, uint32_t *pIPAddress, uint32_t *pPrimaryDNS,
    uint32_t *pSecondaryDNS, uint32_t *pAuthentication, const char *pName, const char *pAPNName, const char *pDialNum,
    const char *pUsername, const char *pPassword)
{
    return wf_set_profile("DVJ_SetDefaultProfile", 0, profileType, pPDPType, pIPAddress, pPrimaryDNS, pSecondaryDNS,
        pAuthentication, pName, pAPNName, pDialNum, pUsername, pPassword);
}

/* ---- webform profile list ---- */

#define PIECE_MARK "($)"

/* Piece k of an APN_config value; a value without any mark is piece 0 whole. */
static int apn_piece(const char *value, int k, char *out, size_t n)
{
    const char *p = value;
    for (int i = 0; i < k; ++i) {
        const char *m = strstr(p, PIECE_MARK);
        if (!m)
            return 0;
        p = m + strlen(PIECE_MARK);
    }
    const char *end = strstr(p, PIECE_MARK);
    size_t len = end ? (size_t)(end - p) : strlen(p);
    snprintf(out, n, "%.*s", (int)len, p);
    return 1;
}

static int32_t text_index(const char *text, const char *const *names, int count)
{
    for (int i = 0; i < count; ++i)
        if (strcmp(text, names[i]) == 0)
            return i;
    return 0;
}

typedef struct apn_entry
{
    char profile_name[APN_TEXT], wan_apn[APN_TEXT], ipv6_wan_apn[APN_TEXT];
    char prefer_dns[APN_TEXT], standby_dns[APN_TEXT];
    char ipv6_prefer_dns[APN_TEXT], ipv6_standby_dns[APN_TEXT];
    int32_t auth, ipv6_auth, pdp_type;
    char user[APN_TEXT], ipv6_user[APN_TEXT], pdp_addr[APN_TEXT];
} apn_entry;

static void parse_apn_value(const char *value, apn_entry *e, int ipv6)
{
    char piece[256];
    if (!strstr(value, PIECE_MARK)) {
        COPY(e->profile_name, value);
        return;
    }
    if (!ipv6 && apn_piece(value, 0, piece, sizeof piece))
        COPY(e->profile_name, piece);
    if (apn_piece(value, 1, piece, sizeof piece))
        COPY(ipv6 ? e->ipv6_wan_apn : e->wan_apn, piece);
    if (apn_piece(value, 4, piece, sizeof piece))
        *(ipv6 ? &e->ipv6_auth : &e->auth) = text_index(piece, k_auth_text, 3);
    if (apn_piece(value, 5, piece, sizeof piece))
        COPY(ipv6 ? e->ipv6_user : e->user, piece);
    if (apn_piece(value, 7, piece, sizeof piece))
        e->pdp_type = text_index(piece, k_pdp_text, 4);
    if (apn_piece(value, 9, piece, sizeof piece))
        COPY(e->pdp_addr, piece);
    if (apn_piece(value, 11, piece, sizeof piece))
        COPY(ipv6 ? e->ipv6_prefer_dns : e->prefer_dns, piece);
    if (apn_piece(value, 12, piece, sizeof piece))
        COPY(ipv6 ? e->ipv6_standby_dns : e->standby_dns, piece);
}

/* The trace shows each slot without its password piece. */
static void mask_apn_passwords(json_object *root)
{
    json_object_object_foreach(root, key, val)
    {
        if (!strstr(key, "APN_config") || !json_object_is_type(val, json_type_string))
            continue;
        const char *v = json_object_get_string(val);
        char out[1024];
        size_t w = 0;
        int k = 0;
        for (const char *p = v; *p && w + 4 < sizeof out;) {
            if (strncmp(p, PIECE_MARK, 3) == 0) {
                memcpy(out + w, PIECE_MARK, 3);
                w += 3;
                p += 3;
                if (++k == 6) {
                    memcpy(out + w, "***", 3);
                    w += 3;
                    const char *next = strstr(p, PIECE_MARK);
                    p = next ? next : p + strlen(p);
                }
                continue;
            }
            out[w++] = *p++;
        }
        out[w] = '\0';
        json_object_object_add(root, key, json_object_new_string(out));
    }
}

static int wf_net_rr_get_default_profile(apn_entry *current)
{
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "cmd=");
    for (int i = 0; i < 10; ++i)
        sdk_body_fixed(&body, "APN_config%d,", i);
    for (int i = 0; i < 10; ++i)
        sdk_body_fixed(&body, "ipv6_APN_config%d,", i);
    sdk_body_fixed(&body,
        "apn_mode,m_profile_name,wan_apn,pdp_type,Current_index,ipv6_wan_apn,"
        "ipv6_pdp_type,apn_auto_config,ipv6_apn_auto_config&multi_data=1");
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return 0;
    int ok = 0;
    apn_entry *entries = calloc(10, sizeof *entries);
    if (entries && sdk_wf_get_masked("wf_net_rr_get_default_profile", &body, &reply, mask_apn_passwords)) {
        char key[32], value[256];
        for (int ipv6 = 0; ipv6 < 2; ++ipv6)
            for (int i = 0; i < 10; ++i) {
                snprintf(key, sizeof key, "%sAPN_config%d", ipv6 ? "ipv6_" : "", i);
                if (sdk_json_text(reply.data, key, value, sizeof value))
                    parse_apn_value(value, &entries[i], ipv6);
            }
        char index_text[50] = "";
        sdk_json_text(reply.data, "Current_index", index_text, sizeof index_text);
        long index = index_text[0] ? strtol(index_text, NULL, 10) : 0;
        if (index < 0 || index > 9)
            index = 0;
        char probe[2];
        ok = sdk_json_text(reply.data, "pdp_type", probe, sizeof probe);
        if (ok)
            *current = entries[index];
    }
    free(entries);
    sdk_reply_free(&reply);
    return ok;
}

DV_RESULT DVJ_GetDefaultProfile(int32_t *pProfileType, uint32_t *pPDPType, uint32_t *pIPAddress, uint32_t *pPrimaryDNS,
    uint32_t *pSecondaryDNS, uint32_t *pAuthentication, uint8_t nameSize, char *pName, uint8_t apnSize, char *pAPNName,
    uint8_t userSize, char *pUsername)
{
    static const char name[] = "DVJ_GetDefaultProfile";
    DV_RESULT rc = sdk_data_checks(name);
    if (rc >= 0)
        return rc;
    dvl_param(name, " InParam:nameSize:%d apnSize:%d userSize:%d", nameSize, apnSize, userSize);
    apn_entry e;
    memset(&e, 0, sizeof e);
    int ok = wf_net_rr_get_default_profile(&e);
    DataProfile *p = &g_wf_v4;
    memset(p, 0, sizeof *p);
    p->PDPType = e.pdp_type;
    char v4[SDK_IPV4_TEXT];
    sdk_data_ipv4_text(v4);
    p->IPAddress = sdk_text_to_address(v4);
    if (e.pdp_type == 0 || e.pdp_type == 3) {
        p->PrimaryDNS = sdk_text_to_address(e.prefer_dns);
        p->SecondaryDNS = sdk_text_to_address(e.standby_dns);
        p->Authentication = e.auth;
        COPY(p->APNName, e.wan_apn);
        COPY(p->Username, e.user);
    } else if (e.pdp_type == 2) {
        p->PrimaryDNS = sdk_text_to_address(e.ipv6_prefer_dns);
        p->SecondaryDNS = sdk_text_to_address(e.ipv6_standby_dns);
        p->Authentication = e.ipv6_auth;
        COPY(p->APNName, e.ipv6_wan_apn);
        COPY(p->Username, e.ipv6_user);
    }
    COPY(p->Name, e.profile_name);
    write_profile(name, p, pProfileType, pPDPType, pIPAddress, pPrimaryDNS, pSecondaryDNS, pAuthentication, nameSize,
        pName, apnSize, pAPNName, userSize, pUsername);
    SDK_RETURN(name, ok ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE);
}

/* ---- auto-connect ---- */

static DV_RESULT DVS_GetAutoconnectState(int32_t *pSetting)
{
    static const char name[] = "DVS_GetAutoconnectState";
    DV_RESULT rc = sdk_data_checks(name);
    if (rc >= 0)
        return rc;
    if (!pSetting)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    *pSetting = g_xml_autoconnect;
    dvl_param(name, " OutParam:((void*)pSetting):%d", *pSetting);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVJ_GetAutoconnectState(int32_t *pSetting)
{
    static const char name[] = "DVJ_GetAutoconnectState";
    DV_RESULT rc = sdk_data_checks(name);
    if (rc >= 0)
        return rc;
    if (!pSetting)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "cmd=dial_mode&multi_data=1");
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    rc = MSDK_ERROR_FALSE;
    if (sdk_wf_get("wf_net_rr_get_autoconnect_state", &body, &reply, SDK_DEFAULT_TIMEOUT)) {
        char mode[16] = "";
        int found = sdk_json_text(reply.data, "dial_mode", mode, sizeof mode);
        *pSetting = strcmp(mode, "auto_dial") == 0 ? 1 : 0;
        dvl_param(name, " OutParam:((void*)pSetting):%d", *pSetting);
        rc = found ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE;
    }
    sdk_reply_free(&reply);
    SDK_RETURN(name, rc);
}

static DV_RESULT DVS_SetAutoconnectState(int32_t setting)
{
    static const char name[] = "DVS_SetAutoconnectState";
    DV_RESULT rc = sdk_data_checks(name);
    if (rc >= 0)
        return rc;
    dvl_param(name, " InParam:setting:%d", setting);
    g_xml_autoconnect = setting != 0;
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVJ_SetAutoconnectState(int32_t setting)
{
    static const char name[] = "DVJ_SetAutoconnectState";
    DV_RESULT rc = sdk_data_checks(name);
    if (rc >= 0)
        return rc;
    dvl_param(name, " InParam:setting:%d", setting);
    sdk_body body;
    sdk_body_init(&body);
    if (setting == 0 || setting == 1) {
        sdk_body_fixed(&body, "webformId=SET_CONNECTION_MODE");
        sdk_body_pair(&body, "ConnectionMode", setting ? "auto_dial" : "manual_dial");
    }
    rc = sdk_wf_set("wf_net_rr_set_autoconnect_state", &body);
    SDK_RETURN(name, rc == 0 ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE);
}

/* ---- exports ---- */

DV_API DV_RESULT DV_SetDefaultProfile(int32_t profileType, uint32_t *pPDPType, uint32_t *pIPAddress,
    uint32_t *pPrimaryDNS, uint32_t *pSecondaryDNS, uint32_t *pAuthentication, const char *pName, const char *pAPNName,
    const char *pDialNum, const char *pUsername, const char *pPassword)
{
    return SDK_SWITCH(SetDefaultProfile, profileType, pPDPType, pIPAddress, pPrimaryDNS, pSecondaryDNS, pAuthentication,
        pName, pAPNName, pDialNum, pUsername, pPassword);
}

DV_API DV_RESULT DV_SetDefaultProfileIpv6(int32_t profileType, uint32_t *pPDPType, uint32_t *pIPAddress,
    uint32_t *pPrimaryDNS, uint32_t *pSecondaryDNS, uint32_t *pAuthentication, const char *pName, const char *pAPNName,
    const char *pDialNum, const char *pUsername, const char *pPassword)
{
    if (!sdk_webform())
        return dvl_result("DVS_SetDefaultProfileIpv6", MSDK_ERROR_FALSE);
    return wf_set_profile("DVJ_SetDefaultProfileIpv6", 1, profileType, pPDPType, pIPAddress, pPrimaryDNS, pSecondaryDNS,
        pAuthentication, pName, pAPNName, pDialNum, pUsername, pPassword);
}

DV_API DV_RESULT DV_GetDefaultProfile(int32_t *pProfileType, uint32_t *pPDPType, uint32_t *pIPAddress,
    uint32_t *pPrimaryDNS, uint32_t *pSecondaryDNS, uint32_t *pAuthentication, uint8_t nameSize, char *pName,
    uint8_t apnSize, char *pAPNName, uint8_t userSize, char *pUsername)
{
    return SDK_SWITCH(GetDefaultProfile, pProfileType, pPDPType, pIPAddress, pPrimaryDNS, pSecondaryDNS,
        pAuthentication, nameSize, pName, apnSize, pAPNName, userSize, pUsername);
}

DV_API DV_RESULT DV_GetAutoconnectState(int32_t *pSetting) { return SDK_SWITCH(GetAutoconnectState, pSetting); }

DV_API DV_RESULT DV_SetAutoconnectState(int32_t setting) { return SDK_SWITCH(SetAutoconnectState, setting); }

void sdk_profile_module_reset(void)
{
    memset(&g_xml_profile, 0, sizeof g_xml_profile);
    g_xml_profile_id = 0;
    memset(&g_wf_v4, 0, sizeof g_wf_v4);
    memset(&g_wf_v6, 0, sizeof g_wf_v6);
    memset(&g_apn, 0, sizeof g_apn);
    g_xml_autoconnect = 0;
}

int sdk_read_profile_list(const xml_node *select)
{
    profile_list *list = calloc(1, sizeof *list);
    if (!list)
        return 0;
    read_profiles(select, NULL, list);
    int count = list->count;
    free(list);
    return count;
}
