#include "Localization/ResourceManager.h"
#include "SingleInstance.h"
#include "TroubleshooterApplication.h"

#include <QTimer>

#include <memory>

int main(int argc, char* argv[])
{
    Tovik::TroubleshooterApplication application(argc, argv);
    std::unique_ptr<Tovik::Support::SingleInstance> instance;
    if (!Tovik::TroubleshooterApplication::CheckApplicationPresence(instance))
        return 0;
    QObject::connect(instance.get(), &Tovik::Support::SingleInstance::activationRequested, &application,
        [&application]() { QTimer::singleShot(0, &application, &Tovik::TroubleshooterApplication::activateInstance); });
    application.setWindowIcon(Tovik::Localization::ResourceManager::GetInstance()->GetApplicationIcon());
    application.Initialize();
    application.Start();
    return application.exec();
}
