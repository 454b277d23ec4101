// USSD service: requests, replies, cancellation, time-out and the events of the
// webform back-end; the XML back-end's request and read.
#include "SdkFamilyFixture.h"

#include <future>

extern "C" {
#include "sdk_clock.h"
#include "sdk_ussd.h"
}

using SdkTest::modem;

namespace {

const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new SdkTest::Environment);

struct Event
{
    uint32_t enableResponse, dataLen, dcs;
    std::string text; // up to the first zero byte
    bool zeroFilled;  // every byte after the text up to dataLen is zero
};

std::mutex g_eventsMutex;
std::vector<Event> g_events;

void onUssd(uint32_t enableResponse, uint32_t dataLen, const char *pData, uint32_t dcs)
{
    std::string text(pData, strnlen(pData, dataLen));
    bool zero = true;
    for (size_t i = text.size(); i < dataLen; ++i)
        zero = zero && pData[i] == 0;
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    g_events.push_back({enableResponse, dataLen, dcs, text, zero});
}

bool waitEvents(size_t n)
{
    return SdkTest::waitFor([n] {
        std::lock_guard<std::mutex> lock(g_eventsMutex);
        return g_events.size() >= n;
    });
}

std::vector<Event> takeEvents()
{
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    auto out = g_events;
    g_events.clear();
    return out;
}

// The hexadecimal UTF-16 big-endian form of an ASCII text.
std::string utf16Hex(const std::string &text)
{
    std::string out;
    char buf[8];
    for (unsigned char c : text) {
        snprintf(buf, sizeof buf, "%04X", c);
        out += buf;
    }
    return out;
}

size_t getsOf(const std::string &key)
{
    size_t n = 0;
    for (const auto &r : modem().requests())
        n += r.body == "cmd=" + key;
    return n;
}

class SdkUssd : public SdkTest::Family
{
protected:
    void SetUp() override
    {
        Family::SetUp();
        sdk_ussd_period_ms = 5;
        modem().removeKey("ussd_write_flag");
    }
    void TearDown() override
    {
        DV_UninitUssdService();
        Family::TearDown();
        takeEvents();
    }
    void start(bool webform)
    {
        open(webform, SDK_STATE_SIM_READY);
        ASSERT_EQ(DV_SetUSSDEventCallback(onUssd), MSDK_ERROR_SUCCESS);
        ASSERT_EQ(DV_InitUssdService(), MSDK_ERROR_SUCCESS);
    }
};

