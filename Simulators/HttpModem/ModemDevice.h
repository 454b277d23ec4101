// A ready modem behind the loopback web interface: SIM ready and registered, an
// SMS store and USSD answers, spoken through the webform pages and the XML API.
// The HttpModem program serves it so that the SDK's own start, SMS and USSD
// sequences run against a process.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "HttpModem.h"

namespace Lunetra::Simulators {

class ModemDevice
{
public:
    struct Sms
    {
        int id = 0;
        int memStore = 1; // 1 device memory, 0 SIM
        int tag = 1;      // 1 unread, 0 read, 2 sent, 11 draft
        std::string number;
        std::string text;      // UTF-8
        std::string date;      // "yy,mm,dd,hh,mi,ss,tz"
        int partsTotal = 0;    // a long message: parts in all, 0 for one of a single part
        int partsReceived = 0; // and how many of them arrived
        int smsClass = 4;      // 0 for a class-0 (flash) message, 4 for none
    };

    ModemDevice();

    // Reply to a request, or "" for one the device leaves to the modem's tables.
    std::string answer(const HttpModem::Request &request);

    // A webform value (raw JSON) for a key of the get page.
    void setValue(const std::string &key, const std::string &rawJson);
    // Adds a received message to device memory; returns its identifier.
    int addSms(const std::string &number, const std::string &text, int smsClass = 4);
    // The same, kept on the SIM.
    int addSimSms(const std::string &number, const std::string &text);
    // Adds a long received message of which only some parts arrived.
    int addPartialSms(const std::string &number, const std::string &text, int received, int total);
    std::vector<Sms> messages() const;
    // A SIM that asks for this PIN: ENTER_PIN with it readies the SIM, any other uses up one try;
    // ENABLE_PIN and DISABLE_PIN with it switch the PIN request.
    void setPin(const std::string &pin);
    // The answer to a USSD code (every other code gets the default answer).
    void setUssdAnswer(const std::string &code, const std::string &answer);
    // A USSD code that the network refuses: its request ends with this ussd_write_flag, not 16.
    void setUssdFailure(const std::string &code, int writeFlag);
    // What a manual network selection (SET_NETWORK) ends in: "manual_success" (the default) or
    // "manual_fail". A success switches the modem to manual selection; the bearer preference
    // NETWORK_auto switches it back.
    void setSelectionResult(const std::string &result);

    static std::string jsonQuote(const std::string &text);
    static std::string xmlEscape(const std::string &text);
    // UTF-8 as the hexadecimal digits of its UTF-16 big-endian units.
    static std::string utf16Hex(const std::string &utf8);

private:
    std::string webformGet(const HttpModem::Request &request);
    std::string webformSet(const HttpModem::Request &request);
    std::string xml(const HttpModem::Request &request);
    std::string folderJson(const std::map<std::string, std::string> &form) const;
    std::string xmlPage(const std::string &store, const std::string &folder) const;
    std::string ussdAnswerFor(const std::string &code) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
    std::vector<Sms> sms_;
    int nextSmsId_ = 1;
    std::map<std::string, std::string> ussdAnswers_;
    std::map<std::string, int> ussdFailures_;
    std::string selectionResult_ = "manual_success";
    std::string ussdPending_; // answer of the last request, until read
    int ussdFlag_ = 0;        // ussd_write_flag
    std::string pin_;         // empty: ENTER_PIN is left to the modem's tables
};

} // namespace Lunetra::Simulators
