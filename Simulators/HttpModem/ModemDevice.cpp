/*
 * Models the state of a modem, with its values, SMS store, PIN and USSD session, behind both the
 * webform pages and the XML API. answer is the entry point: it takes mutex_ and passes the request
 * to webformGet, webformSet or xml, whose helpers rely on that lock and must not call the public
 * setters, which take it again. Commands change the same state that later reads report. An empty
 * result means the request is not answered here, which lets HttpModem fall back to its own tables
 * when answer acts as its handler.
 */
#include "ModemDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Lunetra::Simulators {

namespace {

// Gives at least one element: empty text yields one empty string, and a trailing separator adds an
// empty last one. Callers that loop over the result skip the empty entries.
std::vector<std::string> split(const std::string &text, char sep)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(sep, start);
        out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return out;
        start = end + 1;
    }
}

// A missing field reads as "", which atoi in the callers turns into 0.
std::string field(const std::map<std::string, std::string> &form, const std::string &key)
{
    auto it = form.find(key);
    return it == form.end() ? std::string() : it->second;
}

// Text of the first element of that name, or "".
std::string elementText(const std::string &xml, const std::string &name)
{
    // Matches the opening tag without attributes only.
    size_t open = xml.find("<" + name + ">");
    if (open == std::string::npos)
        return {};
    open += name.size() + 2;
    size_t close = xml.find("</" + name + ">", open);
    return close == std::string::npos ? std::string() : xml.substr(open, close - open);
}

std::string attribute(const std::string &xml, const std::string &name)
{
    // The leading space keeps a search for id from matching the end of a longer attribute name.
    // The skip of name size plus 3 covers that space, the equals sign and the opening quote.
    size_t pos = xml.find(" " + name + "=\"");
    if (pos == std::string::npos)
        return {};
    pos += name.size() + 3;
    size_t end = xml.find('"', pos);
    return end == std::string::npos ? std::string() : xml.substr(pos, end - pos);
}

// Decodes in one pass and does not look at its own output again, so "&amp;lt;" becomes "&lt;" and
// not a bracket. An unknown entity is copied character by character.
std::string xmlUnescape(const std::string &text)
{
    static const std::pair<const char *, char> entities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool done = false;
        for (const auto &e : entities) {
            size_t n = std::char_traits<char>::length(e.first);
            if (text.compare(i, n, e.first) == 0) {
                out += e.second;
                i += n;
                done = true;
                break;
            }
        }
        if (!done)
            out += text[i++];
    }
    return out;
}

// inner is inserted as markup, so callers escape the texts they put into it.
std::string xmlDocument(const std::string &object, const std::string &action, const std::string &inner, int error = 0)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DeviceResponse><" + object + "><Response><" + action + ">"
        + inner + "</" + action + "></Response></" + object + "><Error><ErrorCode>" + std::to_string(error)
        + "</ErrorCode></Error></DeviceResponse>";
}

// "yy,mm,dd,hh,mi,ss,tz" as "mm.dd.yyyy hh:mi:ss".
std::string xmlDate(const std::string &date)
{
    // "14,5,27,10,20,30,+4" gives "05.27.2014 10:20:30". The zone is ignored, and fewer than six
    // parts give "".
    auto v = split(date, ',');
    if (v.size() < 6)
        return {};
    char out[40];
    std::snprintf(out, sizeof out, "%02d.%02d.%04d %02d:%02d:%02d", std::atoi(v[1].c_str()), std::atoi(v[2].c_str()),
        2000 + std::atoi(v[0].c_str()), std::atoi(v[3].c_str()), std::atoi(v[4].c_str()), std::atoi(v[5].c_str()));
    return out;
}

} // namespace

