// SIM toolkit: text rules, the main menu, actions, events and their records.
#include "SdkFamilyFixture.h"

extern "C" {
#include "sdk_ussd.h"
}

using SdkTest::modem;

namespace {

const auto *const kEnv = ::testing::AddGlobalTestEnvironment(new SdkTest::Environment);

std::mutex g_eventsMutex;
std::vector<uint32_t> g_events;

void onCat(uint32_t event)
{
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    g_events.push_back(event);
}

std::vector<uint32_t> events()
{
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    return g_events;
}

bool waitEvent(uint32_t event)
{
    return SdkTest::waitFor([event] {
        std::lock_guard<std::mutex> lock(g_eventsMutex);
        for (uint32_t e : g_events)
            if (e == event)
                return true;
        return false;
    });
}

void clearEvents()
{
    std::lock_guard<std::mutex> lock(g_eventsMutex);
    g_events.clear();
}

TEST(SdkStkText, FieldRules)
{
    struct Row
    {
        const char *text;
        std::vector<std::string> fields;
    } rows[] = {
        {"1,\"Title\"", {"1", "Title"}},
        {"2,\"\"", {"2", ""}},
        {"3,\"a, b\tc\"", {"3", "a, b\tc"}},
        {" 4 , x", {"4", "x"}},
        {"1,,3", {"1", "", "3"}},
        {"1,", {"1", ""}},
        {"\"a\" \"b\"", {"a", "b"}},
    };
    for (const auto &r : rows) {
        char fields[4][512];
        int n = sdk_stk_fields(r.text, fields, 4);
        std::vector<std::string> got(fields, fields + n);
        EXPECT_EQ(got, r.fields) << r.text;
    }
    char two[2][512];
    EXPECT_EQ(sdk_stk_fields("1,2,3,4", two, 2), 2) << "never more fields than asked for";
}

class SdkStk : public SdkTest::Family
{
protected:
    void SetUp() override
    {
        Family::SetUp();
        sdk_stk_period_ms = 5;
        clearEvents();
    }
    void TearDown() override
    {
        DV_UninitStkService();
        Family::TearDown();
    }
    void start(bool callback = true)
    {
        open(false, SDK_STATE_SIM_READY);
        ASSERT_EQ(DV_InitStkService(), MSDK_ERROR_SUCCESS);
        if (callback) {
            ASSERT_EQ(DV_SetCATEventCallback(onCat), MSDK_ERROR_SUCCESS);
        }
    }
    // One accepted action, then the device reports the screen named by text.
    static void screen(const std::string &text, int flag = 0)
    {
        modem().setNumber("stk_write_flag", flag);
        modem().setText("stk", text);
    }
};

TEST_F(SdkStk, ChecksOfTheService)
{
    EXPECT_EQ(DV_InitStkService(), MSDK_ERROR_NOT_ATTACHED);
    open(true, SDK_STATE_ONLINE);
    EXPECT_EQ(DV_CATGetMainMenu(), MSDK_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(DV_SetCATEventCallback(onCat), MSDK_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(DV_UninitStkService(), MSDK_ERROR_NOT_INITIALIZED);
    ASSERT_EQ(DV_InitStkService(), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(DV_InitStkService(), MSDK_ERROR_INITIALIZED);
    EXPECT_EQ(DV_CATGetMainMenu(), MSDK_ERROR_SIM_NOT_READY);
    EXPECT_EQ(DV_CATSendMenuCommand(1, 1), MSDK_ERROR_SIM_NOT_READY);
    EXPECT_EQ(DV_CATSendMenuBackCommand(1), MSDK_ERROR_SIM_NOT_READY);
    sdk_set_state(SDK_STATE_SIM_READY);
    EXPECT_EQ(DV_CATSendMenuCommand(3, 1), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_CATSendMenuBackCommand(3), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_CATSendTerminalResponse(17, 516, nullptr), MSDK_ERROR_INVALID_PARAMETER);
    DV_StkInput input{};
    EXPECT_EQ(DV_CATSendTerminalResponse(19, 523, &input), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(requestsTo("webform_set_cmd_process").empty());
    modem().setCommandResult("STK_PROCESS", "fail");
    EXPECT_EQ(DV_CATSendMenuCommand(1, 1), MSDK_ERROR_FALSE);
    EXPECT_EQ(DV_CATSendMenuBackCommand(2), 1001) << "the request's own result";
    EXPECT_EQ(DV_UninitStkService(), MSDK_ERROR_SUCCESS);
}

TEST_F(SdkStk, MainMenuRecord)
{
    start();
    std::string menu = "XPSTM: 0,\"SIM Services\";1,\"Balance\";2,\"Top, up\";3,\"\"";
    for (int i = 4; i <= 24; ++i)
        menu += ";" + std::to_string(i) + ",\"Item " + std::to_string(i) + "\"";
    modem().setText("stk_menu", menu);
    EXPECT_EQ(DV_CATGetMainMenu(), MSDK_ERROR_SUCCESS);
    DV_StkMenu m;
    EXPECT_EQ(DV_GetCATEventResult(20, sizeof m - 1, &m), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_GetCATEventResult(20, sizeof m, nullptr), MSDK_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DV_GetCATEventResult(22, 0, &m), MSDK_ERROR_INVALID_PARAMETER);
    ASSERT_EQ(DV_GetCATEventResult(20, sizeof m, &m), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(m.title, "SIM Services");
    EXPECT_EQ(m.firstLineNumber, 0);
    EXPECT_EQ(m.items[0].number, 1);
    EXPECT_STREQ(m.items[1].text, "Top, up");
    EXPECT_STREQ(m.items[2].text, "");
    EXPECT_EQ(m.items[2].number, 3);
    EXPECT_EQ(m.items[19].number, 20) << "the lines after the twentieth item are dropped";
    EXPECT_TRUE(events().empty()) << "reading the menu raises no event";

    modem().removeKey("stk_menu");
    EXPECT_EQ(DV_CATGetMainMenu(), MSDK_ERROR_SUCCESS);
    ASSERT_EQ(DV_GetCATEventResult(20, sizeof m, &m), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(m.title, "") << "a failed read leaves the record empty";
}

TEST_F(SdkStk, ActionsAndTheScreensThatFollow)
{
    start();
    modem().setText("stk", "XFDIST: 0,\"Welcome\"");
    modem().setText("stk_menu", "XPSTM: 0,\"Menu\";1,\"One\"");
    EXPECT_EQ(DV_CATGetMainMenu(), MSDK_ERROR_SUCCESS);
    ASSERT_TRUE(waitEvent(16)) << "the idle text of the first check";
    DV_StkDisplayText display;
    ASSERT_EQ(DV_GetCATEventResult(16, sizeof display, &display), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(display.text, "Welcome");
    clearEvents();

    // The device is busy (flag 9), then shows a text.
    screen("XDIST: 1,\"Hello there\"", 9);
    EXPECT_EQ(DV_CATSendMenuCommand(1, 2), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(setRequests("STK_PROCESS").back().body, "webformId=STK_PROCESS&operator=stk_menu&item_no=2");
    ASSERT_TRUE(SdkTest::waitFor([] {
        size_t n = 0;
        for (const auto &r : modem().requests())
            n += r.body == "cmd=stk_write_flag";
        return n >= 3;
    }));
    EXPECT_TRUE(events().empty());
    modem().setNumber("stk_write_flag", 0);
    ASSERT_TRUE(waitEvent(16));
    ASSERT_EQ(DV_GetCATEventResult(16, sizeof display, &display), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(display.text, "Hello there");
    EXPECT_EQ(display.immediate_rsp_required, 1);

    struct Row
    {
        const char *text;
        uint32_t event;
    } rows[] = {{"XGINP: \"Enter code\",4,1,8", 19}, {"XGINK: \"Press a key\",7", 18}, {"XSTI: 5,\"Sub\";1,\"A\"", 21},
        {"XSMSR: \"Sending\"", 17}, {"XEND:", 22}};
    for (const auto &r : rows) {
        clearEvents();
        screen(r.text);
        EXPECT_EQ(DV_CATSendMenuCommand(2, 1), MSDK_ERROR_SUCCESS);
        ASSERT_TRUE(waitEvent(r.event)) << r.text;
    }
    DV_StkInput input;
    ASSERT_EQ(DV_GetCATEventResult(19, sizeof input, &input), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(input.text, "Enter code");
    EXPECT_EQ(input.encoding, 4);
    EXPECT_EQ(input.value2, 1);
    EXPECT_EQ(input.value3, 8);
    DV_StkInkey inkey;
    ASSERT_EQ(DV_GetCATEventResult(18, sizeof inkey, &inkey), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(inkey.text, "Press a key");
    EXPECT_EQ(inkey.value, 7);
    DV_StkMenu second;
    ASSERT_EQ(DV_GetCATEventResult(21, sizeof second, &second), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(second.title, "Sub");
    DV_StkSmsrText smsr;
    ASSERT_EQ(DV_GetCATEventResult(17, sizeof smsr, &smsr), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(smsr.text, "Sending");
    EXPECT_EQ(smsr.parsed, 1);

    // Answers: the input text is one form value; the exit is the bare form.
    snprintf(input.text, sizeof input.text, "12&x=3 4");
    clearEvents();
    screen("XEND:");
    EXPECT_EQ(DV_CATSendTerminalResponse(19, sizeof input, &input), MSDK_ERROR_SUCCESS);
    auto sent = setRequests("STK_PROCESS").back();
    EXPECT_EQ(sent.form.at("operator"), "stk_get_input");
    EXPECT_EQ(sent.form.at("stk_content"), "12&x=3 4");
    EXPECT_EQ(sent.form.at("stk_encode_type"), "4");
    EXPECT_EQ(sent.form.count("x"), 0u);
    ASSERT_TRUE(waitEvent(22));
    EXPECT_EQ(DV_CATSendTerminalResponse(16, 0, nullptr), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(setRequests("STK_PROCESS").back().body, "webformId=STK_PROCESS&operator=stk_text");
    EXPECT_EQ(DV_CATSendMenuBackCommand(1), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(setRequests("STK_PROCESS").back().body, "webformId=STK_PROCESS&operator=stk_exit");
    EXPECT_EQ(DV_CATSendMenuBackCommand(2), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(setRequests("STK_PROCESS").back().body, "webformId=STK_PROCESS&operator=stk_back");
    size_t forms = setRequests("STK_PROCESS").size();
    EXPECT_EQ(DV_CATSendTerminalResponse(18, sizeof inkey, &inkey), MSDK_ERROR_SUCCESS);
    EXPECT_EQ(setRequests("STK_PROCESS").size(), forms) << "a key answer is only kept";

    // Flag 3: the main menu is read again.
    clearEvents();
    modem().setText("stk_menu", "XPSTM: 0,\"Menu again\"");
    screen("", 3);
    EXPECT_EQ(DV_CATSendMenuCommand(1, 1), MSDK_ERROR_SUCCESS);
    ASSERT_TRUE(waitEvent(20));
    DV_StkMenu m;
    ASSERT_EQ(DV_GetCATEventResult(20, sizeof m, &m), MSDK_ERROR_SUCCESS);
    EXPECT_STREQ(m.title, "Menu again");
}

TEST_F(SdkStk, RecordsAreParsedBeforeAnyCallback)
{
    start(false);
    screen("XDIST: 0,\"Quiet\"");
    EXPECT_EQ(DV_CATSendMenuCommand(1, 1), MSDK_ERROR_SUCCESS);
    DV_StkDisplayText display;
    EXPECT_TRUE(SdkTest::waitFor([&] {
        return DV_GetCATEventResult(16, sizeof display, &display) == MSDK_ERROR_SUCCESS
            && std::string(display.text) == "Quiet";
    }));
    EXPECT_TRUE(events().empty());
}

} // namespace
