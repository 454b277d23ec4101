// SMS store, sending, settings, notifications and cell broadcast of the SDK
// against the loopback modem, in both back-ends.
#include "FamilyTestSupport.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <future>

extern "C" {
#include "sdk_clock.h"
#include "sdk_core.h"
#include "sdk_polling.h"
}

using FamilyTest::Request;
using SdkTest::modem;

namespace {

const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new SdkTest::Environment);

static_assert(sizeof(DV_SmsMessage) == 6944, "one record size for every writer");
static_assert(offsetof(DV_SmsMessage, timeZoneMinutes) == 6940, "time zone offset");

// The messaging side of a device: folders by (mem_store, tags), answered by cmd.
struct FakeSms
{
    std::mutex m;
    std::map<std::pair<std::string, std::string>, std::string> folders; // -> JSON array
    std::string reports = "[]";
    std::string cb = "[]";
    std::string operate = "3";
    std::string capacity;
    std::string dbId = "5;6;";
    std::string details = "\"sms_para_sca\":\"+4917\",\"sms_para_mem_store\":\"0\","
                          "\"sms_para_validity_period\":\"2\",\"sms_para_status_report\":\"1\"";

    std::function<void()> onOperate; // runs while an operation waits

    std::string answer(const Request &r)
    {
        auto f = [&](const char *k) { return r.form.count(k) ? r.form.at(k) : std::string(); };
        if (f("cmd") == "sms_cmd_status_info" && onOperate)
            onOperate();
        std::lock_guard<std::mutex> lock(m);
        std::string cmd = f("cmd");
        if (cmd == "sms_cmd_status_info")
            return "{\"sms_cmd_status_result\":\"" + operate + "\"}";
        if (cmd == "sms_parameter_info")
            return "{" + details + "}";
        if (cmd == "sms_data_total") {
            auto it = folders.find({f("mem_store"), f("tags")});
            return "{\"messages\":" + (it == folders.end() ? std::string("[]") : it->second) + "}";
        }
        if (cmd == "sms_status_rpt_data")
            return "{\"messages\":" + reports + "}";
        if (cmd == "cb_data_total")
            return "{\"cb_msg\":" + cb + "}";
        if (cmd == "sms_capacity_info")
            return capacity;
        if (cmd == "sms_current_db_id")
            return "{\"sms_current_db_id\":\"" + dbId + "\"}";
        return "";
    }
    void folder(const std::string &mem, const std::string &tags, const std::string &json)
    {
        std::lock_guard<std::mutex> lock(m);
        folders[{mem, tags}] = json;
    }
};

std::string msg(int id, const std::string &content, int tag, const std::string &extra = "")
{
    return "{\"id\":\"" + std::to_string(id) + "\",\"content\":\"" + content + "\",\"number\":\"+4912345\",\"tag\":\""
        + std::to_string(tag) + "\",\"date\":\"14,5,27,10,20,30,+12\"" + extra + "}";
}

std::u16string text(const DV_WCHAR *t)
{
    std::u16string s;
    while (*t)
        s.push_back(static_cast<char16_t>(*t++));
    return s;
}

class SdkSms : public ::testing::Test
{
protected:
    std::shared_ptr<FakeSms> dev = std::make_shared<FakeSms>();

    void SetUp() override { FamilyTest::install(dev); }
    void TearDown() override
    {
        sdk_set_state(SDK_STATE_SIM_READY);
        DV_UninitSmsService();
        modem().setHandler(nullptr);
        sdk_set_state(SDK_STATE_DETACHED);
    }
    static void start(bool webform, const std::string &feature = "")
    {
        SdkTest::writeConfig((webform ? "WriteLog=1\nSdkType=2\n" : "WriteLog=1\n") + feature);
        sdk_set_state(SDK_STATE_DETACHED);
        ASSERT_EQ(DV_SdkAttach(), MSDK_ERROR_SUCCESS);
        sdk_set_state(SDK_STATE_SIM_READY);
        ASSERT_EQ(DV_InitSmsService(), MSDK_ERROR_SUCCESS);
        modem().clearRequests();
    }
};

const std::string kHi = "00480069";              // "Hi"
const std::string kHiZeros = "0048000000690000"; // zero units dropped

