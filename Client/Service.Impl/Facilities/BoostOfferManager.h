#pragma once

#include "System/CriticalSection.h"
#include "System/PlainTextProperties.h"

#include <QString>

namespace Tovik {
namespace Facilities {

// The operator's last boost offer and tariff name from a base-station status answer.
class BoostOfferManager
{
public:
    struct Offer
    {
        bool enabled = false;
        QString icon;
        QString textRu;
        QString textEn;
        QString link;
        QString tariffName;
    };

    BoostOfferManager();
    BoostOfferManager(const BoostOfferManager&) = delete;
    BoostOfferManager& operator=(const BoostOfferManager&) = delete;

    void Update(const System::PlainTextProperties& properties);
    // A copy taken under the lock.
    Offer GetOffer();

private:
    System::CriticalSection lock_;
    Offer offer_;
};

}
}
