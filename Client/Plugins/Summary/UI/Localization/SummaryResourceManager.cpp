#include "Localization/SummaryResourceManager.h"

#include "SummaryExtensionsManager.h"

namespace Tovik {
namespace Localization {

SummaryResourceManager::SummaryResourceManager(LANGUAGE language)
    : ResourceManagerBase(language)
{
}

SummaryResourceManager::~SummaryResourceManager() = default;

void SummaryResourceManager::CreateInstance(LANGUAGE language)
{
    ForwardToExtension(&SummaryExtensionsManager::CreateResourceManager, language);
}

SummaryResourceManager* SummaryResourceManager::GetInstance()
{
    return ForwardToExtension(&SummaryExtensionsManager::GetResourceManager);
}

const QString& SummaryResourceManager::DetailedReportFileContent()
{
    return LazyInitText(detailedReport_, QStringLiteral(":/Resources/DetailedReport.cmd"));
}

const QString& SummaryResourceManager::LinuxDetailedReportFileContent()
{
    return LazyInitText(linuxDetailedReport_, QStringLiteral(":/Resources/detailed_report_linux.sh"));
}

// The frames are the client resource manager's, which Desk.UI does not carry yet: until it does,
// the window has no animation frames.
int SummaryResourceManager::SummaryFormProgressAnimationPhasesCount() const { return 0; }

const QPixmap& SummaryResourceManager::SummaryFormProgressAnimationBitmap(int phase)
{
    static const QPixmap none;
    return none;
}

}
}
