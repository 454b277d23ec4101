// Parsers of the listed messages: webform folder elements and XML elements into
// nodes, and nodes into the exported record. Values out of range count as missing.
#include <gtest/gtest.h>

#include <json-c/json.h>

#include <cstring>
#include <memory>
#include <string>

extern "C" {
#include "sdk_sms_parse.h"
}

namespace {

std::u16string text(const DV_WCHAR *t)
{
    std::u16string s;
    while (*t)
        s.push_back(static_cast<char16_t>(*t++));
    return s;
}

TEST(SdkSmsParse, WebformDate)
{
    struct Row
    {
        const char *in;
        bool ok;
        int32_t tz;
    } rows[] = {
        {"14,5,27,10,20,30,+12", true, 12},
        {"14,5,27,10,20,30,-4", true, -4},
        {" 14, 5,27,10,20,30, 0", true, 0},
        {"99,12,31,23,59,59,56", true, 56},
        {"0,1,1,0,0,0,-48", true, -48},
        {"14,13,27,10,20,30,0", false, 0}, // month
        {"14,0,27,10,20,30,0", false, 0},
        {"14,5,32,10,20,30,0", false, 0},          // day
        {"14,5,27,24,20,30,0", false, 0},          // hour
        {"14,5,27,10,60,30,0", false, 0},          // minute
        {"14,5,27,10,20,61,0", false, 0},          // second
        {"100,5,27,10,20,30,0", false, 0},         // year within the century
        {"14,5,27,10,20,30,2147483647", false, 0}, // a hostile zone overflows 15 * tz
        {"14,5,27,10,20,30,-2147483648", false, 0},
        {"-1,5,27,10,20,30,0", false, 0},
        {"14,5,27,10,20,30", false, 0},     // six numbers
        {"14,5,27,10,20,30,0,1", false, 0}, // eight
        {"14,5,27,10,20,3x,0", false, 0},
        {"", false, 0},
    };
    for (const auto &r : rows) {
        int32_t date[7] = {7, 7, 7, 7, 7, 7, 7};
        EXPECT_EQ(sms_parse_wf_date(r.in, date) != 0, r.ok) << r.in;
        if (r.ok)
            EXPECT_EQ(date[6], r.tz) << r.in;
        else
            EXPECT_EQ(date[0], 7) << "untouched: " << r.in;
    }
}

struct WfRow
{
    const char *json;
    int rc;         // of the element parser
    uint32_t total; // record's parts in total
    uint32_t received;
    bool dated;
};

TEST(SdkSmsParse, WebformMessageIntoRecord)
{
    const WfRow rows[] = {
        {R"({"id":"3","content":"00480069","tag":"1","date":"14,5,27,10,20,30,+12"})", 1, 0, 0, true},
        {R"({"id":"3","content":"","received_all_concat_sms":"1"})", 1, 1, 1, false},
        {R"({"id":"3","concat_sms_total":"3","concat_sms_received":"2"})", 1, 3, 2, false},
        // A negative or absurd count would leave the message never complete.
        {R"({"id":"3","concat_sms_total":"-1","concat_sms_received":"0","received_all_concat_sms":"1"})", 1, 1, 1,
            false},
        {R"({"id":"3","concat_sms_total":"2147483647","concat_sms_received":"1"})", 1, 0, 1, false},
        {R"({"id":"3","concat_sms_total":"2","concat_sms_received":"-5"})", 1, 2, 0, false},
        {R"({"id":"3","tag":"1","date":"14,5,27,10,20,30,99999"})", 1, 0, 0, false},
        {R"({"id":"x3"})", 0, 0, 0, false},
        {R"({"id":"-3"})", 0, 0, 0, false},
        {R"({"content":"0041"})", 0, 0, 0, false},
    };
    for (const auto &r : rows) {
        json_object *e = json_tokener_parse(r.json);
        ASSERT_NE(e, nullptr) << r.json;
        WfSmsNode n;
        memset(&n, 0, sizeof n);
        EXPECT_EQ(sms_parse_wf_message(e, 0, &n), r.rc) << r.json;
        json_object_put(e);
        if (r.rc != 1) {
            free(n.content);
            continue;
        }
        auto m = std::make_unique<DV_SmsMessage>();
        memset(m.get(), 0, sizeof *m);
        sms_wf_to_record(&n, 1, 0, m.get());
        EXPECT_EQ(m->partsTotal, r.total) << r.json;
        EXPECT_EQ(m->partsReceived, r.received) << r.json;
        EXPECT_EQ(m->year != 0, r.dated) << r.json;
        if (r.dated) {
            EXPECT_EQ(text(m->text), u"Hi");
            EXPECT_EQ(std::make_tuple(m->year, m->month, m->day, m->hour, m->minute, m->second, m->timeZoneMinutes),
                std::make_tuple(2014u, 5u, 27u, 10u, 20u, 30u, 180));
        }
        free(n.content);
    }
}

TEST(SdkSmsParse, ReportReferencesOnlyWhenAsked)
{
    json_object *e = json_tokener_parse(R"({"id":"9","sms_rpt_msg_ref":"17","content":"0"})");
    WfSmsNode n;
    memset(&n, 0, sizeof n);
    ASSERT_EQ(sms_parse_wf_message(e, 1, &n), 1);
    auto m = std::make_unique<DV_SmsMessage>();
    memset(m.get(), 0, sizeof *m);
    sms_wf_to_record(&n, 4, 1, m.get());
    EXPECT_EQ(m->reportReference, 17u);
    EXPECT_EQ(m->text[0], 0) << "a report's status digit";
    free(n.content);
    memset(&n, 0, sizeof n);
    ASSERT_EQ(sms_parse_wf_message(e, 0, &n), 1);
    EXPECT_EQ(n.report_ref, 0u);
    free(n.content);
    json_object_put(e);
}

TEST(SdkSmsParse, XmlDate)
{
    struct Row
    {
        const char *in;
        bool ok;
    } rows[] = {
        {"05.27.2014 10:20:30", true},
        {"12.31.9999 23:59:59", true},
        {"13.27.2014 10:20:30", false},
        {"05.00.2014 10:20:30", false},
        {"05.27.2014 25:20:30", false},
        {"05.27.2014 10:20", false},
        {"-5.27.2014 10:20:30", false},
        {"", false},
    };
    for (const auto &r : rows) {
        uint32_t out[6] = {9, 9, 9, 9, 9, 9};
        EXPECT_EQ(sms_parse_xml_date(r.in, out) != 0, r.ok) << r.in;
        EXPECT_EQ(out[0] != 9, r.ok) << r.in;
    }
    uint32_t out[6];
    ASSERT_TRUE(sms_parse_xml_date("05.27.2014 10:20:30", out));
    EXPECT_EQ(std::vector<uint32_t>(out, out + 6), (std::vector<uint32_t>{5, 27, 2014, 10, 20, 30}));
}

TEST(SdkSmsParse, XmlMessageIntoRecord)
{
    const char *doc = "<P><SmsMessage id=\"12\"><Status>Unread</Status><Content>Gr\xC3\xBC\xC3\x9F"
                      "e</Content><Phone>+49 1</Phone><Date>05.27.2014 10:20:30</Date></SmsMessage>"
                      "<SmsMessage id=\"-4\"><Status>unread</Status><Date>99.99.2014 10:20:30"
                      "</Date></SmsMessage></P>";
    xml_node *root = xml_parse(doc, strlen(doc));
    ASSERT_NE(root, nullptr);
    const xml_node *e = xml_child(root, "SmsMessage");
    RrSmsNode n;
    memset(&n, 0, sizeof n);
    sms_parse_xml_message(e, &n);
    EXPECT_EQ(n.id, 12u);
    EXPECT_EQ(n.unread, 1u);
    auto m = std::make_unique<DV_SmsMessage>();
    memset(m.get(), 0, sizeof *m);
    sms_xml_to_record(&n, m.get());
    EXPECT_EQ(text(m->text), u"Grüße");
    EXPECT_EQ(text(m->address), u"+49 1");
    EXPECT_EQ(std::make_tuple(m->year, m->month, m->day), std::make_tuple(2014u, 5u, 27u));

    memset(&n, 0, sizeof n);
    sms_parse_xml_message(xml_next_named(e), &n);
    EXPECT_EQ(n.id, 0u) << "a negative identifier";
    EXPECT_EQ(n.unread, 0u) << "exactly \"Unread\"";
    memset(m.get(), 0, sizeof *m);
    sms_xml_to_record(&n, m.get());
    EXPECT_EQ(m->month, 0u) << "an impossible date is not written";
    EXPECT_EQ(m->year, 0u);
    xml_free(root);
}

} // namespace
