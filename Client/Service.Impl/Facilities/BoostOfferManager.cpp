/*
 * Holds the latest boost offer read from a server's property list. Update replaces the fields and
 * GetOffer copies them out under the same lock, so a reader gets the values of one answer.
 */
#include "Facilities/BoostOfferManager.h"

#include "System/Lock.h"

namespace Tovik {
namespace Facilities {

BoostOfferManager::BoostOfferManager() = default;

void BoostOfferManager::Update(const System::PlainTextProperties& p)
{
    System::Lock lock(lock_);
    offer_.enabled = p.GetInt32(QStringLiteral("boost_enable"), 0) != 0;
    // Without boost_enable the icon, texts and link are emptied, so a withdrawn offer leaves no
    // trace.
    offer_.icon = offer_.enabled ? p.GetString(QStringLiteral("boost_icon"), QString()) : QString();
    offer_.textRu = offer_.enabled ? p.GetString(QStringLiteral("boost_text_ru"), QString()) : QString();
    offer_.textEn = offer_.enabled ? p.GetString(QStringLiteral("boost_text_en"), QString()) : QString();
    offer_.link = offer_.enabled ? p.GetString(QStringLiteral("boost_link"), QString()) : QString();
    offer_.tariffName = p.GetString(QStringLiteral("tariff_name"), QString());
}

BoostOfferManager::Offer BoostOfferManager::GetOffer()
{
    System::Lock lock(lock_);
    return offer_;
}

}
}
