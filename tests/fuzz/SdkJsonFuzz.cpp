// The SDK's readers of webform (JSON) replies: the field helpers, the poll
// record, folder messages into records, and the scan result text.
// Links ModemSdkObjects: the SDK's objects, whose internal symbols the shared
// library hides.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <json-c/json.h>

extern "C" {
#include "sdk_polling.h"
#include "sdk_scan_parse.h"
#include "sdk_sms_parse.h"
#include "sdk_transport.h"
#include "sdk_wfutil.h"
}

namespace {

int readMessage(json_object *e, void *)
{
    WfSmsNode n;
    memset(&n, 0, sizeof n);
    if (sms_parse_wf_message(e, 1, &n) == 1) {
        auto m = std::make_unique<DV_SmsMessage>();
        for (int storage : {1, 4})
            sms_wf_to_record(&n, storage, 1, m.get());
    }
    free(n.content);
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size); // a reply ends at its zero byte
    const char *reply = text.c_str();
    char buf[64];
    int32_t value = 0;
    sdk_json_valid(reply);
    sdk_json_text(reply, "result", buf, sizeof buf);
    sdk_json_int(reply, "ussd_write_flag", &value);
    sdk_json_result(reply);
    WfPollingInfo poll;
    memset(&poll, 0, sizeof poll);
    sdk_wf_parse_polling(reply, &poll);
    wfu_for_each(reply, "messages", readMessage, nullptr);
    DV_NetworkScanEntry entries[8];
    sdk_scan_parse_list(reply, entries, 8);
    int32_t date[7];
    sms_parse_wf_date(reply, date);
    return 0;
}
