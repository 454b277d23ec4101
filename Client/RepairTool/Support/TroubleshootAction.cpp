#include "Support/TroubleshootAction.h"

#include "Support/ActionScript.h"
#include "Support/TroubleshootManager.h"
#include "System/ElevationEnd.h"
#include "System/Environment.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryFile>

#include <cstdio>
#include <memory>

namespace Tovik {
namespace Support {

namespace {

const char* const kShell = "/bin/sh";
const char* const kDefaultElevationProgram = "/usr/bin/pkexec";

// How much of the elevation program's error output is kept to tell why it ended.
const int kErrorsKept = 4096;

TroubleshootAction::OutcomeHandler& Handler()
{
    static TroubleshootAction::OutcomeHandler handler;
    return handler;
}

void Tell(TroubleshootAction::ElevationOutcome outcome, int exitCode)
{
    if (Handler())
        Handler()(outcome, exitCode);
}

// The elevated run as a child kept until it ends; a run still going when the program ends is
// left to itself (it runs as the administrator and cannot be ended from here).
bool StartElevated(const QString& program, const QStringList& arguments, const QString& folder)
{
    auto* process = new QProcess();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setWorkingDirectory(folder);
    process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process->setStandardInputFile(QProcess::nullDevice());
    // The error output tells a missing authority from a refusal. It goes to a file, not a pipe: a run
    // that outlives this program must not die writing to it.
    auto errors = std::make_shared<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("RepairTool.XXXXXX")));
    if (errors->open())
        process->setStandardErrorFile(errors->fileName());
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
        [process, program, errors](int exitCode, QProcess::ExitStatus status) {
            process->deleteLater();
            TOVIK_LOG_INFO("TroubleshootAction: " << program << " ended, exit code " << exitCode);
            const QByteArray said = errors->isOpen() ? errors->read(kErrorsKept) : QByteArray();
            std::fwrite(said.constData(), 1, static_cast<size_t>(said.size()), stderr);
            switch (System::ElevationEndOf(status == QProcess::NormalExit, exitCode, said)) {
            case System::ElevationEnd::Refused:
                Tell(TroubleshootAction::ElevationRefused, exitCode);
                break;
            case System::ElevationEnd::Unavailable:
                Tell(TroubleshootAction::ElevationUnavailable, exitCode);
                break;
            case System::ElevationEnd::Ran:
                Tell(exitCode == 0 ? TroubleshootAction::ElevationDone : TroubleshootAction::ElevationFailed, exitCode);
                break;
            }
        });
    process->start();
    if (process->waitForStarted(-1)) {
        TOVIK_LOG_INFO("TroubleshootAction: " << program << " started, pid = " << process->processId());
        return true;
    }
    TOVIK_LOG_ERROR("TroubleshootAction: " << program << " did not start: " << process->errorString());
    delete process;
    Tell(TroubleshootAction::ElevationMissing, 0);
    return false;
}

}

void TroubleshootAction::SetOutcomeHandler(OutcomeHandler handler) { Handler() = std::move(handler); }

namespace {

bool ReadFlag(QSettings& settings, const char* key)
{
    bool isNumber = false;
    const int value = settings.value(QLatin1String(key), 0).toString().trimmed().toInt(&isNumber);
    return isNumber && value != 0;
}

}

TroubleshootAction::TroubleshootAction(Localization::LANGUAGE language)
    : language_(language)
    , id_(0)
{
}

TroubleshootAction::~TroubleshootAction() = default;

bool TroubleshootAction::Load(QSettings& settings)
{
    group_ = settings.group();
    QString key = QStringLiteral("name_") + Localization::LanguageHelper::GetLanguageName(language_);
    if (!settings.contains(key))
        key = QStringLiteral("name_") + Localization::LanguageHelper::GetLanguageName(Localization::LANGUAGE_English);
    if (!settings.contains(key) || !settings.contains(QStringLiteral("id")))
        return false;
    name_ = settings.value(key).toString();
    id_ = settings.value(QStringLiteral("id")).toString().trimmed().toInt();
    return true;
}

