#pragma once

#include <QString>
#include <QtGlobal>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// One network found by a network search of an HTTP-controlled modem.
struct NetworkInfo
{
    quint32 networkId = 0;
    qint32 radioAccessTechnology = 0;
    QString name;
};

}
}
}
}
