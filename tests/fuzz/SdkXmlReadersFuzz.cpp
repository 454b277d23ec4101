// The SDK's readers of XML "Select" replies beyond the news record: the USSD answer, the current
// network, the network list of a search and the profiles.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

extern "C" {
#include "sdk_polling.h"
#include "sdk_readers.h"
#include "sdk_xml.h"
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    xml_node *root = xml_parse(reinterpret_cast<const char *>(data), size);
    if (!root)
        return 0;
    for (const char *object : {"USSD", "Networks", "Profiles"}) {
        const xml_node *select = xml_path(root, object, "Response", "Select", NULL);
        sdk_read_ussd_answer(select);
        DV_NetworkScanEntry entries[8];
        if (sdk_read_network_list(select, entries, 8) > 8)
            __builtin_trap();
        if (sdk_read_profile_list(select) > 10)
            __builtin_trap();
        const xml_node *network = select ? xml_child(select, "Network") : NULL;
        if (network) {
            RrNetworkInfo info;
            std::memset(&info, 0, sizeof info);
            sdk_rr_parse_network(network, &info);
        }
    }
    xml_free(root);
    return 0;
}
