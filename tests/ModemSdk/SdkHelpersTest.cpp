// Pure helpers of the SDK: settings reader, log levels, result names, form
// encoding, JSON and XML helpers, secrets in traces, poll and news readers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

extern "C" {
#include "dv_config.h"
#include "dv_log.h"
#include "dv_net.h"
#include "dv_result.h"
#include "sdk_core.h"
#include "sdk_polling.h"
#include "sdk_transport.h"
#include "sdk_xml.h"
}

namespace {

// Checks the SDK's helpers directly, with texts and records made in memory and no modem. Most
// tests are tables of input and expected result that run in a loop and print the input on failure.
// The subjects run from the settings and log helpers over form, JSON and XML handling to the
// readers that turn a poll or news reply into a record. Some helpers work on state shared by the
// whole process, the SDK state and the XML allocator, and the tests that touch it set it back.
// fullPoll() and parseNews() build the replies for the last group of tests.
struct ConfigCase
{
    const char *text;
    const char *section;
    const char *key;
    bool found;
    // Compared only when the key is found; for the other rows it is a placeholder.
    const char *value;
};

TEST(SdkSettingsReader, FindsKeysAsTheFileFormatSays)
{
    // Blanks between key and equals sign are dropped, while those around the value stay, so
    // "SdkType = 2" yields " 2". Section names must match in full and in case, and a heading must
    // start its line. The first matching key wins, but a section that occurs twice is searched in
    // both places. The value runs to the end of the line, further equals signs included.
    const ConfigCase cases[] = {
        {"[FEATURE]\nSdkType = 2\n", "FEATURE", "SdkType", true, " 2"},
        {"[FEATURE]\nA=1\n SdkType=2\n", "FEATURE", "SdkType", false, ""},
        {"[FEATURE]\n SdkType=2\n", "FEATURE", "SdkType", true, "2"}, // blanks after ']' are skipped
        {"[FEATURE]\nSdkType=2 \n", "FEATURE", "SdkType", true, "2 "},
        {"[FEATURE]\n;SdkType=2\n", "FEATURE", "SdkType", false, ""},
        {"[FEAT]\nSdkType=2\n", "FEATURE", "SdkType", false, ""},
        {"[feature]\nSdkType=2\n", "FEATURE", "SdkType", false, ""},
        {"[FEATURE]\nA=1\n[FEATURE]\nSdkType=7\n", "FEATURE", "SdkType", true, "7"},
        {"[FEATURE]\nSdkType=1\nSdkType=2\n", "FEATURE", "SdkType", true, "1"},
        {"[FEATURE]\nURL=a=b c\n", "FEATURE", "URL", true, "a=b c"},
        {"[FEATURE]\n=x\nx\nK=v\n", "FEATURE", "K", true, "v"},
        {"[A]\nK=1\n[B]\nK=2\n", "B", "K", true, "2"},
        {"[A]\n[B]\nK=2\n", "A", "K", false, ""},
        {"[A]\n\n\nK=1\n", "A", "K", true, "1"},
        {"x[A]\nK=1\n", "A", "K", false, ""},
        {"[A", "A", "K", false, ""},
        {"[A]\nK=1", "", "K", false, ""},
    };
    for (const auto &c : cases) {
        char buf[16];
        // The fill shows that a failed lookup leaves the caller's buffer alone, so a default
        // placed there beforehand survives.
        memset(buf, 'x', sizeof buf);
        int found = dvc_find_in_text(c.text, c.section, c.key, buf, sizeof buf);
        EXPECT_EQ(found != 0, c.found) << c.text;
        if (c.found)
            EXPECT_STREQ(buf, c.value) << c.text;
        else
            EXPECT_EQ(buf[0], 'x') << "buffer touched for " << c.text;
    }
}

// A value that is too long is cut and still counts as found: 4 bytes hold abc and the terminator.
TEST(SdkSettingsReader, CutsValueToBufferLessOne)
{
    char buf[4];
    ASSERT_TRUE(dvc_find_in_text("[S]\nK=abcdef\n", "S", "K", buf, sizeof buf));
    EXPECT_STREQ(buf, "abc");
}

// This lookup is more lenient than the one above: section and key match in any case, and blanks
// around key and value are removed.
TEST(SdkSettingsReader, ProfileLookupIgnoresCaseAndTrims)
{
    char buf[32];
    ASSERT_TRUE(dvc_profile_find_in_text(
        "[app_config]\n  rndisport_pid =  PID_1405 \n", "APP_CONFIG", "RNDISPORT_PID", buf, sizeof buf));
    EXPECT_STREQ(buf, "PID_1405");
    EXPECT_FALSE(
        dvc_profile_find_in_text("[OTHER]\nRNDISPORT_PID=1\n", "APP_CONFIG", "RNDISPORT_PID", buf, sizeof buf));
}

// A larger WriteLog writes less. Level 2 is written for settings 1 to 3, level 3 for 1 and 2, and
// level 4 for 1 alone.
TEST(SdkLogLevels, ThresholdFollowsWriteLog)
{
    // Rows: WriteLog 0..5; columns: levels 2 (diagnostic), 3 (entry/result), 4 (parameter).
    const bool expected[6][3] = {
        {false, false, false},
        {true, true, true},
        {true, true, false},
        {true, false, false},
        {false, false, false},
        {false, false, false},
    };
    for (int w = 0; w <= 5; ++w)
        for (int l = 2; l <= 4; ++l)
            EXPECT_EQ(dvl_level_enabled(w, l) != 0, expected[w][l - 2]) << w << "/" << l;
    // Level 0 passes even with a setting that shuts out levels 2 to 4, though a negative setting
    // stops it as well.
    EXPECT_TRUE(dvl_level_enabled(5, 0));
    EXPECT_FALSE(dvl_level_enabled(-1, 0));
    // The number of signs in the last group is 5 less the level: five for level 0, two for level
    // 3, one for level 4.
    EXPECT_STREQ(dvl_prefix(0), "### K9VX ##### ");
    EXPECT_STREQ(dvl_prefix(3), "### K9VX ## ");
    EXPECT_STREQ(dvl_prefix(4), "### K9VX # ");
}

TEST(SdkResultNames, TableHasEveryCodeAndNoOther)
{
    // A new result code must raise this count. The codes have gaps, so 36 and 802 are unknown
    // although 35 and 814 have names.
    EXPECT_EQ(dv_result_table_size(), 58);
    EXPECT_STREQ(dv_result_name(0), "MSDK_ERROR_SUCCESS");
    EXPECT_STREQ(dv_result_name(13), "MSDK_ERROR_INVALID_PARAMETER");
    EXPECT_STREQ(dv_result_name(35), "MSDK_ERROR_NOT_STARTED");
    EXPECT_STREQ(dv_result_name(605), "MSDK_ERROR_XTRA_INITIALIZED");
    EXPECT_STREQ(dv_result_name(814), "MSDK_ERROR_OTHERCLIENT_ISUSING");
    EXPECT_STREQ(dv_result_name(802), "unknown error");
    EXPECT_STREQ(dv_result_name(36), "unknown error");
    EXPECT_STREQ(dv_result_name(9999), "unknown error");
}

TEST(SdkFormEncoding, ValuesCannotAddOrChangePairs)
{
    char out[64];
    // A blank becomes a plus sign, which is why a real plus has to be written as %2B. The accented
    // letter is encoded byte by byte as %C3%A9, and the tilde is encoded while - _ . and * stay.
    ASSERT_GE(sdk_form_encode("a b+c&d=\xc3\xa9-_.*~", out, sizeof out), 0);
    EXPECT_STREQ(out, "a+b%2Bc%26d%3D%C3%A9-_.*%7E");
    // Four ampersands need 12 characters and a terminator, one more than the buffer has. The call
    // fails instead of returning part of the text.
    EXPECT_LT(sdk_form_encode("&&&&", out, 12), 0);

    sdk_body body;
    sdk_body_init(&body);
    // The fixed part is formatted as it stands, while the value of a pair is encoded. An ampersand
    // in a value thus stays inside that value.
    sdk_body_fixed(&body, "webformId=%s", "SET_X");
    sdk_body_pair(&body, "name", "x&webformId=EVIL");
    EXPECT_STREQ(body.text, "webformId=SET_X&name=x%26webformId%3DEVIL");
    EXPECT_FALSE(body.overflow);

    // Grows to 1800 characters once encoded. What does not fit sets the overflow flag, so a caller
    // has to look at the flag before it sends the body.
    std::string big(600, '&');
    sdk_body_pair(&body, "v", big.c_str());
    EXPECT_TRUE(body.overflow);
}

TEST(SdkJsonHelpers, TextIntegerAndResult)
{
    const char *reply = R"({"a":"text","n":42,"q":"\"quoted\"","e":"","z":null,"neg":"-7x"})";
    char buf[16];
    ASSERT_TRUE(sdk_json_text(reply, "a", buf, sizeof buf));
    EXPECT_STREQ(buf, "text");
    ASSERT_TRUE(sdk_json_text(reply, "n", buf, sizeof buf));
    EXPECT_STREQ(buf, "42");
    // Quotation marks that belong to the value are taken off when they enclose the whole of it.
    ASSERT_TRUE(sdk_json_text(reply, "q", buf, sizeof buf));
    EXPECT_STREQ(buf, "quoted");
    ASSERT_TRUE(sdk_json_text(reply, "q", buf, 8)); // cut before the closing quote: kept
    EXPECT_STREQ(buf, "\"quoted");
    ASSERT_TRUE(sdk_json_text(reply, "a", buf, 3));
    EXPECT_STREQ(buf, "te");
    EXPECT_FALSE(sdk_json_text(reply, "missing", buf, sizeof buf));
    // A null value is treated like a key that is missing.
    EXPECT_FALSE(sdk_json_text(reply, "z", buf, sizeof buf));
    EXPECT_FALSE(sdk_json_text("not json", "a", buf, sizeof buf));
    EXPECT_FALSE(sdk_json_text("[1,2]", "a", buf, sizeof buf));

    int32_t v = 5;
    // Empty text counts as found but leaves the number as it was, so the 5 stays.
    EXPECT_TRUE(sdk_json_int(reply, "e", &v));
    EXPECT_EQ(v, 5);
    // Reading stops at the first character that is no digit: "-7x" gives -7.
    EXPECT_TRUE(sdk_json_int(reply, "neg", &v));
    EXPECT_EQ(v, -7);
    // A missing key gives false and leaves the number alone too.
    EXPECT_FALSE(sdk_json_int(reply, "missing", &v));
    EXPECT_EQ(v, -7);

    EXPECT_EQ(sdk_json_result(R"({"result":"success"})"), 0);
    // Not only the exact word counts: "successful" is accepted as well. A missing or null result
    // is a device error.
    EXPECT_EQ(sdk_json_result(R"({"result":"successful"})"), 0);
    EXPECT_EQ(sdk_json_result(R"({"result":"fail"})"), SDK_RR_DEVICE_ERROR);
    EXPECT_EQ(sdk_json_result(R"({"other":1})"), SDK_RR_DEVICE_ERROR);
    EXPECT_EQ(sdk_json_result(R"({"result":null})"), SDK_RR_DEVICE_ERROR);
}

