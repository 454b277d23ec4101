#include "VozidApplication.h"

#include "GuiUnits/Executable.h"
#include "System/Environment.h"
#include "System/RegistryUtils.h"

#include <QString>

#include <memory>

int main(int argc, char* argv[])
{
    // A compatibility layer a user attached to the program file goes.
    Tovik::System::RegistryUtils::DeleteVariable(HKEY_CURRENT_USER,
        QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers"),
        Tovik::System::Environment::GetCurrentApplicationPath(), Tovik::System::REGISTRY_REDIRECTION_64);

    for (int i = 0; i < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]).contains(QLatin1String("/shutdown"), Qt::CaseInsensitive)) {
            Tovik::VozidApplication::shutdownAllInstances();
            return 0;
        }
    if (Tovik::VozidApplication::checkApplicationPresence())
        return 0;

    std::unique_ptr<Tovik::VozidApplication> application(new Tovik::VozidApplication(argc, argv, false));
    if (!application->initialize(true, false))
        return 1;
    Tovik::GuiUnits::Executable::ExecuteChildren(QStringLiteral("App.Events.Initialized"));
    application->start(false);
    const int result = application->exec();
    application.reset();
    return result;
}