TEST_F(SdkUssd, ServiceAndStateChecks)
{
    EXPECT_EQ(DV_InitUssdService(), MSDK_ERROR_NOT_ATTACHED);
    EXPECT_EQ(DV_SetUSSDEventCallback(onUssd), MSDK_ERROR_NOT_ATTACHED);
    open(true, SDK_STATE_OPEN);
    EXPECT_EQ(DV_USSDSendResponse(5, "*100#", 0), MSDK_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(DV_USSDCancel(), MSDK_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(DV_UninitUssdService(), MSDK_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(DV_InitUssdService(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_InitUssdService(), MSDK_ERROR_INITIALIZED);
    EXPECT_EQ(DV_USSDSendResponse(5, "*100#", 0), MSDK_ERROR_DEVICE_NOT_ONLINE);
    sdk_set_state(SDK_STATE_ONLINE);
    EXPECT_EQ(DV_USSDSendResponse(5, "*100#", 0), MSDK_ERROR_SIM_NOT_READY);
    EXPECT_EQ(DV_USSDCancel(), MSDK_ERROR_SIM_NOT_READY);
    sdk_set_state(SDK_STATE_SIM_READY);
    EXPECT_EQ(DV_USSDSendResponse(5, nullptr, 0), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_USSDSendResponse(5, "*100#", 1), MSDK_ERROR_FALSE) << "cancel has its own call";
    EXPECT_EQ(DV_UninitUssdService(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(requestsTo("webform_set_cmd_process").size(), 0u);
}

TEST_F(SdkUssd, WebformAnswerArrivesAsAnEvent)
{
    start(true);
    modem().setNumber("ussd_write_flag", 15); // the device is still busy
    EXPECT_EQ(DV_USSDSendResponse(9, "*100#&x=1", 0), MSDK_ERROR_SUCCESS);
    auto sends = setRequests("USSD_PROCESS");
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].form.at("USSD_operator"), "ussd_send");
    EXPECT_EQ(sends[0].form.at("USSD_send_number"), "*100#&x=1");
    EXPECT_EQ(sends[0].form.at("USSD_reply_number"), "");
    EXPECT_EQ(sends[0].form.count("x"), 0u);
    ASSERT_TRUE(SdkTest::waitFor([] { return getsOf("ussd_write_flag") >= 3; }));
    EXPECT_TRUE(takeEvents().empty()) << "busy: no event yet";

    // The device's answer record: one reply that holds the flag and the answer.
    const std::string answer = "{\"ussd_write_flag\":\"16\",\"ussd_data\":\"Balance: 5.00\","
                               "\"ussd_action\":\"1\",\"ussd_dcs\":\"15\"}";
    modem().setRawReply(answer);
    ASSERT_TRUE(waitEvents(1));
    auto events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].enableResponse, 1u);
    EXPECT_EQ(events[0].dataLen, 1024u);
    EXPECT_EQ(events[0].text, "Balance: 5.00");
    EXPECT_EQ(events[0].dcs, 15u);

    modem().setRawReply("");
    EXPECT_EQ(DV_USSDSendResponse(1, "2", 2), MSDK_ERROR_SUCCESS);
    modem().setRawReply(answer);
    ASSERT_TRUE(waitEvents(1));
    EXPECT_EQ(takeEvents()[0].text, "Balance: 5.00");
    sends = setRequests("USSD_PROCESS");
    ASSERT_EQ(sends.size(), 2u);
    EXPECT_EQ(sends[1].form.at("USSD_operator"), "ussd_reply");
    EXPECT_EQ(sends[1].form.at("USSD_send_number"), "");
    EXPECT_EQ(sends[1].form.at("USSD_reply_number"), "2");
}

TEST_F(SdkUssd, WebformStatusEvents)
{
    start(true);
    struct Row
    {
        int flag;
        uint32_t enableResponse;
        const char *key;
    } rows[] = {{1, 3, "USSD_NoNetworkService_Str"}, {4, 3, "USSD_UnknowError_Str"}, {13, 5, "USSD_Cancel_OK"},
        {7, 5, "USSD_UnknowError_Str"}};
    for (const auto &r : rows) {
        modem().setNumber("ussd_write_flag", r.flag);
        ASSERT_EQ(DV_USSDSendResponse(5, "*101#", 0), MSDK_ERROR_SUCCESS);
        ASSERT_TRUE(waitEvents(1)) << r.flag;
        auto events = takeEvents();
        ASSERT_EQ(events.size(), 1u) << r.flag;
        EXPECT_EQ(events[0].enableResponse, r.enableResponse) << r.flag;
        EXPECT_EQ(events[0].dataLen, 4096u);
        EXPECT_EQ(events[0].dcs, 72u);
        EXPECT_EQ(events[0].text, utf16Hex(r.key)) << r.flag;
        EXPECT_TRUE(events[0].zeroFilled);
    }
    EXPECT_EQ(utf16Hex("USSD_Cancel_OK").size(), 56u);
}

TEST_F(SdkUssd, WebformCancelAndTimeOut)
{
    start(true);
    modem().setNumber("ussd_write_flag", 15);
    ASSERT_EQ(DV_USSDSendResponse(5, "*102#", 0), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(DV_USSDCancel(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(setRequests("USSD_PROCESS").back().form.at("USSD_operator"), "ussd_cancel");
    modem().setNumber("ussd_write_flag", 16);
    ASSERT_TRUE(waitEvents(1));
    auto events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].enableResponse, 2u) << "the cancel, not the answer";
    EXPECT_EQ(events[0].text, utf16Hex("USSD_Cancel_OK"));

    // A device that never gives a final flag: the 41st step reports the failure.
    modem().removeKey("ussd_write_flag");
    modem().clearRequests();
    ASSERT_EQ(DV_USSDSendResponse(5, "*103#", 0), MSDK_ERROR_SUCCESS);
    ASSERT_TRUE(waitEvents(1));
    events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].enableResponse, 5u);
    EXPECT_EQ(events[0].text, utf16Hex("USSD_UnknowError_Str"));
    EXPECT_EQ(getsOf("ussd_write_flag"), 40u);

    // A refused request leaves nothing pending.
    modem().setCommandResult("USSD_PROCESS", "fail");
    modem().clearRequests();
    EXPECT_EQ(DV_USSDSendResponse(5, "*104#", 0), MSDK_ERROR_FALSE);
    EXPECT_EQ(DV_USSDCancel(), MSDK_ERROR_FALSE);
    sdk_ussd_poll_step();
    EXPECT_EQ(getsOf("ussd_write_flag"), 0u);
}

TEST_F(SdkUssd, XmlRequestThenRead)
{
    open(false, SDK_STATE_SIM_READY);
    ASSERT_EQ(DV_SetUSSDEventCallback(onUssd), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_USSDCancel(), MSDK_ERROR_NOT_INITIALIZED);
    modem().setXmlReply("USSD", "Select",
        SdkTest::xmlReply("USSD", "Select",
            "<Message>Balance 3</Message><OperationType>1"
            "</OperationType>"));
    EXPECT_EQ(DV_USSDSendResponse(5, "*1<2#", 0), MSDK_ERROR_SUCCESS) << "no service flag needed";
    auto sends = xmlBodies("<USSD><Request><Send>");
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_NE(sends[0].find("<Command>*1&lt;2#</Command>"), std::string::npos);
    EXPECT_EQ(xmlBodies("<USSD><Request><Select>").size(), 1u);

    modem().setXmlReply("USSD", "Select", SdkTest::xmlReply("USSD", "Select", "", 111020));
    EXPECT_EQ(DV_USSDSendResponse(5, "*100#", 0), 111020);
    modem().setXmlReply("USSD", "Send", SdkTest::xmlReply("USSD", "Send", "", 111019));
    EXPECT_EQ(DV_USSDSendResponse(5, "*100#", 0), 111019);
    EXPECT_EQ(xmlBodies("<USSD><Request><Select>").size(), 2u) << "no read after a failed send";
    ASSERT_EQ(DV_InitUssdService(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_USSDCancel(), MSDK_ERROR_FALSE);
    EXPECT_TRUE(takeEvents().empty());
}

TEST_F(SdkUssd, XmlAnswerArrivesAsAnEventSoTheNextRequestCanGo)
{
    sdk_ussd_period_ms = 5;
    start(false);
    // "€" is three bytes of UTF-8 and one UTF-16 unit.
    modem().setXmlReply("USSD", "Select",
        SdkTest::xmlReply("USSD", "Select",
            "<Message>Balance 3 \xE2\x82\xAC</Message>"
            "<OperationType>1</OperationType>"));
    ASSERT_EQ(DV_USSDSendResponse(5, "*100#", 0), MSDK_ERROR_SUCCESS);
    ASSERT_TRUE(waitEvents(1));
    auto events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].enableResponse, 1u) << "the answer asks for a reply";
    EXPECT_EQ(events[0].dcs, 72u);
    EXPECT_EQ(events[0].dataLen, 4096u);
    EXPECT_EQ(events[0].text, utf16Hex("Balance 3 ") + "20AC");
    EXPECT_TRUE(events[0].zeroFilled);

    // The caller's queue goes on: a second request gets its own answer.
    modem().setXmlReply("USSD", "Select", SdkTest::xmlReply("USSD", "Select", "<Message>Done</Message>"));
    ASSERT_EQ(DV_USSDSendResponse(5, "*101#", 0), MSDK_ERROR_SUCCESS);
    ASSERT_TRUE(waitEvents(1));
    events = takeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].enableResponse, 0u);
    EXPECT_EQ(events[0].text, utf16Hex("Done"));
}