ModemDevice::ModemDevice()
{
    // What the SDK's polling round, device start and SMS service read.
    const std::pair<const char *, const char *> texts[] = {{"network_type", "LTE"}, {"network_provider", "Lunetra"},
        {"ppp_status", "ppp_disconnected"}, {"modem_main_state", "modem_init_complete"}, {"rmcc", "001"},
        {"rmnc", "01"}, {"domain_stat", "CS_PS"}, {"cell_id", "1A2B"}, {"lac_code", "00F1"}, {"ecio", "-5"},
        {"simcard_roam", "Home"}, {"imei", "350000000000001"}, {"sim_imsi", "001010000000001"},
        {"sim_iccid", "8900100000000000001"}, {"manufacturer", "Lunetra"}, {"model_name", "Loopback Modem"},
        {"hardware_version", "HW1"}, {"wa_inner_version", "FW1"}, {"msisdn", "+10000000001"}, {"hplmn", "00101"},
        {"hmcc", "001"}, {"hmnc", "01"}, {"sms_para_sca", "+10000000000"}, {"product_type", "1"},
        {"net_select_mode", "auto_select"}, {"net_select", "NETWORK_auto"},
        // The rest of the device information page.
        {"web_version", "WEB1"}, {"modem_highest_net_tech", "LTE"}, {"SSID1", "Loopback"}, {"AuthMode", "WPA2PSK"},
        {"WPAPSK1", "loopback-key"}, {"lan_ipaddr", "192.168.0.1"}, {"wan_ipaddr", ""}, {"ipv6_wan_ipaddr", ""},
        {"LocalDomain", "modem.local"}, {"modem_msn", "MSN0001"}};
    // values_ holds raw JSON, ready to paste into a reply: texts are stored with their quotes,
    // numbers bare. Code that writes to the map has to keep this form.
    for (const auto &t : texts)
        values_[t.first] = jsonQuote(t.second);
    const std::pair<const char *, int> numbers[] = {{"signalbar", 4}, {"wan_csq", 25}, {"rssi", -60}, {"rscp", -40},
        {"lte_rssi", -60}, {"lte_rsrq", -10}, {"lte_rsrp", -90}, {"lte_snr", 12}, {"sms_received_flag", 0},
        {"sts_received_flag", 0}, {"cbm_received_flag", 0}, {"pinnumber", 3}, {"pin_status", 0}, {"puknumber", 10},
        {"unlock_nck_time", 5}, {"sms_para_mem_store", 1}, {"sms_para_validity_period", 3},
        {"sms_para_status_report", 0}, {"sms_nv_total", 100}, {"sms_sim_total", 30}, {"sms_current_db_id", 0},
        {"MAX_Access_num", 8}};
    for (const auto &n : numbers)
        values_[n.first] = std::to_string(n.second);
    // One read and one unread message (tag 0 and tag 1), both in store 1, so that a fresh device
    // has an inbox to list.
    sms_.push_back({nextSmsId_++, 1, 0, "+4915100000001", "Welcome to the loopback modem", "14,5,27,10,20,30,+4"});
    sms_.push_back({nextSmsId_++, 1, 1, "+4915100000002", "Your balance is 10.00", "14,5,28,11,0,0,+4"});
}

