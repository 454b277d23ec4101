/* What the SDK reports about a running session: addresses, rates, byte totals,
 * duration, dormancy and bearer, with the session counters behind them. */
#define _GNU_SOURCE
#include "sdk_core.h"
#include "sdk_data.h"
#include "sdk_polling.h"
#include "sdk_requests.h"
#include "sdk_traffic.h"
#include "sdk_transport.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct TotalCount
{
    uint64_t TxRate, RxRate, TxBytes, RxBytes, Duration;
} TotalCount;

/* Each record is written and read whole under its lock. */
static pthread_mutex_t g_count_lock = PTHREAD_MUTEX_INITIALIZER;
static TotalCount g_wf_count;
static TotalCount gTotalCount;
static uint64_t g_last_tx, g_last_rx;

int32_t sdk_statistic_type;
unsigned sdk_traffic_tick_ms = 200;

static sdk_worker g_traffic_worker;
static atomic_int g_traffic_running;
static time_t g_session_start;
static uint32_t g_iterations;

static TotalCount read_count(const TotalCount *c)
{
    pthread_mutex_lock(&g_count_lock);
    TotalCount copy = *c;
    pthread_mutex_unlock(&g_count_lock);
    return copy;
}

static void write_count(TotalCount *c, const TotalCount *v)
{
    pthread_mutex_lock(&g_count_lock);
    *c = *v;
    pthread_mutex_unlock(&g_count_lock);
}

void sdk_counters_wf_rates(uint32_t *tx, uint32_t *rx)
{
    TotalCount c = read_count(&g_wf_count);
    *tx = (uint32_t)c.TxRate;
    *rx = (uint32_t)c.RxRate;
}

/* ---- webform counters ---- */

static void traffic_refresh(void)
{
    sdk_traffic_read();
    TotalCount c;
    c.TxBytes = sdk_traffic_g.total_tx;
    c.RxBytes = sdk_traffic_g.total_rx;
    c.TxRate = sdk_traffic_g.avg_tx;
    c.RxRate = sdk_traffic_g.avg_rx;
    c.Duration = (uint64_t)(time(NULL) - g_session_start) * 1000u;
    write_count(&g_wf_count, &c);
}

static void traffic_body(sdk_worker *w)
{
    for (;;) {
        if (sdk_worker_stopping(w) || !atomic_load(&g_traffic_running))
            return;
        if (g_iterations++ % 5 == 0)
            traffic_refresh();
        if (sdk_worker_wait(w, sdk_traffic_tick_ms))
            return;
    }
}

/* Start and stop of the counter thread, one at a time. */
static pthread_mutex_t g_thread_lock = PTHREAD_MUTEX_INITIALIZER;

void sdk_counters_session_start(int (*still_up)(void))
{
    pthread_mutex_lock(&g_thread_lock);
    /* A session that ended while its start was on its way starts nothing. */
    if (sdk_statistic_type == 0 && !atomic_load(&g_traffic_running) && (!still_up || still_up())) {
        atomic_store(&g_traffic_running, 1);
        sdk_traffic_reset();
        g_session_start = time(NULL);
        sdk_own_traffic_start();
        if (!sdk_worker_start(&g_traffic_worker, traffic_body))
            atomic_store(&g_traffic_running, 0);
    }
    pthread_mutex_unlock(&g_thread_lock);
}

void sdk_counters_stop_thread(void)
{
    pthread_mutex_lock(&g_thread_lock);
    if (atomic_exchange(&g_traffic_running, 0)) {
        sdk_own_traffic_stop();
        sdk_worker_stop(&g_traffic_worker);
    }
    pthread_mutex_unlock(&g_thread_lock);
}

void sdk_counters_session_end(void)
{
    if (sdk_statistic_type == 0)
        sdk_counters_stop_thread();
    pthread_mutex_lock(&g_count_lock);
    g_last_tx = g_last_rx = 0;
    pthread_mutex_unlock(&g_count_lock);
}

typedef struct WfConnectionInfo
{
    int64_t total_tx_bytes, total_rx_bytes;
    int32_t total_time, realtime_tx_bytes, realtime_rx_bytes, realtime_time;
    int32_t realtime_tx_thrpt, realtime_rx_thrpt;
} WfConnectionInfo;

