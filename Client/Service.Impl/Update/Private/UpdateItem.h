#pragma once

#include "System/Version.h"

#include <QString>

namespace Tovik {
namespace Update {
namespace Private {

enum ITEM_TYPE
{
    ITEM_TYPE_Unknown = 0,
    ITEM_TYPE_Package = 1,
    ITEM_TYPE_Content = 2,
    ITEM_TYPE_Updater = 3
};

enum INSTALL_CONDITION
{
    INSTALL_CONDITION_Runtime = 1,
    INSTALL_CONDITION_NoService = 2,
    INSTALL_CONDITION_Setup = 3
};

// One accepted item of an update registry document; its Id is the registry's key.
struct UpdateItem
{
    ITEM_TYPE type = ITEM_TYPE_Unknown;
    INSTALL_CONDITION installCondition = INSTALL_CONDITION_Setup;
    bool hidden = false;
    bool hasVersion = false;
    System::Version version;
    QString md5;
    QString path;
    QString signatureCertificateId;
    QString signature;

    // Every field but the kind.
    bool HasSameContent(const UpdateItem& other) const;
};

}
}
}