// A reply that begins with valid JSON and goes on with other text is refused as a whole; only
// white space may follow. The result check and the text reader must agree with the validity check
// on every row.
TEST(SdkJsonHelpers, OnlyAReplyThatIsJsonAsAWholeCounts)
{
    struct Row
    {
        const char *reply;
        bool valid;
    } rows[] = {
        {R"({"result":"success"})", true},
        {"{\"result\":\"success\"}\r\n \t", true},
        {R"({"result":"success"}<html>portal</html>)", false},
        {R"({"result":"success"}{"result":"fail"})", false},
        {R"({"result":"success"} x)", false},
        {R"({"result":"succ)", false},
        {"", false},
    };
    for (const auto &r : rows) {
        EXPECT_EQ(sdk_json_valid(r.reply) != 0, r.valid) << r.reply;
        // A set reply that is not JSON as a whole is no success.
        EXPECT_EQ(sdk_json_result(r.reply) == 0, r.valid && r.reply[0]) << r.reply;
        char buf[16];
        EXPECT_EQ(sdk_json_text(r.reply, "result", buf, sizeof buf) != 0, r.valid) << r.reply;
    }
}

namespace {
// Counts calls made through the allocator hook, so the test resets it before each measurement.
int g_textGrowths;
// Takes the place of the parser's realloc: counts the call and passes it on, so parsing goes on as
// usual.
void *countingRealloc(void *p, size_t n)
{
    ++g_textGrowths;
    return realloc(p, n);
}
} // namespace