/* Fills the fields in order up to the first missing key; 1 when all were there. */
static int wf_net_rr_get_connection_info(WfConnectionInfo *info)
{
    static const char keys[] = "total_tx_bytes,total_rx_bytes,total_time,realtime_tx_bytes,"
                               "realtime_rx_bytes,realtime_time,realtime_tx_thrpt,"
                               "realtime_rx_thrpt";
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "cmd=%s&multi_data=1", keys);
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return 0;
    int ok = sdk_wf_get("wf_net_rr_get_connection_info", &body, &reply, SDK_DEFAULT_TIMEOUT);
    if (ok) {
        char text[32];
        const char *p = keys;
        for (int i = 0; i < 8 && ok; ++i) {
            char key[32];
            size_t len = strcspn(p, ",");
            memcpy(key, p, len);
            key[len] = '\0';
            p += len + 1;
            if (!sdk_json_text(reply.data, key, text, sizeof text)) {
                ok = 0;
                break;
            }
            long long v = strtoll(text, NULL, 10);
            switch (i) {
            case 0:
                info->total_tx_bytes = v;
                break;
            case 1:
                info->total_rx_bytes = v;
                break;
            case 2:
                info->total_time = (int32_t)v;
                break;
            case 3:
                info->realtime_tx_bytes = (int32_t)v;
                break;
            case 4:
                info->realtime_rx_bytes = (int32_t)v;
                break;
            case 5:
                info->realtime_time = (int32_t)v;
                break;
            case 6:
                info->realtime_tx_thrpt = (int32_t)v;
                break;
            default:
                info->realtime_rx_thrpt = (int32_t)v;
                break;
            }
        }
    }
    sdk_reply_free(&reply);
    return ok;
}

void sdk_counters_refresh(void)
{
    if (sdk_wds_state() == SDK_SESSION_DISCONNECTED) {
        TotalCount zero = {0, 0, 0, 0, 0};
        write_count(&g_wf_count, &zero);
    } else if (sdk_wf_connected() && sdk_statistic_type == 1) {
        WfConnectionInfo info;
        memset(&info, 0, sizeof info);
        wf_net_rr_get_connection_info(&info);
        TotalCount c;
        c.Duration = (uint32_t)info.realtime_time;
        c.TxBytes = (uint32_t)info.realtime_tx_bytes;
        c.RxBytes = (uint32_t)info.realtime_rx_bytes;
        c.TxRate = (uint32_t)info.realtime_tx_thrpt;
        c.RxRate = (uint32_t)info.realtime_rx_thrpt;
        write_count(&g_wf_count, &c);
    }
}

/* ---- XML counters ---- */

void sdk_counters_xml(int32_t v[7])
{
    int32_t s = sdk_xml_session_state();
    if (s == SDK_SESSION_DISCONNECTED) {
        TotalCount zero = {0, 0, 0, 0, 0};
        write_count(&gTotalCount, &zero);
        return;
    }
    if (s != SDK_SESSION_CONNECTED)
        return;
    TotalCount c;
    c.Duration = (uint64_t)(int64_t)v[0];
    c.RxBytes = (uint64_t)(int64_t)v[1];
    c.TxBytes = (uint64_t)(int64_t)v[2];
    c.RxRate = (uint64_t)(int64_t)v[3];
    c.TxRate = (uint64_t)(int64_t)v[4];
    write_count(&gTotalCount, &c);
    dvl_entry("_DVS_OnDataCountChange");
}

/* ---- exports ---- */

/* Entry, initialisation, device and session checks; -1 when they pass. */
static DV_RESULT connected_checks(const char *name, int webform)
{
    DV_RESULT rc = sdk_data_checks(name);
    if (rc >= 0)
        return rc;
    int up = webform ? sdk_wf_connected() : sdk_xml_session_state() == SDK_SESSION_CONNECTED;
    if (!up)
        return dvl_result(name, MSDK_ERROR_DATA_DISCONNECTED);
    return -1;
}

static const TotalCount *count_of(int webform) { return webform ? &g_wf_count : &gTotalCount; }

