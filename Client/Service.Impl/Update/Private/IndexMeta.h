#pragma once

#include <QString>
#include <QStringList>

namespace Tovik {
namespace Update {
namespace Private {

// The lines of the index's ".meta" file from the update server: the index's digest and its
// detached signature.
struct IndexMeta
{
    // The value of each "md5=" line (any letter case), in order; the last one is the index's.
    QStringList digests;
    QString signature;
    QString signatureId;

    static IndexMeta Parse(const QString& text);
};

}
}
}
