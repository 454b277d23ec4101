#include "ServiceProgramLauncher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <mutex>

namespace Tovik {

const char* const ServiceProgramLauncher::ProgramName = "LunetraInternetService";

namespace {

std::mutex programLock;
QString programOverride;

}

void ServiceProgramLauncher::SetProgram(const QString& path)
{
    std::lock_guard<std::mutex> guard(programLock);
    programOverride = path;
}

bool ServiceProgramLauncher::Start(const QString& argument)
{
    QString program;
    {
        std::lock_guard<std::mutex> guard(programLock);
        program = programOverride;
    }
    if (program.isEmpty()) {
        program = QCoreApplication::applicationFilePath();
        if (QFileInfo(program).fileName() != QLatin1String(ProgramName))
            return false;
    }
    return QProcess::startDetached(program, {argument});
}

}