// Counts allocations instead of measuring time, so the result does not depend on the machine. A
// buffer that doubles from one byte reaches 20000 characters in about 15 steps, well below the
// limit of 40, while growing once per piece would take 20000.
TEST(SdkXmlParser, EntityHeavyTextIsBuiltInLinearTime)
{
    // Each entity reaches the parser's text handler as a piece of its own.
    const int entities = 20000;
    std::string doc = "<r><m>";
    for (int i = 0; i < entities; ++i)
        doc += "&amp;";
    doc += "</m></r>";
    auto *saved = sdk_xml_realloc;
    sdk_xml_realloc = countingRealloc;
    g_textGrowths = 0;
    xml_node *root = xml_parse(doc.data(), doc.size());
    // Restored before the first assertion, as a failing ASSERT leaves the test at once and the
    // hook would stay in place.
    sdk_xml_realloc = saved;
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(std::string(xml_text(xml_child(root, "m"))), std::string(entities, '&'));
    EXPECT_LT(g_textGrowths, 40) << "the text grew once per piece";
    xml_free(root);
}

// An event outside its range changes nothing and returns the present state. Losing something drops
// to the level just below it, whatever was reached above: a blocked SIM takes CONNECTED down to
// ONLINE, and radio off takes SERVICE down to OPEN. A session coming up may skip levels, from OPEN
// straight to CONNECTED.
TEST(SdkState, TransitionTableMovesOnlyFromItsRange)
{
    struct Row
    {
        int from;
        sdk_state_ev ev;
        int to;
    } rows[] = {
        {SDK_STATE_DETACHED, SDK_EV_ATTACH, SDK_STATE_ATTACHED},
        {SDK_STATE_ATTACHED, SDK_EV_ATTACH, SDK_STATE_ATTACHED},
        {SDK_STATE_ATTACHED, SDK_EV_DETACH, SDK_STATE_DETACHED},
        {SDK_STATE_OPEN, SDK_EV_DETACH, SDK_STATE_OPEN},
        {SDK_STATE_ATTACHED, SDK_EV_OPEN, SDK_STATE_OPEN},
        {SDK_STATE_ONLINE, SDK_EV_OPEN, SDK_STATE_ONLINE},
        {SDK_STATE_CONNECTED, SDK_EV_CLOSE, SDK_STATE_ATTACHED},
        {SDK_STATE_ATTACHED, SDK_EV_CLOSE, SDK_STATE_ATTACHED},
        {SDK_STATE_OPEN, SDK_EV_RADIO_ON, SDK_STATE_ONLINE},
        {SDK_STATE_SIM_READY, SDK_EV_RADIO_ON, SDK_STATE_SIM_READY},
        {SDK_STATE_SERVICE, SDK_EV_RADIO_OFF, SDK_STATE_OPEN},
        {SDK_STATE_OPEN, SDK_EV_RADIO_OFF, SDK_STATE_OPEN},
        {SDK_STATE_ONLINE, SDK_EV_SIM_READY, SDK_STATE_SIM_READY},
        {SDK_STATE_OPEN, SDK_EV_SIM_READY, SDK_STATE_OPEN},
        {SDK_STATE_CONNECTED, SDK_EV_SIM_BLOCKED, SDK_STATE_ONLINE},
        {SDK_STATE_SIM_READY, SDK_EV_SERVICE, SDK_STATE_SERVICE},
        {SDK_STATE_ONLINE, SDK_EV_SERVICE, SDK_STATE_ONLINE},
        {SDK_STATE_CONNECTED, SDK_EV_NO_SERVICE, SDK_STATE_SIM_READY},
        {SDK_STATE_SIM_READY, SDK_EV_NO_SERVICE, SDK_STATE_SIM_READY},
        {SDK_STATE_OPEN, SDK_EV_SESSION_UP, SDK_STATE_CONNECTED},
        {SDK_STATE_CONNECTED, SDK_EV_SESSION_DOWN, SDK_STATE_SERVICE},
        {SDK_STATE_SERVICE, SDK_EV_SESSION_DOWN, SDK_STATE_SERVICE},
    };
    for (const auto &r : rows) {
        // Puts the start state in place directly, so a row does not depend on the one before it.
        sdk_set_state(r.from);
        EXPECT_EQ(sdk_state_event(r.ev), r.to) << r.from << " on " << r.ev;
        EXPECT_EQ(sdk_get_state(), r.to) << r.from << " on " << r.ev;
    }
    // The state belongs to the whole process, so it is left as detached for the tests that follow.
    sdk_set_state(SDK_STATE_DETACHED);
}

