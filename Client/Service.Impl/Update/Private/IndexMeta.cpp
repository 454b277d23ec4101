#include "Update/Private/IndexMeta.h"

namespace Tovik {
namespace Update {
namespace Private {

IndexMeta IndexMeta::Parse(const QString& text)
{
    IndexMeta meta;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        auto value = [&trimmed](const char* key) -> QString {
            const QLatin1String prefix(key);
            return trimmed.startsWith(prefix, Qt::CaseInsensitive) ? trimmed.mid(prefix.size()).trimmed() : QString();
        };
        if (line.startsWith(QLatin1String("md5="), Qt::CaseInsensitive))
            meta.digests.append(line.mid(4).trimmed());
        else if (!value("signature=").isEmpty())
            meta.signature = value("signature=");
        else if (!value("signature-id=").isEmpty())
            meta.signatureId = value("signature-id=");
    }
    return meta;
}

}
}
}
