#include "Update/Private/UpdateItem.h"

namespace Tovik {
namespace Update {
namespace Private {

bool UpdateItem::HasSameContent(const UpdateItem& other) const
{
    return installCondition == other.installCondition && hidden == other.hidden && hasVersion == other.hasVersion
        && version == other.version && md5 == other.md5 && path == other.path && signature == other.signature
        && signatureCertificateId == other.signatureCertificateId;
}

}
}
}