TEST(SdkXmlHelpers, BuildsEnvelopes)
{
    char doc[SDK_XML_DOC_SIZE];
    ASSERT_EQ(sdk_xml_build_action(doc, sizeof doc, "News", "Select"), 0);
    EXPECT_STREQ(doc,
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceRequest><News><Request>"
        "<Select></Select></Request></News></DeviceRequest>");
    // Characters with a meaning in XML are replaced, so a PIN cannot open or close an element. The
    // quotation mark is covered by the network id below, where the value stands inside an
    // attribute.
    ASSERT_EQ(sdk_xml_build_text_param(doc, sizeof doc, "1<2&3"), 0);
    EXPECT_NE(strstr(doc, "<SIM><Request><EnterPIN><PIN>1&lt;2&amp;3</PIN></EnterPIN></Request></SIM>"), nullptr);
    ASSERT_EQ(sdk_xml_build_network_id(doc, sizeof doc, "a\"b"), 0);
    EXPECT_NE(strstr(doc, "<CurrentNetwork><Request><Update><Network id=\"a&quot;b\"></Network>"), nullptr);
    ASSERT_EQ(sdk_xml_build_two_params(doc, sizeof doc, "EnterPUK", "PUK", "1", "NewPIN", "2"), 0);
    EXPECT_NE(strstr(doc, "<EnterPUK><PUK>1</PUK><NewPIN>2</NewPIN></EnterPUK>"), nullptr);
    // A value that is too long makes the builder fail with a nonzero result.
    std::string longText(1100, 'a');
    EXPECT_NE(sdk_xml_build_text_param(doc, sizeof doc, longText.c_str()), 0);
}

