#pragma once

#include <QByteArray>
#include <QSet>
#include <QtGlobal>

#include <mutex>

namespace Tovik {
namespace System {

// The lines a peer can make one connection log over and over: each kind is logged the first time
// only, later ones are counted, so that a peer cannot push the rest of the log out. The owner logs
// the count when the connection ends.
class LogRepeats
{
public:
    // True the first time kind comes: the caller logs its line. Later ones are counted.
    bool First(const char* kind);
    // The lines counted (and not logged) since the last call; the count starts again.
    quint64 TakeCount();

private:
    std::mutex lock_;
    QSet<QByteArray> seen_;
    quint64 count_ = 0;
};

}
}
