/*
 * Makes the file-system and update parts on demand, each behind its own once-flag, so that
 * concurrent first calls build one object and later calls return it. The const getters do the
 * work; the others forward to them.
 */
#include "Security/SecurityConfiguration.h"

#include <utility>

namespace Tovik {
namespace Security {

SecurityConfiguration::SecurityConfiguration()
    : securityEnabled_(false)
{
}

SecurityConfiguration::~SecurityConfiguration() = default;

const SecureFileSystemConfiguration& SecurityConfiguration::GetFileSystemConfiguration() const
{
    // The set-up runs inside call_once, before other callers can see the part, and must use the
    // reference it is given: calling this getter again from there would wait on itself.
    std::call_once(fileSystemMade_, [this] {
        fileSystemConfiguration_ = std::make_unique<SecureFileSystemConfiguration>();
        if (fileSystemSetUp_)
            fileSystemSetUp_(*fileSystemConfiguration_);
    });
    return *fileSystemConfiguration_;
}

SecureFileSystemConfiguration& SecurityConfiguration::GetFileSystemConfiguration()
{
    // The cast is sound because the object was created non-const.
    return const_cast<SecureFileSystemConfiguration&>(std::as_const(*this).GetFileSystemConfiguration());
}

const SecureUpdateConfiguration& SecurityConfiguration::GetUpdateConfiguration() const
{
    std::call_once(updateMade_, [this] { updateConfiguration_ = std::make_unique<SecureUpdateConfiguration>(); });
    return *updateConfiguration_;
}

SecureUpdateConfiguration& SecurityConfiguration::GetUpdateConfiguration()
{
    return const_cast<SecureUpdateConfiguration&>(std::as_const(*this).GetUpdateConfiguration());
}

void SecurityConfiguration::SetFileSystemSetUp(std::function<void(SecureFileSystemConfiguration&)> setUp)
{
    // Before first use a newer function replaces the stored one; afterwards nothing is stored.
    if (fileSystemConfiguration_) {
        setUp(*fileSystemConfiguration_);
        return;
    }
    fileSystemSetUp_ = std::move(setUp);
}

}
}
