// What the family tests share: a fake device answering the loopback modem's
// requests, a counting stand-in for the SDK's sleeps, and the set bodies sent.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SdkTestRoot.h"

extern "C" {
#include "sdk_core.h"
}

namespace FamilyTest {

using Request = Lunetra::Simulators::HttpModem::Request;

inline int &sleeps()
{
    static int n;
    return n;
}

// The fake answers first (an empty answer falls back to the modem's own replies);
// the SDK's sleeps only count, so waits run at once.
template <class Fake> void install(const std::shared_ptr<Fake> &fake)
{
    SdkTest::modem().clearRequests();
    SdkTest::modem().setHandler([fake](const Request &r) { return fake->answer(r); });
    sleeps() = 0;
    sdk_sleep_ms = [](unsigned) { ++sleeps(); };
}

// Bodies of the webform set requests, in order.
inline std::vector<std::string> setBodies()
{
    std::vector<std::string> out;
    for (const auto &r : SdkTest::modem().requests())
        if (r.form.count("webformId"))
            out.push_back(r.body);
    return out;
}

} // namespace FamilyTest
