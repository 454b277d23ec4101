#pragma once

#include "Localization/Language.h"

#include <QHash>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

namespace Tovik {
namespace Security {
class SecurityConfiguration;
}
namespace Support {

class TroubleshootAction;

// Finds the current content folder and marks it in use, reads the repair actions of its signed
// "RepairToolData" folder, keeps the link to the service going and runs the commands that wait
// for the service's context. GUI thread only.
class TroubleshootManager
{
public:
    using ActionList = QVector<QSharedPointer<TroubleshootAction>>;

    static const int ConnectIntervalMs = 3000;
    // How long the answer to a context request is waited for; a later one runs nothing.
    static const unsigned int ContextAnswerTimeoutMs = 30000;
    static const char* const ContentMutexName;

    // Sets up the configuration that decides whether the data folder is trusted; null gives the
    // maker's built-in certificates.
    using SecuritySetup = void (*)(Security::SecurityConfiguration&);

    TroubleshootManager(
        Localization::LANGUAGE language, const QString& installFolder, SecuritySetup securitySetup = nullptr);
    ~TroubleshootManager();
    TroubleshootManager(const TroubleshootManager&) = delete;
    TroubleshootManager& operator=(const TroubleshootManager&) = delete;

    // The manager alive now, or null.
    static TroubleshootManager* GetInstance();

    void PrepareContent();
    void LoadActions();
    // Null when the data folder is not trusted.
    QSharedPointer<const ActionList> GetActionList() const;
    bool IsDataDirectoryTrusted() const;
    // True when the actions file was there but failed its trust check.
    bool IsActionsFileRefused() const { return actionsFileRefused_; }
    // True when the content folder ships no actions file at all.
    bool IsActionsFileMissing() const { return actionsFileMissing_; }
    // Runs the command of the action whose group is the request id, only for a request of ours
    // that still waits for its answer.
    void ProcessContext(const QMap<QString, QString>& context, const QString& requestId);
    void ReleaseContent();
    // Asks the service for the group's context; false when no request could be sent.
    bool RequestContext(const QString& group);

    void ConnectToServiceTimerRoutine();
    // The link's disconnection handler: may run on the pipe's receive thread.
    static void ServiceProxy_Disconnected();

    unsigned int GetTimerId() const { return timerId_; }
    const QString& GetContentFolder() const { return contentFolder_; }
    const QString& GetContentUsageMarker() const { return contentUsageMarker_; }
    static QString ChooseContentFolderName(const QStringList& contentFolderNames);
    // The actions of an actions file's bytes (path names it in the log), in id order, into actions;
    // false when no private copy could be made to read them from.
    static bool ReadActions(
        QByteArray content, Localization::LANGUAGE language, const QString& path, ActionList* actions);

private:
    static void Invoker_ServiceDisconnected();
    static void Invoker_ProcessContext(QMap<QString, QString> context, QString requestId);
    QString DataFolder() const;

    QSharedPointer<ActionList> actions_;
    Localization::LANGUAGE language_;
    QString contentFolder_;
    QString contentUsageMarker_;
    QString installFolder_;
    unsigned int timerId_;
    Security::SecurityConfiguration* security_;
    // Requests sent and not yet answered, by group, with the tick they were sent at.
    QHash<QString, unsigned int> pendingRequests_;
    bool actionsFileRefused_ = false;
    bool actionsFileMissing_ = false;
};

}
}