TEST_F(SdkSms, ServiceChecksInOrder)
{
    SdkTest::writeConfig("WriteLog=1\nSdkType=2\n");
    sdk_set_state(SDK_STATE_DETACHED);
    EXPECT_EQ(DV_InitSmsService(), MSDK_ERROR_NOT_ATTACHED);
    ASSERT_EQ(DV_SdkAttach(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_InitSmsService(), MSDK_ERROR_DEVICE_NOT_OPENED);
    sdk_set_state(SDK_STATE_OPEN);
    EXPECT_EQ(DV_InitSmsService(), MSDK_ERROR_DEVICE_NOT_ONLINE);
    sdk_set_state(SDK_STATE_ONLINE);
    uint32_t size = 4, list[4];
    EXPECT_EQ(DV_GetSMSIndexList(1, &size, list), MSDK_ERROR_SIM_NOT_READY);
    dev->operate = "1";
    EXPECT_EQ(DV_InitSmsService(), MSDK_ERROR_FALSE);
    EXPECT_EQ(FamilyTest::sleeps(), 120);
    dev->operate = "3";
    EXPECT_EQ(DV_InitSmsService(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_InitSmsService(), MSDK_ERROR_INITIALIZED);
    uint32_t st, fmt;
    DV_SmsMessage m{};
    EXPECT_EQ(DV_GetSMS_Http(1, 1, &st, &fmt, &m), MSDK_ERROR_SIM_NOT_READY);
    EXPECT_EQ(DV_DeleteSMS(1, 1, 0), MSDK_ERROR_SIM_NOT_READY);
    EXPECT_EQ(DV_UninitSmsService(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_UninitSmsService(), MSDK_ERROR_NOT_INITIALIZED);
    sdk_set_state(SDK_STATE_SIM_READY);
    EXPECT_EQ(DV_GetSMS_Http(1, 1, &st, &fmt, &m), MSDK_ERROR_NOT_INITIALIZED);
}

TEST_F(SdkSms, WebformListingKeepsToTheCallersListAndReadsRecords)
{
    dev->folder("1", "11", "[" + msg(30, kHi, 11) + "]");
    dev->folder("1", "2", "[" + msg(20, kHi, 2) + "]");
    dev->folder("1", "12",
        "[" + msg(12, kHiZeros, 1, ",\"concat_sms_total\":\"3\",\"concat_sms_received\":\"2\"") + ","
            + msg(11, kHi, 1, ",\"sms_class\":\"0\",\"received_all_concat_sms\":\"1\"") + ","
            + msg(10, kHi, 0, ",\"received_all_concat_sms\":\"1\",\"sms_class\":\"1\"") + ","
            + msg(9, "", 1, ",\"id\":\"x9\"") + "]");
    start(true);
    uint32_t list[6] = {0, 0, 0, 0, 0, 0xEEEE}, size = 5;
    EXPECT_EQ(DV_GetSMSIndexList(1, &size, list), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::vector<uint32_t>(list, list + 4), (std::vector<uint32_t>{30, 20, 12, 10}));
    // The complete class-0 message is not listed but deleted on the device.
    EXPECT_EQ(FamilyTest::setBodies(), (std::vector<std::string>{"webformId=DELETE_SMS&msg_id=11;"}));

    // Never beyond the caller's capacity.
    size = 2;
    list[2] = 0xDDDD;
    EXPECT_EQ(DV_GetSMSIndexList(1, &size, list), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(list[2], 0xDDDDu);

    // A record of exactly its size (the sanitizer guards its end).
    auto rec = std::make_unique<DV_SmsMessage>();
    memset(rec.get(), 0, sizeof *rec);
    uint32_t status = 99, format = 0;
    EXPECT_EQ(DV_GetSMS_Http(1, 12, &status, &format, rec.get()), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(text(rec->text), u"Hi");
    EXPECT_EQ(text(rec->address), u"+4912345");
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(format, 1u);
    EXPECT_EQ(
        std::make_tuple(rec->year, rec->month, rec->day, rec->hour, rec->minute, rec->second, rec->timeZoneMinutes),
        std::make_tuple(2014u, 5u, 27u, 10u, 20u, 30u, 180));
    EXPECT_EQ(rec->partsReceived, 2u);
    EXPECT_EQ(rec->partsTotal, 3u);

    memset(rec.get(), 0, sizeof *rec);
    EXPECT_EQ(DV_GetSMS_Http(1, 20, &status, &format, rec.get()), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(status, 3u);
    EXPECT_EQ(rec->year, 0u); // sent messages carry no date

    modem().clearRequests();
    memset(rec.get(), 0, sizeof *rec);
    EXPECT_EQ(DV_GetSMS_Http(1, 10, &status, &format, rec.get()), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(rec->partsReceived, 1u);
    EXPECT_EQ(rec->partsTotal, 1u);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(FamilyTest::setBodies(), (std::vector<std::string>{"webformId=DELETE_SMS&msg_id=10;"}));
    EXPECT_EQ(DV_GetSMS_Http(1, 10, &status, &format, rec.get()), 802);
    EXPECT_EQ(DV_GetSMS_Http(1, 10, nullptr, &format, rec.get()), MSDK_ERROR_INVALID_PARAMETER);

    size = 5;
    modem().clearRequests();
    EXPECT_EQ(DV_GetSMSIndexList(2, &size, list), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(modem().requestCount(), 0u);
    int p1, p2, p3, p4;
    EXPECT_EQ(DV_GetSMS(1, 1, &p1, &p2, &p3, &p4), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_GetSMS(1, 1, &p1, &p2, nullptr, &p4), MSDK_ERROR_INVALID_PARAMETER);
}

TEST_F(SdkSms, WebformDeleteMarkAndStorability)
{
    dev->folder("0", "12", "[" + msg(7, kHi, 1, ",\"received_all_concat_sms\":\"1\"") + "]");
    start(true);
    uint32_t list[4], size = 4, status, format;
    ASSERT_EQ(DV_GetSMSIndexList(3, &size, list), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(size, 1u);
    DV_SmsMessage rec{};
    EXPECT_EQ(DV_GetSMS_Http(0, 7, &status, &format, &rec), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_GetSMS_Http(3, 7, &status, &format, &rec), MSDK_ERROR_SUCCESS); // SIM: kept
    uint32_t id = 7;
    EXPECT_EQ(DV_ModifySMSStatus(3, &id, 0), MSDK_ERROR_SUCCESS);
    dev->operate = "2";
    EXPECT_EQ(DV_DeleteSMS(3, 7, 0), MSDK_ERROR_FALSE);
    dev->operate = "3";
    // A second operation while the first waits is refused at once, without a request.
    DV_RESULT inner = -1;
    size_t before = 0;
    bool fired = false;
    dev->onOperate = [&] {
        if (std::exchange(fired, true))
            return;
        before = modem().requestCount();
        inner = DV_ModifySMSStatus(3, &id, 0);
        EXPECT_EQ(modem().requestCount(), before);
    };
    EXPECT_EQ(DV_DeleteSMS(3, 7, 0), MSDK_ERROR_SUCCESS);
    dev->onOperate = nullptr;
    EXPECT_EQ(inner, MSDK_ERROR_FALSE);
    EXPECT_EQ(DV_GetSMS_Http(3, 7, &status, &format, &rec), 802);
    EXPECT_EQ(FamilyTest::setBodies(),
        (std::vector<std::string>{"webformId=SET_MSG_READ&msg_id=7;&tag=0", "webformId=DELETE_SMS&msg_id=7;",
            "webformId=DELETE_SMS&msg_id=7;"}));

    dev->capacity = "{\"sms_nv_total\":100,\"sms_sim_total\":30,\"sms_nv_rev_total\":1,"
                    "\"sms_nv_send_total\":2,\"sms_nv_draftbox_total\":3,\"sms_sim_rev_total\":4,"
                    "\"sms_sim_send_total\":5,\"sms_sim_draftbox_total\":6}";
    DV_SmsStorability s{};
    strcpy(s.mem2, "keep");
    EXPECT_EQ(DV_GetSmsStorability(1, &s), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(s.used1, 6u);
    EXPECT_EQ(s.total1, 100u);
    EXPECT_STREQ(s.mem2, "keep");
    EXPECT_EQ(DV_GetSmsStorability(3, &s), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(s.used1, 15u);
    EXPECT_EQ(DV_GetSmsStorability(2, &s), MSDK_ERROR_FALSE);
    // A count the device garbles is refused, not added up.
    dev->capacity = "{\"sms_nv_total\":100,\"sms_sim_total\":30,\"sms_nv_rev_total\":-1,"
                    "\"sms_nv_send_total\":2,\"sms_nv_draftbox_total\":3,\"sms_sim_rev_total\":4,"
                    "\"sms_sim_send_total\":5,\"sms_sim_draftbox_total\":6}";
    EXPECT_EQ(DV_GetSmsStorability(1, &s), MSDK_ERROR_FALSE);
}

std::vector<DV_WCHAR> wide(const std::u16string &s)
{
    std::vector<DV_WCHAR> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

TEST_F(SdkSms, WebformSendEncodesTextAndRecipients)
{
    start(true);
    struct Case
    {
        std::u16string text;
        const char *encoding;
    } cases[] = {
        {u"Hello 123", "GSM7_default"},
        {u"a`b", "UNICODE"},
        {u"5\u20AC", "UNICODE"},
        {u"\u0416", "UNICODE"},
        {u"\u00E7", "UNICODE"},
        {u"\u0394[]", "GSM7_default"},
    };
    auto r1 = wide(u"+4917"), r2 = wide(u"+4918");
    const DV_WCHAR *two[] = {r1.data(), r2.data()};
    for (const auto &c : cases) {
        modem().clearRequests();
        auto t = wide(c.text);
        uint32_t ref = 77;
        EXPECT_EQ(DV_SendSMS_Http(0, t.data(), two, 2, &ref), MSDK_ERROR_SUCCESS);
        EXPECT_EQ(ref, 77u);
        auto s = FamilyTest::setBodies();
        ASSERT_EQ(s.size(), 1u);
        auto form = Lunetra::Simulators::HttpModem::parseForm(s[0]);
        EXPECT_EQ(form["encode_type"], c.encoding);
        EXPECT_NE(s[0].find("&Number=%2B4917%3B%2B4918&"), std::string::npos) << s[0];
        EXPECT_EQ(form["save_flag"], "0");
    }
    auto form = Lunetra::Simulators::HttpModem::parseForm(FamilyTest::setBodies()[0]);
    EXPECT_EQ(form["MessageBody"], "0394005B005D"); // the last case: Delta, '[' ']'
    EXPECT_EQ(form["ID"], "-1");

    std::u16string longest(3360, u'a');
    auto t = wide(longest);
    modem().clearRequests();
    EXPECT_EQ(DV_SendSMS_Http(0, t.data(), two, 1, nullptr), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(modem().parseForm(FamilyTest::setBodies().at(0))["MessageBody"].size(), 3360u * 4);
    t = wide(longest + u"a");
    modem().clearRequests();
    EXPECT_EQ(DV_SendSMS_Http(0, t.data(), two, 1, nullptr), 1001);
    EXPECT_EQ(modem().requestCount(), 0u);
    // Recipients that do not fit the request are refused, not cut.
    auto many = wide(std::u16string(200, u'1'));
    const DV_WCHAR *big[] = {many.data(), many.data()};
    EXPECT_EQ(DV_SendSMS_Http(0, t.data(), big, 2, nullptr), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_SendSMS_Http(0, nullptr, two, 1, nullptr), MSDK_ERROR_INVALID_PARAMETER);
    // The device never confirms: eleven waits, then 1.
    dev->operate = "2";
    t = wide(u"x");
    EXPECT_EQ(DV_SendSMS_Http(0, t.data(), two, 1, nullptr), MSDK_ERROR_FALSE);
}

TEST_F(SdkSms, WebformSendWithReportReferences)
{
    dev->folder("1", "2", "[" + msg(44, kHi, 2, ",\"sms_submit_msg_ref\":\"201\"") + "]");
    dev->folder("1", "11", "[" + msg(45, kHi, 11) + "]");
    start(true, "SmsIsReportIndex=1\n");
    auto t = wide(u"x"), r = wide(u"+1");
    const DV_WCHAR *rec[] = {r.data()};
    uint32_t ref = 0;
    EXPECT_EQ(DV_SendSMS_Http(0, t.data(), rec, 1, &ref), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(ref, 201u);
    auto s = FamilyTest::setBodies();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_NE(s[0].find("&save_flag=1"), std::string::npos);
    EXPECT_EQ(s[1], "webformId=DELETE_SMS&msg_id=44;");
    modem().clearRequests();
    dev->operate = "2";
    ref = 9;
    EXPECT_EQ(DV_SendSMS_Http(0, t.data(), rec, 1, &ref), MSDK_ERROR_FALSE);
    EXPECT_EQ(ref, 0u);
    EXPECT_EQ(FamilyTest::setBodies().back(), "webformId=DELETE_SMS&msg_id=45;");
}

TEST_F(SdkSms, WebformSaveAndSettings)
{
    start(true);
    auto t = wide(u"draft"), r = wide(u"+1");
    const DV_WCHAR *rec[] = {r.data()};
    int32_t index = 17;
    EXPECT_EQ(DV_SaveSMS_Http(1, 1, 3, 5, rec, t.data(), "05.27.2014 10:20:30 12", &index), MSDK_ERROR_FALSE);
    EXPECT_EQ(modem().requestCount(), 0u);
    EXPECT_EQ(DV_SaveSMS_Http(1, 1, 2, 5, rec, t.data(), "05.27.2014 10:20:30 12", &index), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(index, 17);
    auto form = modem().parseForm(FamilyTest::setBodies().at(0));
    EXPECT_EQ(form["sms_time"], "14;5;27;10;20;30;3");
    EXPECT_EQ(form["tags"], "4");
    EXPECT_EQ(form["Index"], "17");
    EXPECT_EQ(form["SMSNumber"], "+1");
    index = -1;
    modem().clearRequests();
    EXPECT_EQ(DV_SaveSMS_Http(0, 1, 0, 5, rec, t.data(), "05.27.2014 10:20:30 -2", &index), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(index, 5);
    EXPECT_EQ(modem().parseForm(FamilyTest::setBodies().at(0))["sms_time"], "14;5;27;10;20;30;0");
    EXPECT_EQ(DV_SaveSMS_Http(3, 1, 0, 5, rec, t.data(), "05.27.2014 10:20:30 0", &index), MSDK_ERROR_FALSE);
    EXPECT_EQ(DV_SaveSMS_Http(1, 1, 0, 1024, rec, t.data(), "05.27.2014 10:20:30 0", &index), MSDK_ERROR_FALSE);

    DV_SmsConfig c{};
    EXPECT_EQ(DV_GetSMSConfig(&c), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(c.serviceCentre, "+4917");
    EXPECT_EQ(c.validityPeriod, 2u);
    EXPECT_EQ(c.deliveryReport, 1u);
    modem().clearRequests();
    strcpy(c.serviceCentre, "+1234567890123456789");
    c.validityPeriod = 0;
    c.storage = 1;
    EXPECT_EQ(DV_SetSMSConfig(&c), MSDK_ERROR_SUCCESS);
    form = modem().parseForm(FamilyTest::setBodies().at(0));
    EXPECT_EQ(form["MessageCenter"], "+1234567890123456"); // 19 characters as sent
    EXPECT_EQ(form["save_time"], "twelve_hours");
    EXPECT_EQ(form["save_location"], "native");
    c.validityPeriod = 4;
    EXPECT_EQ(DV_SetSMSConfig(&c), MSDK_ERROR_INVALID_PARAMETER);
    c.validityPeriod = 1;
    c.storage = 2;
    EXPECT_EQ(DV_SetSMSConfig(&c), MSDK_ERROR_INVALID_PARAMETER);

    char a[8], b[8];
    EXPECT_EQ(DV_GetSMSCAddress(8, a, 8, b), MSDK_ERROR_FALSE);
    EXPECT_EQ(DV_SetCharacterSetType(), MSDK_ERROR_FALSE);
    EXPECT_EQ(DV_SaveSMS(3, 0, 0, 1, a, b), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_SaveSMS(1, 0, 0, 1, a, b), MSDK_ERROR_FALSE);
    EXPECT_EQ(DV_SendSMS(0, 1, nullptr), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_SetNewSMSStorageType(2), MSDK_ERROR_INVALID_PARAMETER);
    int32_t mode = 42;
    EXPECT_EQ(DV_GetSmsServiceMode(&mode), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(mode, 42);
    EXPECT_EQ(DV_GetSmsServiceMode(nullptr), MSDK_ERROR_INVALID_PARAMETER);
    sdk_set_state(SDK_STATE_OPEN);
    EXPECT_EQ(DV_SetCharacterSetType(), MSDK_ERROR_FALSE);
    sdk_set_state(SDK_STATE_ATTACHED);
    EXPECT_EQ(DV_SetCharacterSetType(), MSDK_ERROR_DEVICE_NOT_OPENED);
}

// ---- notifications ----

std::mutex g_mutex;
std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> g_calls;
std::vector<std::pair<std::u16string, uint32_t>> g_class0;
int g_cb;

void onNew(uint32_t s, uint32_t r, uint32_t id) { g_calls.emplace_back(s, r, id); }
void onClass0(const DV_SmsMessage *m) { g_class0.emplace_back(text(m->text), m->status); }

TEST_F(SdkSms, WebformNotificationsOfTheRound)
{
    start(true);
    g_calls.clear();
    g_class0.clear();
    ASSERT_EQ(DV_SetNewSMSCallback(onNew), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(DV_SetNewClass0SmsHttpCallback(onClass0), MSDK_ERROR_SUCCESS);
    dev->details = "\"sms_para_sca\":\"1\",\"sms_para_mem_store\":\"0\","
                   "\"sms_para_validity_period\":\"1\",\"sms_para_status_report\":\"0\"";
    dev->folder("0", "1",
        "[" + msg(50, kHi, 1, ",\"sms_class\":\"1\"") + "," + msg(51, "0041", 1, ",\"sms_class\":\"0\"") + "]");
    DV_SmsConfig c{};
    ASSERT_EQ(DV_GetSMSConfig(&c), MSDK_ERROR_SUCCESS);
    modem().clearRequests();
    sdk_steps.wf_new_sms();
    sdk_steps.wf_new_sms(); // nothing new
    EXPECT_EQ(g_calls, (decltype(g_calls){{0, 0, 50}}));
    EXPECT_EQ(g_class0, (decltype(g_class0){{u"A", 0}}));
    EXPECT_TRUE(FamilyTest::setBodies().empty());
    // The class-0 message grows and is complete: announced again, then deleted.
    dev->folder("0", "1",
        "[" + msg(50, kHi, 1, ",\"sms_class\":\"1\"") + ","
            + msg(51, "00410042", 1, ",\"sms_class\":\"0\",\"received_all_concat_sms\":\"1\"") + "]");
    sdk_steps.wf_new_sms();
    EXPECT_EQ(g_class0.size(), 2u);
    EXPECT_EQ(g_class0.back().first, u"AB");
    EXPECT_EQ(FamilyTest::setBodies(), (std::vector<std::string>{"webformId=DELETE_SMS&msg_id=51;"}));

    // Reports collect until they are read, and each round announces all of them.
    g_calls.clear();
    dev->reports = "[" + msg(90, "0", 0, ",\"sms_rpt_msg_ref\":\"201\"") + "]";
    sdk_steps.wf_new_report();
    dev->reports = "[" + msg(91, "1", 0) + "]";
    sdk_steps.wf_new_report();
    EXPECT_EQ(g_calls, (decltype(g_calls){{4, 1, 90}, {4, 1, 90}, {4, 1, 91}}));
    DV_SmsMessage rec{};
    uint32_t st, fmt;
    EXPECT_EQ(DV_GetSMS_Http(4, 90, &st, &fmt, &rec), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(rec.text[0], 0);
    EXPECT_EQ(rec.year, 2014u);
    EXPECT_EQ(DV_GetSMS_Http(4, 90, &st, &fmt, &rec), 802); // reading removes it

    g_cb = 0;
    sdk_steps.wf_cell_broadcast(); // no callback registered: nothing
    ASSERT_EQ(DV_SetCellBroadcastCallback([](uint32_t, uint32_t) { ++g_cb; }), MSDK_ERROR_SUCCESS);
    sdk_steps.wf_cell_broadcast();
    EXPECT_EQ(g_cb, 1);
}

TEST_F(SdkSms, WebformNewMessageCheckNeedsAKnownStorage)
{
    start(true);
    g_calls.clear();
    ASSERT_EQ(DV_SetNewSMSCallback(onNew), MSDK_ERROR_SUCCESS);
    dev->details = "\"sms_para_sca\":\"1\",\"sms_para_mem_store\":\"7\","
                   "\"sms_para_validity_period\":\"1\",\"sms_para_status_report\":\"0\"";
    dev->folder("0", "1", "[" + msg(50, kHi, 1, ",\"sms_class\":\"1\"") + "]");
    dev->folder("1", "1", "[" + msg(50, kHi, 1, ",\"sms_class\":\"1\"") + "]");
    DV_SmsConfig c{};
    ASSERT_EQ(DV_GetSMSConfig(&c), MSDK_ERROR_SUCCESS);
    modem().clearRequests();
    sdk_steps.wf_new_sms();
    EXPECT_EQ(modem().requestCount(), 0u);
    EXPECT_TRUE(g_calls.empty());
    sdk_set_state(SDK_STATE_DETACHED);
    EXPECT_EQ(DV_SetNewSMSCallback(onNew), MSDK_ERROR_NOT_ATTACHED);
}

// ---- cell broadcast ----

TEST_F(SdkSms, CellBroadcastListReadAndDelete)
{
    start(false); // webform only, whatever the selector
    dev->cb = "[{\"id\":\"5\",\"channel\":\"50\",\"content\":\"" + kHi
        + "\"},"
          "{\"id\":\"12\",\"channel\":\"4370\",\"content\":\"0041\"},"
          "{\"id\":\"13\",\"channel\":\"1\",\"content\":\"\"}]";
    uint32_t list[10], size = 1;
    EXPECT_EQ(DV_GetCellBroadcastIndexList(&size, list), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::vector<uint32_t>(list, list + 3), (std::vector<uint32_t>{5, 12, 13}));
    std::vector<DV_WCHAR> content(3361, 0xFFFF);
    uint32_t id = 12, channel = 0;
    EXPECT_EQ(DV_GetCellBroadcastInfo(content.data(), &id, &channel), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(text(content.data()), u"A");
    EXPECT_EQ(channel, 4370u);
    EXPECT_EQ(id, 12u) << "the identifier output is written";
    id = 99;
    channel = 7;
    EXPECT_EQ(DV_GetCellBroadcastInfo(content.data(), &id, &channel), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(channel, 7u);

    dev->cb = "[" + std::string(20 * 0, ' ');
    for (int i = 0; i < 15; ++i)
        dev->cb += std::string(i ? "," : "") + "{\"id\":\"" + std::to_string(i) + "\"}";
    dev->cb += "]";
    EXPECT_EQ(DV_GetCellBroadcastIndexList(&size, list), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(size, 10u); // never more than the page asked for
    dev->cb = "{}";
    EXPECT_EQ(DV_GetCellBroadcastIndexList(&size, list), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);

    modem().clearRequests();
    uint32_t del[] = {5, 12};
    EXPECT_EQ(DV_DeleteCellBroadcastList(2, del), MSDK_ERROR_SUCCESS);
    std::vector<uint32_t> many(40, 1234567);
    EXPECT_EQ(DV_DeleteCellBroadcastList(40, many.data()), MSDK_ERROR_SUCCESS);
    auto s = FamilyTest::setBodies();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], "webformId=CBM_DELETE_MSG&cbm_msg_id=5;12;");
    std::string ids = modem().parseForm(s[1])["cbm_msg_id"];
    EXPECT_EQ(ids.size(), 15u * 8); // 16 do not fit below 128 characters
    modem().setCommandResult("CBM_DELETE_MSG", "fail");
    EXPECT_EQ(DV_DeleteCellBroadcastList(2, del), MSDK_ERROR_FALSE);
    modem().setCommandResult("CBM_DELETE_MSG", "success");
    sdk_set_state(SDK_STATE_ONLINE);
    EXPECT_EQ(DV_GetCellBroadcastIndexList(&size, list), MSDK_ERROR_SIM_NOT_READY);
}

// The device's folder of many long messages, served a page at a time.
std::string pagedFolder(const Request &r, int messages)
{
    auto f = [&](const char *k) { return r.form.count(k) ? r.form.at(k) : std::string(); };
    if (f("cmd") != "sms_data_total")
        return "";
    if (f("tags") != "12" && f("tags") != "1")
        return "{\"messages\":[]}";
    int page = std::stoi(f("page")), per = std::stoi(f("data_per_page"));
    std::string out = "{\"messages\":[";
    std::string content;
    for (int u = 0; u < 200; ++u)
        content += "0041";
    for (int k = page * per; k < (page + 1) * per && k < messages; ++k)
        out += std::string(k == page * per ? "" : ",") + msg(messages - k, content, 1, ",\"sms_class\":\"1\"");
    return out + "]}";
}

TEST_F(SdkSms, WebformFullFolderListsWhole)
{
    start(true);
    // 60 messages of 200 characters: more than one reply buffer holds.
    modem().setHandler([](const Request &r) { return pagedFolder(r, 60); });
    std::vector<uint32_t> list(100, 0);
    uint32_t size = 100;
    ASSERT_EQ(DV_GetSMSIndexList(1, &size, list.data()), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(size, 60u);
    for (uint32_t k = 0; k < 60; ++k)
        EXPECT_EQ(list[k], 60 - k) << "newest first, no gaps or repeats";
    auto rec = std::make_unique<DV_SmsMessage>();
    memset(rec.get(), 0, sizeof *rec);
    uint32_t status, format;
    EXPECT_EQ(DV_GetSMS_Http(1, 1, &status, &format, rec.get()), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(text(rec->text), std::u16string(200, u'A'));
    // And so does the new-message check of the polling round.
    modem().clearRequests();
    size = 100;
    ASSERT_EQ(DV_GetSMSIndexList(3, &size, list.data()), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(size, 60u);
}

std::promise<void> *g_inWait;

void noNewSms(uint32_t, uint32_t, uint32_t) { }

TEST_F(SdkSms, CloseEndsALongSmsWaitOfThePollingThread)
{
    const char *numbers[] = {"signalbar", "wan_csq", "rssi", "rscp", "lte_rssi", "lte_rsrq", "lte_rsrp", "lte_snr",
        "sts_received_flag", "cbm_received_flag"};
    for (auto *k : numbers)
        modem().setNumber(k, 0);
    for (auto *k : {"network_type", "network_provider", "rmcc", "rmnc", "cell_id", "lac_code", "ecio", "ppp_status",
             "modem_main_state", "domain_stat", "simcard_roam"})
        modem().setText(k, "x");
    modem().setNumber("sms_received_flag", 1);
    start(true);
    ASSERT_EQ(DV_SetNewSMSCallback(noNewSms), MSDK_ERROR_SUCCESS);
    // A complete class-0 message makes the round delete it and wait for the device,
    // which stays "in progress".
    dev->folder("0", "1", "[" + msg(7, kHi, 1, ",\"sms_class\":\"0\",\"received_all_concat_sms\":\"1\"") + "]");
    dev->operate = "1";
    std::promise<void> inWait;
    g_inWait = &inWait;
    // The first round's poll waits until the SIM is ready again after the open.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    auto fake = dev;
    modem().setHandler([fake, opened](const Request &r) {
        if (r.form.count("cmd") && r.form.at("cmd").rfind("signalbar,", 0) == 0)
            opened.wait();
        if (r.form.count("webformId") && r.form.at("webformId") == "DELETE_SMS" && g_inWait) {
            g_inWait->set_value(); // the wait for the device follows at once
            g_inWait = nullptr;
        }
        return fake->answer(r);
    });
    // Time stands still: only the stop can end the wait.
    sdk_sleep_ms = sdk_clock_sleep_ms;
    sdk_clock_set_manual(1);
    sdk_set_state(SDK_STATE_ATTACHED);
    ASSERT_EQ(DV_OpenDevice("RNDIS"), MSDK_ERROR_SUCCESS);
    sdk_set_state(SDK_STATE_SIM_READY);
    gate->set_value();
    ASSERT_EQ(inWait.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto closed = std::async(std::launch::async, [] { return DV_CloseDevice(); });
    ASSERT_EQ(closed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(closed.get(), MSDK_ERROR_SUCCESS);
    EXPECT_FALSE(sdk_wf_polling_running());
}

// ---- XML back-end ----

std::string page(const std::string &inner)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceResponse><SMS><Response><Page>" + inner
        + "</Page></Response></SMS><Error><ErrorCode>0</ErrorCode></Error></DeviceResponse>";
}

std::string xmlMsg(int id, const char *status, const char *content)
{
    return "<SmsMessage id=\"" + std::to_string(id) + "\"><Status>" + status + "</Status><Content>" + content
        + "</Content><Phone>+49 \xC3\xA4</Phone>"
          "<Date>05.27.2014 10:20:30</Date></SmsMessage>";
}

TEST_F(SdkSms, XmlListingReadDeleteAndNews)
{
    start(false);
    auto d = dev;
    modem().setHandler([d](const Request &r) -> std::string {
        if (r.body.find("<Page") == std::string::npos)
            return d->answer(r);
        if (r.body.find("Folder=\"Inbox\"") != std::string::npos)
            return page(xmlMsg(3, "Unread", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC") + xmlMsg(2, "Read", "x"));
        if (r.body.find("Folder=\"Drafts\"") != std::string::npos)
            return page(xmlMsg(1, "", "d"));
        return page("");
    });
    uint32_t list[8], size = 8;
    EXPECT_EQ(DV_GetSMSIndexList(0, &size, list), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    size = 8;
    EXPECT_EQ(DV_GetSMSIndexList(1, &size, list), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(std::vector<uint32_t>(list, list + size), (std::vector<uint32_t>{3, 2, 1}));
    DV_SmsMessage rec{};
    uint32_t st = 9, fmt = 0;
    EXPECT_EQ(DV_GetSMS_Http(1, 3, &st, &fmt, &rec), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(st, 1u);
    EXPECT_EQ(text(rec.text), u"Gr\u00FC\u00DF \u20AC");
    EXPECT_EQ(text(rec.address), u"+49 \u00E4");
    EXPECT_EQ(std::make_tuple(rec.year, rec.month, rec.day, rec.second), std::make_tuple(2014u, 5u, 27u, 30u));
    EXPECT_EQ(DV_GetSMS_Http(1, 1, &st, &fmt, &rec), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(st, 3u);
    EXPECT_EQ(DV_GetSMS_Http(1, 42, &st, &fmt, &rec), MSDK_ERROR_SMS_NOT_SUPPORTED);

    modem().clearRequests();
    EXPECT_EQ(DV_DeleteSMS(0, 3, 0), 1001);
    EXPECT_EQ(DV_DeleteSMS(1, 3, 0), MSDK_ERROR_SUCCESS);
    EXPECT_NE(modem().requests().at(0).body.find(
                  "<Delete StorePlace=\"Device\" AllDelete=\"Flase\"><SmsMessage id=\"3\"></SmsMessage></Delete>"),
        std::string::npos);

    // The news poll appends its messages to the SIM table and calls once.
    g_calls.clear();
    ASSERT_EQ(DV_SetNewSMSCallback(onNew), MSDK_ERROR_SUCCESS);
    g_class0.clear();
    EXPECT_EQ(DV_SetNewClass0SmsHttpCallback(onClass0), MSDK_ERROR_SUCCESS);
    modem().setXmlReply("News", "Select",
        "<?xml version=\"1.0\"?>\n<DeviceResponse><News><Response><Select><Sms>" + xmlMsg(70, "Unread", "a")
            + xmlMsg(71, "Read", "b")
            + "</Sms></Select></Response></News><Error><ErrorCode>0</ErrorCode>"
              "</Error></DeviceResponse>");
    sdk_news_poll();
    EXPECT_EQ(g_calls, (decltype(g_calls){{3, 0, 70}}));
    EXPECT_TRUE(g_class0.empty());
    EXPECT_EQ(DV_GetSMS_Http(3, 71, &st, &fmt, &rec), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(text(rec.text), u"b");

    auto t = wide(u"\u00FCx"), r1 = wide(u"+1"), r2 = wide(u"+2");
    const DV_WCHAR *rec2[] = {r1.data(), r2.data()};
    modem().clearRequests();
    EXPECT_EQ(DV_SendSMS_Http(0, t.data(), rec2, 2, nullptr), MSDK_ERROR_SUCCESS);
    std::string body = modem().requests().at(0).body;
    EXPECT_NE(body.find("<Send><SmsMessage id=\"0\"><Content>\xC3\xBCx</Content><Phone>+1</Phone>"
                        "<Phone>+2</Phone><Priority>Normal</Priority><Date>"),
        std::string::npos)
        << body;
    int32_t index = -1;
    EXPECT_EQ(DV_SaveSMS_Http(1, 1, 0, 1, rec2, t.data(), "x", &index), MSDK_ERROR_FALSE);
    DV_SmsConfig c{};
    modem().clearRequests();
    EXPECT_EQ(DV_GetSMSConfig(&c), MSDK_ERROR_SUCCESS); // webform whatever the selector
    EXPECT_EQ(modem().requests().at(0).path, "/webform/webform_get_cmd_process");
}

TEST_F(SdkSms, XmlTableHoldsAtMostItsRecords)
{
    start(false);
    uint32_t list[4], size = 4;
    ASSERT_EQ(DV_GetSMSIndexList(3, &size, list), MSDK_ERROR_SUCCESS); // empty pages clear it
    ASSERT_EQ(DV_SetNewSMSCallback(onNew), MSDK_ERROR_SUCCESS);
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += xmlMsg(i, "Unread", "m");
    modem().setXmlReply("News", "Select",
        "<?xml version=\"1.0\"?>\n<DeviceResponse><News><Response><Select><Sms>" + many
            + "</Sms></Select></Response></News><Error><ErrorCode>0"
              "</ErrorCode></Error></DeviceResponse>");
    sdk_news_poll();
    DV_SmsMessage rec{};
    uint32_t st, fmt;
    EXPECT_EQ(DV_GetSMS_Http(3, 255, &st, &fmt, &rec), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_GetSMS_Http(3, 256, &st, &fmt, &rec), MSDK_ERROR_SMS_NOT_SUPPORTED);
    modem().setXmlReply("News", "Select", "");
}

} // namespace
