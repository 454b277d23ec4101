#pragma once

#include "Localization/Language.h"

#include <QMap>
#include <QString>

#include <functional>

class QSettings;

namespace Tovik {
namespace Support {

// One repair action of the actions file, read from its own section.
class TroubleshootAction
{
public:
    explicit TroubleshootAction(Localization::LANGUAGE language);
    virtual ~TroubleshootAction();
    TroubleshootAction(const TroubleshootAction&) = delete;
    TroubleshootAction& operator=(const TroubleshootAction&) = delete;

    // The settings stand in the action's section.
    virtual bool Load(QSettings& settings);
    virtual bool Run() = 0;

    const QString& GetName() const { return name_; }
    int GetId() const { return id_; }
    const QString& GetGroup() const { return group_; }

    // How an elevated run went: the action ran (exit code 0), the elevation was refused or
    // dismissed, nobody could be asked (no authority), no elevation program could be used, or the
    // action ended with another code.
    enum ElevationOutcome
    {
        ElevationDone,
        ElevationRefused,
        ElevationUnavailable,
        ElevationMissing,
        ElevationFailed
    };
    using OutcomeHandler = std::function<void(ElevationOutcome outcome, int exitCode)>;
    // Told on the GUI thread how each elevated run went; empty tells nobody.
    static void SetOutcomeHandler(OutcomeHandler handler);

    // Writes the script and starts it without waiting, elevated when asked; false when nothing
    // was started. An elevated run is a child of this program (the elevation program refuses a
    // parent that has gone), whose end is told to the outcome handler. The console and 32-bit
    // flags have no meaning here and are only logged.
    static bool ExecuteCommand(bool showConsole, const QMap<QString, QString>& context, const QString& command,
        bool runAsAdmin, bool force32Bit);
    // The absolute path of the elevation program, from the global setting "ElevationProgram".
    static QString GetElevationProgram();

protected:
    Localization::LANGUAGE language_;
    QString name_;
    int id_;
    QString group_;
};

class TroubleshootCmdAction : public TroubleshootAction
{
public:
    using TroubleshootAction::TroubleshootAction;

    bool Load(QSettings& settings) override;
    // Asks the service for context first when the action uses it, and runs at once when no
    // request could be sent.
    bool Run() override;

    const QString& GetCommand() const { return command_; }
    bool GetShowConsole() const { return showConsole_; }
    bool GetRunAsAdmin() const { return runAsAdmin_; }
    bool GetUseContext() const { return useContext_; }
    bool GetForce32BitMode() const { return force32BitMode_; }

private:
    QString command_;
    bool showConsole_ = false;
    bool runAsAdmin_ = false;
    bool useContext_ = false;
    bool force32BitMode_ = false;
};

class TroubleshootUpdateSamsungAction : public TroubleshootAction
{
public:
    using TroubleshootAction::TroubleshootAction;

    bool Load(QSettings& settings) override;
    bool Run() override;

    const QString& GetDeviceName() const { return deviceName_; }
    // The device utility's command line that the action runs.
    QString BuildCommand() const;

private:
    QString deviceName_;
};

}
}
