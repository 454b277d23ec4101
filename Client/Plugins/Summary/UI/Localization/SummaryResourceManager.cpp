/*
 * Serves the summary window's scripts and animation frames from two sources. The script texts are
 * read from Qt resources through LazyInitText into one member each, while the frames are borrowed
 * from the client's ResourceManager at each call. The live manager is made and fetched through the
 * operator extension.
 */
#include "Localization/SummaryResourceManager.h"

#include "Localization/ResourceManager.h"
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

// The window animates with the frames of the client's other forms; without the operator's client
// catalogue there are none.
int SummaryResourceManager::SummaryFormProgressAnimationPhasesCount() const
{
    ResourceManager* client = ResourceManager::GetInstance();
    return client != nullptr ? client->FormProgressAnimationPhasesCount() : 0;
}

const QPixmap& SummaryResourceManager::SummaryFormProgressAnimationBitmap(int phase)
{
    ResourceManager* client = ResourceManager::GetInstance();
    if (client == nullptr) {
        // The method returns a reference, so the fallback has to outlive the call; one null pixmap
        // serves every phase.
        static const QPixmap none;
        return none;
    }
    return client->FormProgressAnimationBitmap(phase);
}

}
}
