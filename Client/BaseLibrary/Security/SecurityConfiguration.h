#pragma once

#include "Security/HttpsConfiguration.h"
#include "Security/SecureFileSystemConfiguration.h"
#include "Security/SecureUpdateConfiguration.h"
#include "System/CriticalSection.h"

#include <functional>
#include <memory>
#include <mutex>

namespace Tovik {
namespace Security {

// The process's one record of whom it trusts; its own lock. None of its operations takes the lock:
// callers hold it around every decision.
// The file-system and update parts are made on their first use: their certificates start the TLS
// library, which a process that checks no file and no update need not load.
class SecurityConfiguration : public System::CriticalSection
{
public:
    SecurityConfiguration();
    ~SecurityConfiguration();

    SecureFileSystemConfiguration& GetFileSystemConfiguration();
    const SecureFileSystemConfiguration& GetFileSystemConfiguration() const;
    SecureUpdateConfiguration& GetUpdateConfiguration();
    const SecureUpdateConfiguration& GetUpdateConfiguration() const;
    HttpsConfiguration& GetHttpsConfiguration() { return httpsConfiguration_; }
    const HttpsConfiguration& GetHttpsConfiguration() const { return httpsConfiguration_; }

    // Runs on the file-system part when it is made; at once if it is made already.
    void SetFileSystemSetUp(std::function<void(SecureFileSystemConfiguration&)> setUp);

    void SetSecurityEnabled(bool enabled) { securityEnabled_ = enabled; }
    bool IsSecurityEnabled() const { return securityEnabled_; }

private:
    bool securityEnabled_;
    std::function<void(SecureFileSystemConfiguration&)> fileSystemSetUp_;
    mutable std::once_flag fileSystemMade_;
    mutable std::unique_ptr<SecureFileSystemConfiguration> fileSystemConfiguration_;
    mutable std::once_flag updateMade_;
    mutable std::unique_ptr<SecureUpdateConfiguration> updateConfiguration_;
    HttpsConfiguration httpsConfiguration_;
};

}
}
