#pragma once

#include "Localization/Language.h"
#include "Support/GUI/TroubleshootForm.h"

#include <QApplication>
#include <QPointer>

#include <memory>

namespace Tovik {
namespace Support {
class SingleInstance;
class TroubleshootManager;
}

class TroubleshooterApplication : public QApplication
{
    Q_OBJECT

public:
    // The build that the service accepts: the same constant as the service's own.
    static const char* const BuildVersion;

    TroubleshooterApplication(int& argc, char** argv);
    ~TroubleshooterApplication() override;

    // False when another instance of the user's runs: it was asked to show itself.
    static bool CheckApplicationPresence(std::unique_ptr<Support::SingleInstance>& instance);
    void Initialize();
    void Start();
    // 1 or 2: the overridable "Language" value, any other value giving the default language.
    static Localization::LANGUAGE GetLanguage();
    // The install folder from the uninstall record, else the program's own folder.
    static QString GetInstallFolder();

    Support::GUI::TroubleshootForm* GetMainForm() const { return mainForm_; }

public slots:
    void activateInstance();

private slots:
    void cleanUp();

private:
    std::unique_ptr<Support::TroubleshootManager> manager_;
    QPointer<Support::GUI::TroubleshootForm> mainForm_;
};

}
