#pragma once

#include "Localization/ResourceManagerBase.h"
#include "System/CriticalSection.h"

#include <QIcon>
#include <QScopedPointer>
#include <QString>

namespace Tovik {
namespace Localization {

class ResourceManager : public ResourceManagerBase
{
public:
    ~ResourceManager() override;

    static ResourceManager* GetInstance();

    // Empty: the application keeps the platform's family.
    virtual const QString& ApplicationFontFamilyName();
    virtual const QIcon& MainIcon();

private:
    explicit ResourceManager(LANGUAGE language);

    QString applicationFontFamilyName_;
    QIcon mainIcon_;

    static System::CriticalSection instanceLock_;
    static QScopedPointer<ResourceManager> instance_;
};

}
}
