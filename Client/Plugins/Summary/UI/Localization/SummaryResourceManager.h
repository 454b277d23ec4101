#pragma once

#include "Localization/ResourceManagerBase.h"

#include <QPixmap>
#include <QString>

namespace Tovik {
namespace Localization {

// The diagnostics-summary window's resources: the network-diagnostics scripts and the frames of
// its progress animation. The live manager is the operator extension's.
class SummaryResourceManager : public ResourceManagerBase
{
public:
    ~SummaryResourceManager() override;

    // Through the operator extension: makes the live manager for the language.
    static void CreateInstance(LANGUAGE language);
    // The live manager; null without one or without a bound extension.
    static SummaryResourceManager* GetInstance();

    // The Windows script ":/Resources/DetailedReport.cmd"; any thread.
    virtual const QString& DetailedReportFileContent();
    virtual int SummaryFormProgressAnimationPhasesCount() const;
    virtual const QPixmap& SummaryFormProgressAnimationBitmap(int phase);

    // The same collection for Linux, ":/Resources/detailed_report_linux.sh" (POSIX sh; arguments:
    // the output file, then the target host); any thread.
    const QString& LinuxDetailedReportFileContent();

protected:
    explicit SummaryResourceManager(LANGUAGE language);

private:
    QString detailedReport_;
    QString linuxDetailedReport_;
};

}
}
