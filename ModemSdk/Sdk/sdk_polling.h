/* Webform polling thread, XML news worker and the thread stop they share. */
#ifndef SDK_POLLING_H
#define SDK_POLLING_H

#include <pthread.h>
#ifndef __cplusplus
#include <stdatomic.h>
#endif
#include <stdint.h>

#include "sdk_xml.h"

#define SDK_TEXT40 40

/* Poll record of the webform back-end. */
typedef struct WfPollingInfo
{
    int32_t signalbar;
    int32_t wan_csq;
    char network_type[SDK_TEXT40];
    char network_provider[SDK_TEXT40];
    int32_t ppp_status;
    int32_t modem_main_state;
    char rmcc[SDK_TEXT40];
    char rmnc[SDK_TEXT40];
    int32_t domain_stat;
    char cell_id[SDK_TEXT40];
    char lac_code[SDK_TEXT40];
    int32_t rssi;
    int32_t rscp;
    int32_t lte_rssi;
    int32_t lte_rsrq;
    int32_t lte_rsrp;
    int32_t lte_snr;
    char ecio[SDK_TEXT40];
    int32_t sms_received_flag;
    int32_t sts_received_flag;
    int32_t simcard_roam;
    int32_t cbm_received_flag;
} WfPollingInfo;

/* XML network record of one "Network" element. */
typedef struct RrNetworkInfo
{
    int32_t id;
    char full_name[50];
    char short_name[50];
    char plmn[10];
    int32_t network_type;
    int32_t bearer;
    char lac[30];
    char cell_id[30];
    char rnc_id[30];
    int32_t state;
    uint8_t roaming;
    int32_t signal_strength;
    char wwan_address[20];
    char primary_dns[20];
    char secondary_dns[20];
} RrNetworkInfo;

struct RrSmsNode;

/* News record of the XML back-end. */
typedef struct RrNewsInfo
{
    int32_t current_connect_time;
    int32_t bytes_downloaded;
    int32_t bytes_uploaded;
    int32_t download_rate;
    int32_t upload_rate;
    int32_t total_connect_time;
    int32_t total_life_time;
    RrNetworkInfo network;
    struct RrSmsNode *sms;
    int32_t device_update_result;
    int32_t connect_result;
    int32_t disconnect_result;
    int32_t search_network_result;
    int32_t network_update_result;
    int32_t pin_enter_result;
    int32_t puk_enter_result;
    int32_t pin_update_result;
    int32_t pin_state_update_result;
    char msisdn[50]; /* no terminator when full */
} RrNewsInfo;

/* Result values of the news groups. */
enum
{
    RR_RESULT_OTHER = 1,
    RR_RESULT_PROCESSING = 2,
    RR_RESULT_SUCCESS = 3,
    RR_RESULT_FAIL = 4
};

/* Steps that the families plug into the rounds; a null step is skipped. */
typedef struct sdk_poll_steps
{
    void (*wf_new_sms)(void);
    void (*wf_new_report)(void);
    void (*wf_cell_broadcast)(void);
    void (*wf_network_update)(const WfPollingInfo *info);
    void (*wf_connection_state)(int32_t ppp_status);
    void (*wf_counter_refresh)(void);
    void (*wf_fota_step)(void); /* runs when wf_fota_registered() says so */
    int (*wf_fota_registered)(void);
    uint32_t (*wf_session_state)(void); /* gWdsState; 0 when unknown */
    void (*wf_rates)(uint32_t *tx, uint32_t *rx);
    /* XML news */
    struct RrSmsNode *(*rr_parse_sms)(const xml_node *sms);
    void (*rr_free_sms)(struct RrSmsNode *list);
    void (*rr_new_sms)(struct RrSmsNode *list);
    void (*rr_data_count)(int32_t values[7]);
} sdk_poll_steps;

extern sdk_poll_steps sdk_steps;

/* News cache and its lock (the lock exists while the news worker runs). */
extern RrNewsInfo sdk_news_cache;
extern pthread_mutex_t sdk_news_lock;

#ifndef __cplusplus
/* Worker thread with a stop flag; the stop waits a bounded time for it. */
typedef struct sdk_worker
{
    pthread_t thread;
    atomic_int running;
    atomic_int stop;
    atomic_uint generation; /* a thread of an earlier start only ends */
    atomic_uint ended;      /* generation of the last thread that ended */
    void (*body)(struct sdk_worker *w);
} sdk_worker;

/* Waits up to ms on the SDK clock; returns 1 early when a stop was asked. */
int sdk_worker_wait(sdk_worker *w, unsigned ms);
/* 1 when a stop was asked. */
int sdk_worker_stopping(sdk_worker *w);
int sdk_worker_start(sdk_worker *w, void (*body)(sdk_worker *));
/* Asks the worker to stop and waits up to SDK_WORKER_STOP_MS on the SDK clock
 * for it to end: joined when it did, left to end on its own otherwise.
 * 1 when it was running. */
int sdk_worker_stop(sdk_worker *w);
/* The worker whose thread calls, or NULL. */
sdk_worker *sdk_worker_current(void);
#endif

#define SDK_WORKER_STOP_MS 10000u

void sdk_wf_polling_start(void);
void sdk_wf_polling_stop(void);
int sdk_wf_polling_running(void);
void sdk_news_start(void);
void sdk_news_stop(void);
int sdk_news_running(void);

/* One polling round of the webform back-end. */
void sdk_wf_polling_round(void);
/* Whether tick n polls, given the session state and rates; advances the adaptive counter. */
int sdk_wf_tick_polls(uint32_t session_state, uint32_t tx, uint32_t rx, uint32_t *adaptive);

/* Requests. */
int wf_get_polling(WfPollingInfo *info);
int get_polling(RrNewsInfo *info);
/* Pure readers of a reply (used by the requests). */
int sdk_wf_parse_polling(const char *reply, WfPollingInfo *info);
void sdk_rr_parse_news(const xml_node *select, RrNewsInfo *info);
void sdk_rr_parse_network(const xml_node *network, RrNetworkInfo *info);

/* One news poll: request, cache, hand-over. */
void sdk_news_poll(void);

#endif
