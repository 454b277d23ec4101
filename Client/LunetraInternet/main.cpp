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

    bool restart = false;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument.contains(QLatin1String("/shutdown"), Qt::CaseInsensitive)) {
            Tovik::VozidApplication::shutdownAllInstances();
            return 0;
        }
        restart = restart || (i > 0 && argument.compare(QLatin1String("/restart"), Qt::CaseInsensitive) == 0);
    }
    // A restart started by the running client: it is asked to quit, and ended when it has not
    // gone after the wait, so this start does not just hand over to it.
    if (restart)
        Tovik::VozidApplication::shutdownAllInstances();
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