QString TroubleshootAction::GetElevationProgram()
{
    System::Lock lock(System::Settings::SyncRoot);
    return System::Settings::GetGlobalString(
        QStringLiteral("ElevationProgram"), QLatin1String(kDefaultElevationProgram));
}

bool TroubleshootAction::ExecuteCommand(
    bool showConsole, const QMap<QString, QString>& context, const QString& command, bool runAsAdmin, bool force32Bit)
{
    QString program = QLatin1String(kShell);
    QStringList arguments;
    if (runAsAdmin) {
        const QString elevation = GetElevationProgram();
        const QFileInfo elevationInfo(elevation);
        const bool usable = QDir::isAbsolutePath(elevation) && elevationInfo.isExecutable();
        if (!System::Environment::CanUserElevate() || !usable) {
            TOVIK_LOG_ERROR("TroubleshootAction: Can not run as admin without ability to elevate");
            Tell(usable ? ElevationRefused : ElevationMissing, 0);
            return false;
        }
        program = elevation;
        arguments << QLatin1String(kShell);
    }
    if (showConsole || force32Bit)
        TOVIK_LOG_INFO("TroubleshootAction: show console = " << showConsole << ", force 32-bit = " << force32Bit
                                                             << " (no meaning here)");

    QString error;
    const QString name = ActionScript::TakeName();
    const QString path = ActionScript::Write(name, ActionScript::Build(context, command), &error);
    if (path.isEmpty()) {
        TOVIK_LOG_ERROR("TroubleshootAction: Can not create file '" << name << "': " << error);
        return false;
    }
    // Checked again just before the start: an elevated shell must run exactly what was written.
    if (!ActionScript::IsPrivateFile(path)) {
        TOVIK_LOG_ERROR("TroubleshootAction: The script '" << path << "' could have been replaced; not started");
        return false;
    }
    const QString folder = QCoreApplication::applicationDirPath();
    arguments << path << folder;
    if (runAsAdmin)
        return StartElevated(program, arguments, folder);
    qint64 pid = 0;
    const bool started = QProcess::startDetached(program, arguments, folder, &pid);
    TOVIK_LOG_INFO("TroubleshootAction: " << program << " started = " << started << ", pid = " << pid);
    return started;
}

bool TroubleshootCmdAction::Load(QSettings& settings)
{
    if (!TroubleshootAction::Load(settings))
        return false;
    command_ = settings.value(QStringLiteral("command")).toString();
    if (command_.isEmpty())
        return false;
    showConsole_ = ReadFlag(settings, "show_console");
    runAsAdmin_ = ReadFlag(settings, "run_as_admin");
    useContext_ = ReadFlag(settings, "use_context");
    force32BitMode_ = ReadFlag(settings, "force_32bit_mode");
    return true;
}

bool TroubleshootCmdAction::Run()
{
    if (useContext_) {
        TroubleshootManager* manager = TroubleshootManager::GetInstance();
        if (manager && manager->RequestContext(group_))
            return true;
    }
    ExecuteCommand(showConsole_, QMap<QString, QString>(), command_, runAsAdmin_, force32BitMode_);
    return true;
}

bool TroubleshootUpdateSamsungAction::Load(QSettings& settings)
{
    if (!TroubleshootAction::Load(settings))
        return false;
    deviceName_ = settings.value(QStringLiteral("device_name")).toString();
    return !deviceName_.isEmpty();
}

QString TroubleshootUpdateSamsungAction::BuildCommand() const
{
    QString folder = QDir::currentPath() + QStringLiteral("/Samsung/");
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return QStringLiteral("./DeviceTool /update_samsung_firmware ")
        + ActionScript::Quote(QStringLiteral("/samsung_path=") + folder) + QLatin1Char(' ')
        + ActionScript::Quote(QStringLiteral("/device=") + deviceName_)
        + (language_ == Localization::LANGUAGE_English ? QStringLiteral(" /lnt_lang=English")
                                                       : QStringLiteral(" /lnt_lang=Russian"));
}

bool TroubleshootUpdateSamsungAction::Run()
{
    ExecuteCommand(false, QMap<QString, QString>(), BuildCommand(), true, false);
    return true;
}

}
}