std::string ModemDevice::jsonQuote(const std::string &text)
{
    std::string out = "\"";
    // Unsigned for the same reason as in any byte-wise quoting of UTF-8: signed bytes above 0x7F
    // would compare below 0x20 and be escaped.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Works character by character, so the ampersands it adds are not escaped again. xmlUnescape
// reverses it.
std::string ModemDevice::xmlEscape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Turns UTF-8 into four hex digits per UTF-16 unit. For "é", the bytes C3 A9, the lead byte leaves
// 3 and the next adds 0x29, so 3 * 64 + 0x29 = 0xE9 and the output is "00E9".
std::string ModemDevice::utf16Hex(const std::string &utf8)
{
    std::string out;
    auto put = [&out](unsigned unit) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04X", unit & 0xFFFFu);
        out += buf;
    };
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        unsigned cp = c;
        // Number of continuation bytes, taken from the lead byte; the shifted mask below then
        // keeps its payload bits: 0x1F, 0x0F or 0x07.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (more)
            cp = c & (0x3Fu >> more);
        ++i;
        // The size test ends a sequence cut off at the end of the text, so nothing is read past
        // it.
        for (int k = 0; k < more && i < utf8.size(); ++k, ++i)
            cp = cp << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3Fu);
        // Code points above 0xFFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600; its
        // upper bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 | (cp >> 10));
            put(0xDC00 | (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// rawJson must be a complete JSON value, with quotes for a text. It replaces the value without
// touching related keys.
void ModemDevice::setValue(const std::string &key, const std::string &rawJson)
{
    std::lock_guard<std::mutex> lock(mutex_);
    values_[key] = rawJson;
}

// The message starts unread in store 1. The returned id is the one that DELETE_SMS and
// SET_MSG_READ expect in msg_id.
int ModemDevice::addSms(const std::string &number, const std::string &text, int smsClass)
{
    std::lock_guard<std::mutex> lock(mutex_);
    int id = nextSmsId_++;
    Sms sms{id, 1, 1, number, text, "14,6,1,12,0,0,+4"};
    sms.smsClass = smsClass;
    sms_.push_back(sms);
    return id;
}

// Same as addSms but in store 0, which the XML API calls SIM. Ids come from one counter, so they
// are unique across both stores.
int ModemDevice::addSimSms(const std::string &number, const std::string &text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    int id = nextSmsId_++;
    sms_.push_back(Sms{id, 0, 1, number, text, "14,6,1,12,0,0,+4"});
    return id;
}

// A non-zero total makes folderJson report the part counts; with received 1 and total 3 the
// message is listed as incomplete.
int ModemDevice::addPartialSms(const std::string &number, const std::string &text, int received, int total)
{
    std::lock_guard<std::mutex> lock(mutex_);
    int id = nextSmsId_++;
    Sms sms{id, 1, 1, number, text, "14,6,1,12,0,0,+4"};
    sms.partsTotal = total;
    sms.partsReceived = received;
    sms_.push_back(sms);
    return id;
}

// Sets the PIN and puts the modem in the waiting state with three tries. While pin_ is empty,
// webformSet does not handle the PIN commands and leaves them to the fallback.
void ModemDevice::setPin(const std::string &pin)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pin_ = pin;
    values_["modem_main_state"] = jsonQuote("modem_waitpin");
    values_["pinnumber"] = "3";
    values_["pin_status"] = "1";
}

std::vector<ModemDevice::Sms> ModemDevice::messages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return sms_;
}

void ModemDevice::setUssdAnswer(const std::string &code, const std::string &answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ussdAnswers_[code] = answer;
}

// For webform requests a failure set for a code wins over an answer set for it; writeFlag is then
// what ussd_write_flag reports.
void ModemDevice::setUssdFailure(const std::string &code, int writeFlag)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ussdFailures_[code] = writeFlag;
}

void ModemDevice::setSelectionResult(const std::string &result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    selectionResult_ = result;
}

// Reads the table without locking, so the caller must hold mutex_. A code that was not set still
// gets an answer that names it.
std::string ModemDevice::ussdAnswerFor(const std::string &code) const
{
    auto it = ussdAnswers_.find(code);
    return it != ussdAnswers_.end() ? it->second : "Balance: 10.00 (" + code + ")";
}

std::string ModemDevice::answer(const HttpModem::Request &request)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (request.path.rfind("/webform/webform_get_cmd_process", 0) == 0)
        return webformGet(request);
    if (request.path.rfind("/webform/webform_set_cmd_process", 0) == 0)
        return webformSet(request);
    // XML requests are recognised by their body, whatever the path.
    if (request.body.find("<DeviceRequest>") != std::string::npos)
        return xml(request);
    return {};
}