// Success needs both the action inside a Response and an error code of 0. A number given in the
// inner Error element is handed on as it is, here 12. A reply without an error part, without the
// response, or one that does not parse is a device error.
TEST(SdkXmlHelpers, ErrorCodesAndActionCheck)
{
    const char *ok = "<R><SIM><Response><EnterPIN/></Response></SIM><Error><ErrorCode>0</ErrorCode></Error></R>";
    const char *noResponse = "<R><Error><ErrorCode>0</ErrorCode></Error></R>";
    const char *errorOnly = "<R><SIM><Response><EnterPIN/></Response></SIM><Error><Error>12</Error></Error></R>";
    const char *noError = "<R><SIM><Response><EnterPIN/></Response></SIM></R>";
    EXPECT_EQ(sdk_xml_action_check(ok, "SIM", "EnterPIN"), 0);
    EXPECT_EQ(sdk_xml_action_check(noResponse, "SIM", "EnterPIN"), SDK_RR_DEVICE_ERROR);
    EXPECT_EQ(sdk_xml_action_check(errorOnly, "SIM", "EnterPIN"), 12);
    EXPECT_EQ(sdk_xml_action_check(noError, "SIM", "EnterPIN"), SDK_RR_DEVICE_ERROR);
    EXPECT_EQ(sdk_xml_action_check("<R><unclosed>", "SIM", "EnterPIN"), SDK_RR_DEVICE_ERROR);
}

