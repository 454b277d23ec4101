#pragma once

#include "Security/HttpsConfiguration.h"
#include "Security/SecureFileSystemConfiguration.h"
#include "Security/SecureUpdateConfiguration.h"
#include "System/CriticalSection.h"

namespace Tovik {
namespace Security {

// The process's one record of whom it trusts; its own lock. None of its operations takes the lock:
// callers hold it around every decision.
class SecurityConfiguration : public System::CriticalSection
{
public:
    SecurityConfiguration();
    ~SecurityConfiguration();

    SecureFileSystemConfiguration& GetFileSystemConfiguration() { return fileSystemConfiguration_; }
    const SecureFileSystemConfiguration& GetFileSystemConfiguration() const { return fileSystemConfiguration_; }
    SecureUpdateConfiguration& GetUpdateConfiguration() { return updateConfiguration_; }
    const SecureUpdateConfiguration& GetUpdateConfiguration() const { return updateConfiguration_; }
    HttpsConfiguration& GetHttpsConfiguration() { return httpsConfiguration_; }
    const HttpsConfiguration& GetHttpsConfiguration() const { return httpsConfiguration_; }

    void SetSecurityEnabled(bool enabled) { securityEnabled_ = enabled; }
    bool IsSecurityEnabled() const { return securityEnabled_; }

private:
    bool securityEnabled_;
    SecureFileSystemConfiguration fileSystemConfiguration_;
    SecureUpdateConfiguration updateConfiguration_;
    HttpsConfiguration httpsConfiguration_;
};

}
}
