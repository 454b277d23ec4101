#pragma once

#include "Localization/ResourceManagerBase.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace Tovik {
namespace Localization {

// The program's font and images, loaded on first use and kept.
class ResourceManager : public ResourceManagerBase
{
public:
    explicit ResourceManager(LANGUAGE language);

    static ResourceManager* GetInstance();

    const QString& GetFontFamily();
    const QIcon& GetApplicationIcon();
    const QPixmap& GetWarningPixmap();

private:
    QString fontFamily_;
    QIcon applicationIcon_;
    QPixmap warningPixmap_;
};

}
}