TEST(SdkXmlParser, RejectsMalformedAndOverDeepDocuments)
{
    // Well formed, so it is the nesting of 100 levels alone that makes the parser refuse it.
    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += "<a>";
    for (int i = 0; i < 100; ++i)
        deep += "</a>";
    EXPECT_EQ(xml_parse(deep.data(), deep.size()), nullptr);
    const char *good = "<r><a id=\"7\">x</a><a>y</a></r>";
    // Tries every shorter length, down to the one that lacks just the last bracket. The length is
    // passed in, so the document need not be cut in memory.
    for (size_t cut = 0; cut < strlen(good); ++cut)
        EXPECT_EQ(xml_parse(good, cut), nullptr) << cut;
    xml_node *root = xml_parse(good, strlen(good));
    ASSERT_NE(root, nullptr);
    xml_node *a = xml_child(root, "a");
    EXPECT_STREQ(xml_attr(a, "id"), "7");
    // The step to the next element of the same name starts from the first one found, which is how
    // repeated entries are walked.
    EXPECT_STREQ(xml_text(xml_next_named(a)), "y");
    xml_free(root);
}

// Masking goes by the key and leaves the rest of the text as it was. Keys that only look alike,
// such as pin_status and pinnumber, keep their values, and so does a cmd list that merely names
// fields. An escaped quotation mark does not end a JSON value early, so nothing after it is left
// showing. An APN entry is masked as a whole because the password is one part of it.
TEST(SdkSecrets, TracesNeverCarryThem)
{
    struct Case
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"webformId=ENTER_PIN&pin=1234&x=1", "webformId=ENTER_PIN&pin=***&x=1"},
        {"webformId=PUK&puk=87654321&new_pin=1111", "webformId=PUK&puk=***&new_pin=***"},
        {"webformId=x&password=se%20cret", "webformId=x&password=***"},
        {"<SIM><Request><EnterPIN><PIN>1234</PIN></EnterPIN></Request></SIM>",
            "<SIM><Request><EnterPIN><PIN>***</PIN></EnterPIN></Request></SIM>"},
        {R"({"wifi_key":"abc\"d","pin_status":"1","pinnumber":3})",
            R"({"wifi_key":"***","pin_status":"1","pinnumber":3})"},
        {"cmd=pin_status,puknumber", "cmd=pin_status,puknumber"},
        {R"({"SSID1":"home","WPAPSK1":"wifisecret","APN_config0":"inet($)internet($)user($)pw"})",
            R"({"SSID1":"home","WPAPSK1":"***","APN_config0":"***"})"},
        {"webformId=APN_PROC_EX&APN_config2=a($)b($)c($)pw&x=1", "webformId=APN_PROC_EX&APN_config2=***&x=1"},
    };
    for (const auto &c : cases) {
        char out[256];
        sdk_redact(c.in, out, sizeof out);
        EXPECT_STREQ(out, c.out);
    }
}

// The bytes are stored in reverse, so 192 lands at index 3 and 7 at index 0. A short address fills
// from the front: "10.1" puts 10 at index 3 and 1 at index 2, and the last byte is 0.
TEST(SdkIpv4Text, StoresLastNumberFirst)
{
    uint8_t b[4];
    ASSERT_TRUE(sdk_ipv4_to_bytes("192.0.2.7", b));
    EXPECT_EQ(b[0], 7);
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(b[3], 192);
    ASSERT_TRUE(sdk_ipv4_to_bytes("10.1", b));
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[2], 1);
    EXPECT_EQ(b[3], 10);
    EXPECT_FALSE(sdk_ipv4_to_bytes(nullptr, b));
}

// Builds a complete poll reply. drop names one field to leave out; extra is added unchanged before
// the closing brace and so has to bring its own leading comma.
std::string fullPoll(const std::string &drop = "", const std::string &extra = "")
{
    // The values are pieces of JSON, so texts carry their own quotation marks and numbers do not.
    const char *fields[][2] = {
        {"signalbar", "4"},
        {"wan_csq", "20"},
        {"network_type", "\"LTE\""},
        {"network_provider", "\"Op\""},
        {"ppp_status", "\"ppp_connected\""},
        {"modem_main_state", "\"modem_waitpin\""},
        {"rmcc", "\"001\""},
        {"rmnc", "\"01\""},
        {"domain_stat", "\"CS_PS\""},
        {"cell_id", "\"1A2B\""},
        {"lac_code", "\"0F\""},
        {"rssi", "-70"},
        {"rscp", "-45"},
        {"lte_rssi", "-60"},
        {"lte_rsrq", "-9"},
        {"lte_rsrp", "-95"},
        {"lte_snr", "12"},
        {"ecio", "\"-6\""},
        {"sms_received_flag", "1"},
        {"sts_received_flag", "0"},
        {"simcard_roam", "\"International\""},
        {"cbm_received_flag", "0"},
    };
    std::string s = "{";
    for (auto &f : fields) {
        if (drop == f[0])
            continue;
        // Asks whether anything follows the opening brace instead of using the index, so the reply
        // stays valid when the first field is dropped.
        if (s.size() > 1)
            s += ",";
        s += std::string("\"") + f[0] + "\":" + f[1];
    }
    return s + extra + "}";
}