static DV_RESULT get_ip_address(const char *name, int webform, uint8_t macSize, char *pMacAddress,
    uint32_t *pIPV4Address, uint32_t *pSubNetMask, uint32_t *pDHCPStatus, uint32_t *pDHCPServer,
    uint32_t *pGatewayAddress)
{
    DV_RESULT rc = connected_checks(name, webform);
    if (rc >= 0)
        return rc;
    uint32_t v4 = 0;
    if (webform) {
        char text[SDK_IPV4_TEXT];
        sdk_data_ipv4_text(text);
        v4 = sdk_text_to_address(text);
        dvl_param(name, " BaseInfo.Ipv4Address:%s", text);
    }
    if (pMacAddress)
        memset(pMacAddress, 0, macSize);
    uint32_t *zeros[] = {pSubNetMask, pDHCPStatus, pDHCPServer, pGatewayAddress};
    for (size_t i = 0; i < sizeof zeros / sizeof zeros[0]; ++i)
        if (zeros[i])
            *zeros[i] = 0;
    if (pIPV4Address)
        *pIPV4Address = v4;
    dvl_param(name, " OutParam:pIPV4Address:%u", v4);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_GetIPAddress(uint8_t macSize, char *pMacAddress, uint32_t *pIPV4Address, uint32_t *pSubNetMask,
    uint32_t *pDHCPStatus, uint32_t *pDHCPServer, uint32_t *pGatewayAddress)
{
    int wf = sdk_webform();
    return get_ip_address(wf ? "DVJ_GetIPAddress" : "DVS_GetIPAddress", wf, macSize, pMacAddress, pIPV4Address,
        pSubNetMask, pDHCPStatus, pDHCPServer, pGatewayAddress);
}

DV_API DV_RESULT DV_GetIPAddressIPv6(
    uint8_t IPv6AddressSize, char *pIPv6Address, uint8_t GatewayAddressSize, char *pGatewayAddress)
{
    static const char name[] = "DVJ_GetIPAddressIPv6";
    if (!sdk_webform())
        return dvl_result("DVS_GetIPAddressIPv6", MSDK_ERROR_SUCCESS);
    DV_RESULT rc = connected_checks(name, 1);
    if (rc >= 0)
        return rc;
    char text[SDK_IPV6_TEXT];
    sdk_data_ipv6_text(text);
    size_t len = strlen(text);
    if ((size_t)IPv6AddressSize < len + 1)
        SDK_RETURN(name, MSDK_ERROR_STRING_SIZE_TOO_SMALL);
    if (pIPv6Address)
        memcpy(pIPv6Address, text, len + 1);
    if (pGatewayAddress && GatewayAddressSize > 0)
        pGatewayAddress[0] = '\0';
    dvl_param(name, " OutParam:pIPv6Address:%s", text);
    dvl_param(name, " OutParam:pGatewayAddress:%s", "");
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_GetConnectionRate(uint32_t *pCurrentChannelTXRate, uint32_t *pCurrentChannelRXRate)
{
    int wf = sdk_webform();
    const char *name = wf ? "DVJ_GetConnectionRate" : "DVS_GetConnectionRate";
    DV_RESULT rc = connected_checks(name, wf);
    if (rc >= 0)
        return rc;
    TotalCount c = read_count(count_of(wf));
    if (pCurrentChannelTXRate)
        *pCurrentChannelTXRate = (uint32_t)c.TxRate;
    if (pCurrentChannelRXRate)
        *pCurrentChannelRXRate = (uint32_t)c.RxRate;
    dvl_param(name, " OutParam:TxRate:%u RxRate:%u", (uint32_t)c.TxRate, (uint32_t)c.RxRate);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_GetByteTotals(uint64_t *pTXTotalBytes, uint64_t *pRXTotalBytes)
{
    int wf = sdk_webform();
    const char *name = wf ? "DVJ_GetByteTotals" : "DVS_GetByteTotals";
    DV_RESULT rc = connected_checks(name, wf);
    if (rc >= 0)
        return rc;
    if (!pTXTotalBytes || !pRXTotalBytes)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    pthread_mutex_lock(&g_count_lock);
    const TotalCount *c = count_of(wf);
    uint64_t tx = c->TxBytes, rx = c->RxBytes;
    if (wf) {
        /* Totals reported within one session never go down. */
        if (tx >= g_last_tx)
            g_last_tx = tx;
        else
            tx = g_last_tx;
        if (rx >= g_last_rx)
            g_last_rx = rx;
        else
            rx = g_last_rx;
    }
    pthread_mutex_unlock(&g_count_lock);
    *pTXTotalBytes = tx;
    *pRXTotalBytes = rx;
    dvl_param(name, " OutParam:TxBytes:%llu RxBytes:%llu", (unsigned long long)tx, (unsigned long long)rx);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_GetSessionDuration(uint64_t *pDuration)
{
    int wf = sdk_webform();
    const char *name = wf ? "DVJ_GetSessionDuration" : "DVS_GetSessionDuration";
    DV_RESULT rc = connected_checks(name, wf);
    if (rc >= 0)
        return rc;
    if (!pDuration)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    *pDuration = read_count(count_of(wf)).Duration;
    dvl_param(name, " OutParam:Duration:%llu", (unsigned long long)*pDuration);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_GetDormancyState(uint32_t *pState)
{
    int wf = sdk_webform();
    const char *name = wf ? "DVJ_GetDormancyState" : "DVS_GetDormancyState";
    DV_RESULT rc = connected_checks(name, wf);
    if (rc >= 0)
        return rc;
    if (!pState)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    *pState = 2;
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_GetDataBearerTechnology(uint32_t *pDataBearer)
{
    int wf = sdk_webform();
    const char *name = wf ? "DVJ_GetDataBearerTechnology" : "DVS_GetDataBearerTechnology";
    DV_RESULT rc = sdk_data_checks(name);
    if (rc >= 0)
        return rc;
    if (!pDataBearer)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    if (!wf) {
        uint32_t second, third;
        SDK_RETURN(name, DVS_GetRFInfo(pDataBearer, &second, &third));
    }
    char type[20];
    if (!sdk_wf_network_type(type, sizeof type))
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    *pDataBearer = (uint32_t)sdk_wf_rat_code(type, 1);
    dvl_param(name, " OutParam:((void*)pDataBearer):%u", *pDataBearer);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

void sdk_counters_reset(void)
{
    sdk_counters_stop_thread();
    pthread_mutex_lock(&g_count_lock);
    memset(&g_wf_count, 0, sizeof g_wf_count);
    memset(&gTotalCount, 0, sizeof gTotalCount);
    g_last_tx = g_last_rx = 0;
    g_session_start = 0;
    g_iterations = 0;
    pthread_mutex_unlock(&g_count_lock);
    sdk_statistic_type = 0;
}