std::string ModemDevice::folderJson(const std::map<std::string, std::string> &form) const
{
    int memStore = std::atoi(field(form, "mem_store").c_str());
    int tags = std::atoi(field(form, "tags").c_str());
    // Pages count from 0 and a page holds at least one message, so missing or negative fields
    // still give a valid range.
    int page = std::max(0, std::atoi(field(form, "page").c_str()));
    int perPage = std::max(1, std::atoi(field(form, "data_per_page").c_str()));
    // Pointers into sms_ stay valid because the lock is held and the list does not change during
    // this call.
    std::vector<const Sms *> folder;
    for (const auto &m : sms_) {
        // Tag value 12 selects read and unread messages together; other values must match exactly.
        bool in = tags == 12 ? (m.tag == 0 || m.tag == 1) : m.tag == tags;
        if (m.memStore == memStore && in)
            folder.push_back(&m);
    }
    // Highest id first, which puts the message added last at the top.
    std::sort(folder.begin(), folder.end(), [](const Sms *a, const Sms *b) { return a->id > b->id; });
    std::string out = "{\"messages\":[";
    // With page 1 and 2 per page, first is 2 and the loop emits entries 2 and 3. A page past the
    // end gives an empty list.
    size_t first = static_cast<size_t>(page) * static_cast<size_t>(perPage);
    for (size_t i = first; i < folder.size() && i < first + static_cast<size_t>(perPage); ++i) {
        const Sms &m = *folder[i];
        // The text goes out as UTF-16 hex, so it needs no JSON quoting, unlike the number and the
        // date.
        out += std::string(i == first ? "" : ",") + "{\"id\":\"" + std::to_string(m.id)
            + "\",\"number\":" + jsonQuote(m.number) + ",\"content\":\"" + utf16Hex(m.text) + "\",\"tag\":\""
            + std::to_string(m.tag) + "\",\"date\":" + jsonQuote(m.date)
            + (m.partsTotal
                    ? ",\"received_all_concat_sms\":\"" + std::to_string(m.partsReceived >= m.partsTotal ? 1 : 0)
                        + "\",\"concat_sms_total\":\"" + std::to_string(m.partsTotal) + "\",\"concat_sms_received\":\""
                        + std::to_string(m.partsReceived) + "\""
                    : std::string(",\"received_all_concat_sms\":\"1\""))
            + ",\"sms_class\":\"" + std::to_string(m.smsClass) + "\"}";
    }
    return out + "]}";
}

std::string ModemDevice::webformGet(const HttpModem::Request &request)
{
    std::string cmd = field(request.form, "cmd");
    if (cmd == "sms_data_total")
        return folderJson(request.form);
    if (cmd == "sms_status_rpt_data")
        return "{\"messages\":[]}";
    if (cmd == "sms_cmd_status_info")
        return "{\"sms_cmd_status_result\":\"3\"}";
    if (cmd == "sms_capacity_info") {
        int nv = 0, sim = 0;
        // Counts messages per store whatever their tag, and the sums are reported as received
        // ones.
        for (const auto &m : sms_)
            ++(m.memStore ? nv : sim);
        return "{\"sms_nv_total\":\"100\",\"sms_sim_total\":\"30\",\"sms_nv_rev_total\":\"" + std::to_string(nv)
            + "\",\"sms_nv_send_total\":\"0\",\"sms_nv_draftbox_total\":\"0\","
              "\"sms_sim_rev_total\":\""
            + std::to_string(sim) + "\",\"sms_sim_send_total\":\"0\",\"sms_sim_draftbox_total\":\"0\"}";
    }
    // A shorthand for four keys, which the general lookup below then resolves.
    if (cmd == "sms_parameter_info")
        cmd = "sms_para_sca,sms_para_mem_store,sms_para_validity_period,sms_para_status_report";
    if (cmd == "ussd_write_flag")
        return "{\"ussd_write_flag\":\"" + std::to_string(ussdFlag_) + "\"}";
    if (cmd == "ussd_data_info") {
        // Reading the data sets the flag back to 0 but keeps the text, so a second read returns
        // the same answer.
        std::string data = utf16Hex(ussdPending_);
        ussdFlag_ = 0;
        return "{\"ussd_data\":\"" + data + "\",\"ussd_action\":\"0\",\"ussd_dcs\":\"72\"}";
    }
    std::string out = "{";
    bool first = true;
    // Unknown keys are left out. The reply is then at least "{}" and not empty, so HttpModem's own
    // JSON table is not consulted for them.
    for (const auto &key : split(cmd, ',')) {
        auto it = values_.find(key);
        if (key.empty() || it == values_.end())
            continue;
        out += (first ? "" : ",") + jsonQuote(key) + ":" + it->second;
        first = false;
    }
    return out + "}";
}