std::promise<void> *g_inCallback;
std::shared_future<void> g_leaveCallback;

void blockingCallback(uint32_t, uint32_t, const char *, uint32_t)
{
    if (g_inCallback) {
        g_inCallback->set_value();
        g_inCallback = nullptr;
    }
    g_leaveCallback.wait();
}

TEST_F(SdkUssd, StopGivesAStuckWorkerTenSecondsOfTheClock)
{
    sdk_ussd_period_ms = 1000;
    sdk_clock_set_manual(1);
    open(false, SDK_STATE_SIM_READY);
    ASSERT_EQ(DV_SetUSSDEventCallback(blockingCallback), MSDK_ERROR_SUCCESS);
    std::promise<void> inCallback, leave;
    g_inCallback = &inCallback;
    g_leaveCallback = leave.get_future().share();
    ASSERT_EQ(DV_InitUssdService(), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(DV_USSDSendResponse(5, "*100#", 0), MSDK_ERROR_SUCCESS);
    // The worker's next step delivers the answer into a callback that does not return.
    auto delivered = inCallback.get_future();
    while (delivered.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        sdk_clock_advance(sdk_ussd_period_ms);
    auto stopped = std::async(std::launch::async, [] { return DV_UninitUssdService(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    sdk_clock_advance(SDK_WORKER_STOP_MS - 1);
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    sdk_clock_advance(1);
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the stop is bounded";
    EXPECT_EQ(stopped.get(), MSDK_ERROR_SUCCESS);
    leave.set_value();
    sdk_clock_set_manual(0);
}

TEST(SdkUssdText, Utf8BecomesUtf16Hexadecimal)
{
    struct Row
    {
        const char *in;
        const char *hex;
    } rows[] = {
        {"Hi", "00480069"},
        {"\xC3\xA9", "00E9"},             // two-byte sequence
        {"\xF0\x9F\x98\x80", "D83DDE00"}, // outside the BMP: a surrogate pair
        {"a\xFF"
         "b",
            "0061FFFD0062"},  // not UTF-8
        {"\xE2\x82", "FFFD"}, // cut short
        {"", ""},
    };
    for (const auto &r : rows) {
        char out[64];
        memset(out, 'x', sizeof out);
        size_t n = sdk_ussd_encode_text(r.in, out, sizeof out);
        EXPECT_EQ(std::string(out, n), r.hex) << r.in;
        EXPECT_EQ(out[n], 0) << r.in;
    }
    char small[9];
    EXPECT_EQ(sdk_ussd_encode_text("\xF0\x9F\x98\x80", small, 8), 0u) << "no half pair";
    EXPECT_EQ(sdk_ussd_encode_text("abc", small, sizeof small), 8u) << "whole units and a zero";
}

} // namespace
