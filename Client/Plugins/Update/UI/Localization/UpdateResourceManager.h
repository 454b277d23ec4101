#pragma once

#include "Localization/ResourceManagerBase.h"

#include <QPixmap>

namespace Tovik {
namespace Localization {

// The update window's resources: the frames of its progress animation. The live manager is the
// operator extension's.
class UpdateResourceManager : public ResourceManagerBase
{
public:
    ~UpdateResourceManager() override;

    // Through the operator extension: makes the live manager for the language.
    static void CreateInstance(LANGUAGE language);
    // The live manager; null without one or without a bound extension.
    static UpdateResourceManager* GetInstance();

    virtual int UpdateFormProgressAnimationPhasesCount() const;
    virtual const QPixmap& UpdateFormProgressAnimationBitmap(int phase);

protected:
    explicit UpdateResourceManager(LANGUAGE language);
};

}
}