std::string ModemDevice::webformSet(const HttpModem::Request &request)
{
    std::string id = field(request.form, "webformId");
    if (id == "USSD_PROCESS") {
        std::string op = field(request.form, "USSD_operator");
        // Cancelling drops the pending text and reports flag 13, whether or not a session was
        // open.
        if (op == "ussd_cancel") {
            ussdPending_.clear();
            ussdFlag_ = 13;
        } else {
            // A reply inside a session carries its text in another field than a new code, but both
            // are looked up in the same tables.
            std::string code = field(request.form, op == "ussd_reply" ? "USSD_reply_number" : "USSD_send_number");
            auto failure = ussdFailures_.find(code);
            ussdPending_ = failure == ussdFailures_.end() ? ussdAnswerFor(code) : std::string();
            // The client sees this flag through ussd_write_flag and then fetches the text with
            // ussd_data_info: 16 when there is an answer, otherwise the configured failure value.
            ussdFlag_ = failure == ussdFailures_.end() ? 16 : failure->second;
        }
    } else if (id == "SET_NETWORK") {
        // The outcome is stored for a later read of m_netselect_result. The mode changes to manual
        // only on "manual_success", so a failed selection leaves it as it was.
        values_["m_netselect_result"] = jsonQuote(selectionResult_);
        if (selectionResult_ == "manual_success")
            values_["net_select_mode"] = jsonQuote("manual_select");
        return {}; // the command's result still comes from the modem's tables
    } else if (id == "SET_BEARER_PREFERENCE") {
        std::string preference = field(request.form, "BearerPreference");
        // Quoted because the preference comes from the client and values_ holds raw JSON.
        values_["net_select"] = jsonQuote(preference);
        if (preference == "NETWORK_auto")
            values_["net_select_mode"] = jsonQuote("auto_select");
        return {};
    } else if ((id == "ENABLE_PIN" || id == "DISABLE_PIN") && !pin_.empty() && !request.form.count("NewPinNumber")) {
        // Reached only with a PIN set and no NewPinNumber; a request that carries a new PIN ends
        // in the fallback at the bottom.
        if (field(request.form, "OldPinNumber") != pin_) {
            // atoi needs the bare number: a quoted "3" put there through setValue would read as 0.
            // max stops the count at 0.
            values_["pinnumber"] = std::to_string(std::max(0, std::atoi(values_["pinnumber"].c_str()) - 1));
            return "{\"result\":\"failure\"}";
        }
        values_["pinnumber"] = "3";
        values_["pin_status"] = id == "ENABLE_PIN" ? "1" : "0";
    } else if (id == "ENTER_PIN" && !pin_.empty()) {
        if (field(request.form, "PinNumber") != pin_) {
            // Wrong tries take the count from 3 to 2, 1 and 0, and the one that reaches 0 moves
            // the modem to the PUK state.
            int left = std::max(0, std::atoi(values_["pinnumber"].c_str()) - 1);
            values_["pinnumber"] = std::to_string(left);
            if (left == 0)
                values_["modem_main_state"] = jsonQuote("modem_waitpuk");
            return "{\"result\":\"failure\"}";
        }
        // A correct PIN restores the full count before the modem reports itself ready.
        values_["pinnumber"] = "3";
        values_["modem_main_state"] = jsonQuote("modem_init_complete");
    } else if (id == "DELETE_SMS" || id == "SET_MSG_READ") {
        // msg_id is a list such as "3;5;", whose last part is empty and skipped. Ids that match no
        // message are ignored, and the command still succeeds.
        for (const auto &text : split(field(request.form, "msg_id"), ';')) {
            if (text.empty())
                continue;
            int msg = std::atoi(text.c_str());
            if (id == "DELETE_SMS")
                sms_.erase(
                    std::remove_if(sms_.begin(), sms_.end(), [msg](const Sms &m) { return m.id == msg; }), sms_.end());
            else
                for (auto &m : sms_)
                    if (m.id == msg)
                        m.tag = 0;
        }
    } else {
        return {}; // the modem's own result table
    }
    return "{\"result\":\"success\"}";
}

