/*
 * Gives the connector base its defaults: an empty adapter id, and events raised only when somebody
 * has subscribed.
 */
#include "Network/Private/Facilities/Connector.h"

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

Connector::Connector() = default;

Connector::~Connector() = default;

QString Connector::GetAdapterId() { return QString(); }

void Connector::RaiseIfSubscribed(System::Event<void()>& event)
{
    if (!event.IsEmpty())
        event.Raise();
}

}
}
}
}
