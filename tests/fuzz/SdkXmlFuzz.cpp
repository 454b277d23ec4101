// The SDK's readers of XML API replies: the parser, error codes and action
// checks, the news record (network and message list included) and messages
// into records.
// Links ModemSdkObjects: the SDK's objects, whose internal symbols the shared
// library hides.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

extern "C" {
#include "sdk_polling.h"
#include "sdk_sms_parse.h"
#include "sdk_transport.h"
#include "sdk_xml.h"
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    xml_node *root = xml_parse(text, size);
    if (!root)
        return 0;
    sdk_xml_error_code(root);
    const xml_node *select = xml_path(root, "News", "Response", "Select", NULL);
    RrNewsInfo news;
    memset(&news, 0, sizeof news);
    sdk_rr_parse_news(select, &news);
    if (news.sms && sdk_steps.rr_free_sms)
        sdk_steps.rr_free_sms(news.sms);
    const xml_node *page = xml_path(root, "SMS", "Response", "Page", NULL);
    auto record = std::make_unique<DV_SmsMessage>();
    for (const xml_node *e = xml_child(page, "SmsMessage"); e; e = xml_next_named(e)) {
        RrSmsNode n;
        memset(&n, 0, sizeof n);
        sms_parse_xml_message(e, &n);
        sms_xml_to_record(&n, record.get());
    }
    xml_free(root);
    // The action check parses its own copy of the reply text.
    std::string copy(text, size);
    sdk_xml_action_check(copy.c_str(), "SIM", "EnterPIN");
    return 0;
}