std::string ModemDevice::xmlPage(const std::string &store, const std::string &folder) const
{
    // Any store other than "SIM" means store 1. In the same way, a folder other than Inbox or Sent
    // selects tag 11.
    int memStore = store == "SIM" ? 0 : 1;
    std::string inner;
    for (const auto &m : sms_) {
        bool in = folder == "Inbox" ? (m.tag == 0 || m.tag == 1) : folder == "Sent" ? m.tag == 2 : m.tag == 11;
        if (m.memStore != memStore || !in)
            continue;
        // Messages come in the order they were added and without paging, unlike in folderJson.
        inner += "<SmsMessage id=\"" + std::to_string(m.id) + "\"><Status>" + (m.tag == 1 ? "Unread" : "Read")
            + "</Status><Content>" + xmlEscape(m.text) + "</Content><Phone>" + xmlEscape(m.number) + "</Phone><Date>"
            + xmlDate(m.date) + "</Date></SmsMessage>";
    }
    return inner;
}

std::string ModemDevice::xml(const HttpModem::Request &request)
{
    const std::string &body = request.body;
    // The action is matched without its closing bracket, so one with attributes is found too. The
    // tags before it must follow each other without white space.
    auto has = [&body](const std::string &object, const std::string &action) {
        return body.find("<" + object + "><Request><" + action) != std::string::npos;
    };
    // This reply and the device one below are constant text, not built from values_; a changed
    // identity in the constructor has to be repeated here.
    if (has("SIM", "Select"))
        return xmlDocument("SIM", "Select",
            "<SIMstate>Accessable</SIMstate><PinOperationalState>PinDisabled"
            "</PinOperationalState><PinRemainingTimes>3</PinRemainingTimes>"
            "<PukRemainingTimes>10</PukRemainingTimes><Imsi>001010000000001</Imsi>"
            "<Iccid>8900100000000000001</Iccid>");
    if (has("Device", "Select"))
        return xmlDocument("Device", "Select",
            "<Imei>350000000000001</Imei><Manufacturer>Lunetra</Manufacturer>"
            "<Model>Loopback Modem</Model><FwVersion>FW1</FwVersion>"
            "<HwVersion>HW1</HwVersion><Radio>Enabled</Radio>");
    if (has("SMS", "Page"))
        return xmlDocument("SMS", "Page", xmlPage(attribute(body, "StorePlace"), attribute(body, "Folder")));
    if (has("SMS", "Delete") || has("SMS", "MarkAsRead")) {
        bool del = has("SMS", "Delete");
        // Starts at the SmsMessage element so that an id attribute earlier in the body is not
        // taken. Without that element the whole body is searched, and a missing id reads as 0.
        size_t pos = body.find("<SmsMessage");
        int msg = std::atoi(attribute(body.substr(pos == std::string::npos ? 0 : pos), "id").c_str());
        for (auto it = sms_.begin(); it != sms_.end();) {
            if (it->id == msg && del) {
                // erase returns the next element, so the loop continues without advancing; a
                // further increment would skip a message.
                it = sms_.erase(it);
                continue;
            }
            if (it->id == msg)
                it->tag = 0;
            ++it;
        }
        return xmlDocument("SMS", del ? "Delete" : "MarkAsRead", "");
    }
    if (has("USSD", "Send")) {
        // The command is unescaped first so that it matches the plain codes given to
        // setUssdAnswer. The text is kept in the same field as for webform, but the write flag is
        // not changed.
        ussdPending_ = ussdAnswerFor(xmlUnescape(elementText(body, "Command")));
        return xmlDocument("USSD", "Send", "");
    }
    if (has("USSD", "Select"))
        return xmlDocument(
            "USSD", "Select", "<Message>" + xmlEscape(ussdPending_) + "</Message><OperationType>0</OperationType>");
    // Any other object or action is left to HttpModem, which uses a reply set with setXmlReply or
    // its default.
    return {};
}

} // namespace Lunetra::Simulators