TEST(SdkPollRecord, ReadsEveryFieldAndCountsTheRequiredOnes)
{
    WfPollingInfo info;
    memset(&info, 0, sizeof info);
    ASSERT_TRUE(sdk_wf_parse_polling(fullPoll().c_str(), &info));
    EXPECT_EQ(info.signalbar, 4);
    EXPECT_STREQ(info.network_type, "LTE");
    // Known words become numbers: ppp_connected gives 2, modem_waitpin 1, CS_PS 3 and
    // International 2.
    EXPECT_EQ(info.ppp_status, 2);
    EXPECT_EQ(info.modem_main_state, 1);
    EXPECT_EQ(info.domain_stat, 3);
    // The reply has -45, and the record holds twice that.
    EXPECT_EQ(info.rscp, -90);
    EXPECT_EQ(info.simcard_roam, 2);
    EXPECT_STREQ(info.ecio, "-6");
    EXPECT_EQ(info.sms_received_flag, 1);

    memset(&info, 0, sizeof info);
    // ecio is required, so its absence fails the whole reply, while cbm_received_flag may be
    // missing.
    EXPECT_FALSE(sdk_wf_parse_polling(fullPoll("ecio").c_str(), &info));
    memset(&info, 0, sizeof info);
    EXPECT_TRUE(sdk_wf_parse_polling(fullPoll("cbm_received_flag").c_str(), &info));

    // Replaces the field with one in capitals. An unknown word does not fail the reply but reads
    // as 0, so the match depends on case.
    std::string odd = fullPoll("ppp_status", R"(,"ppp_status":"PPP_CONNECTED")");
    memset(&info, 0, sizeof info);
    ASSERT_TRUE(sdk_wf_parse_polling(odd.c_str(), &info));
    EXPECT_EQ(info.ppp_status, 0);
}

TEST(SdkPollRecord, TruncatedRepliesAreRefused)
{
    std::string full = fullPoll();
    // Even the longest cut, which lacks only the closing brace, must be refused.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        WfPollingInfo info;
        memset(&info, 0, sizeof info);
        EXPECT_FALSE(sdk_wf_parse_polling(full.substr(0, cut).c_str(), &info)) << cut;
    }
}

// Wraps the given elements in a news reply and reads them into a zeroed record, so a field that
// stays 0 was not written. The record is returned by value and outlives the tree freed here.
RrNewsInfo parseNews(const std::string &select)
{
    std::string doc = "<R><News><Response><Select>" + select + "</Select></Response></News></R>";
    xml_node *root = xml_parse(doc.data(), doc.size());
    RrNewsInfo info;
    memset(&info, 0, sizeof info);
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one.
    EXPECT_NE(root, nullptr);
    // The path takes any number of names, and the closing NULL marks their end.
    sdk_rr_parse_news(xml_path(root, "News", "Response", "Select", NULL), &info);
    xml_free(root);
    return info;
}

TEST(SdkNewsRecord, TransferConnectionSimAndNumber)
{
    // Without a group its fields keep their 0. When the group is present but an item is missing,
    // as with the total time below, the field becomes -1.
    RrNewsInfo none = parseNews("");
    EXPECT_EQ(none.current_connect_time, 0);
    EXPECT_EQ(none.total_life_time, 0);
    EXPECT_EQ(none.connect_result, 0);

    RrNewsInfo t = parseNews("<Transfer><CurrentConnectTime>12</CurrentConnectTime>"
                             "<DataTransferBytesDownload>300</DataTransferBytesDownload></Transfer>");
    EXPECT_EQ(t.current_connect_time, 12);
    EXPECT_EQ(t.bytes_downloaded, 300);
    EXPECT_EQ(t.total_life_time, -1);

    RrNewsInfo c = parseNews("<Connection><ConnectResult>Success</ConnectResult>"
                             "<DisconnectResult>Done</DisconnectResult>"
                             "<SearchNetworkResult>Processing</SearchNetworkResult></Connection>"
                             "<SIM><PINEnterResult>Fail</PINEnterResult></SIM>");
    // Success, Fail and Processing give 3, 4 and 2. An item missing from a group that is present
    // gives 1, and so does Done.
    EXPECT_EQ(c.connect_result, 3);
    EXPECT_EQ(c.disconnect_result, 1);
    EXPECT_EQ(c.search_network_result, 2);
    EXPECT_EQ(c.network_update_result, 1);
    EXPECT_EQ(c.pin_enter_result, 4);
    EXPECT_EQ(c.puk_enter_result, 1);

    std::string number(60, '5');
    RrNewsInfo m = parseNews("<UssdResponse><MSISDN>" + number + "</MSISDN></UssdResponse>");
    // The number is cut to the 50 bytes of its field and fills them, leaving no terminator, so it
    // has to be read with its length.
    EXPECT_EQ(std::string(m.msisdn, sizeof m.msisdn), number.substr(0, 50));

    RrNewsInfo n = parseNews("<Network id=\"3\"><PLMN>00101</PLMN><Bearer>HSPA+</Bearer>"
                             "<State>Registered</State><Roaming>TRUE</Roaming></Network>");
    EXPECT_EQ(n.network.id, 3);
    EXPECT_STREQ(n.network.plmn, "00101");
    EXPECT_EQ(n.network.bearer, 9);
    EXPECT_EQ(n.network.state, 5);
    EXPECT_EQ(n.network.network_type, 3);
    EXPECT_EQ(n.network.roaming, 1);
    EXPECT_EQ(n.network.signal_strength, -1);
}

// In state 1 every tick polls, whatever the rates. In state 2 the polls thin out as traffic grows,
// from every 2nd tick to every 5th, 15th and 30th, which gives 30, 12, 4 and 2 polls in 60 ticks.
// Either direction is enough to slow polling down, and 250000 already belongs to the slower step.
TEST(SdkPollingRate, AdaptsToTheSessionRates)
{
    struct Case
    {
        uint32_t state, tx, rx;
        int polls_in_60;
    } cases[] = {
        {1, 9000000, 0, 60},
        {2, 0, 0, 30},
        {2, 249999, 0, 30},
        {2, 250000, 0, 12},
        {2, 0, 3750001, 4},
        {2, 7500001, 0, 2},
    };
    for (const auto &c : cases) {
        // The caller keeps this value between ticks, so each case starts again from 0.
        uint32_t adaptive = 0;
        int polls = 0;
        for (int i = 0; i < 60; ++i)
            polls += sdk_wf_tick_polls(c.state, c.tx, c.rx, &adaptive);
        EXPECT_EQ(polls, c.polls_in_60) << c.state << " " << c.tx << " " << c.rx;
    }
}

// The heading matches in any case. The description under another section must neither add an
// adapter nor change the one before it.
TEST(SdkAdapterTable, ParsesAdaptersAndIgnoresOtherSections)
{
    const char *text = "[Adapter]\nHardwareId=USB\\VID_F9D2&PID_1403\nDescription=Modem\n"
                       "Gateway=192.0.2.1\nRxBytes=100\n[Other]\nDescription=No\n"
                       "[adapter]\nDescription=Wi-Fi\nGateway=198.51.100.1\nUp=0\n";
    dvn_adapter list[4];
    ASSERT_EQ(dvn_parse_adapter_table(text, list, 4), 2);
    EXPECT_STREQ(list[0].gateway, "192.0.2.1");
    EXPECT_EQ(list[0].rx_bytes, 100u);
    EXPECT_STREQ(list[1].description, "Wi-Fi");
    EXPECT_EQ(list[1].oper_up, 0);
    // With room for one adapter the count is 1 as well: it tells how many were stored, not how
    // many the text has.
    EXPECT_EQ(dvn_parse_adapter_table(text, list, 1), 1);
}

} // namespace
