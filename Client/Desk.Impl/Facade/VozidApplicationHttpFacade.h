#pragma once

#include "Facade/HttpServer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRegExp>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace Tovik {
namespace Scripting {
class ScriptingHost;
}
namespace System {
class SynchronizeInvoke;
}

// The client's pages over HTTP on the loopback address: static files of the widget folder, the
// event stream of the scripting host's messages, its session storage, page actions and a request
// proxy. Everything runs on the GUI thread.
class VozidApplicationHttpFacade : public QObject
{
    Q_OBJECT
public:
    static const int kPortRange = 21;
    static const int kBatchBytes = 16384;
    static const int kCommentBytes = 2048;
    static const int kKeepAliveMs = 15000;

    VozidApplicationHttpFacade(unsigned short basePort, QObject* parent = nullptr);
    ~VozidApplicationHttpFacade() override;

    // How long an issued code may wait for its page's first load.
    static const int kCodeLifetimeMs = 60000;
    static const int kMaxPendingCodes = 16;

    unsigned short port() const { return port_; }
    // The per-run secret a page's stream, storage, action and proxy requests must carry: as the
    // "token" query item, or as the cookie cookieName() that the first load of a code sets.
    QString token() const { return token_; }
    QByteArray cookieName() const;
    // A one-time code for an address handed to the desktop's browser: its command line is
    // readable by every local user, so the address never holds the token. The first load of a
    // page with "code=<code>" within the lifetime spends the code and is redirected to the same
    // address without it, with the token in an HTTP-only, same-site cookie.
    QString issueCode();
    // The facade that listens (the latest of several), for the openers of its pages; null when none does.
    static VozidApplicationHttpFacade* Listening();

    // Static files are served only from inside this folder.
    void setWidgetFolder(const QString& folder);
    void registerRedirect(const QString& target, const QRegExp& pattern);
    // The application's table: the widget folder under the content folder and its named pages.
    void registerApplicationRedirects(const QString& contentDirectory);

    // Finds the addresses of a proxy target's host name. It runs on a worker thread, so a slow
    // name server never stalls the GUI; the answer comes back to the GUI thread queued.
    using HostResolver = std::function<QList<QHostAddress>(const QString& hostName)>;
    void setHostResolver(HostResolver resolver);
    // The system's name lookup, the resolver unless one is set.
    static QList<QHostAddress> ResolveHost(const QString& hostName);

    // Whether the proxy may reach this address: never the machine itself, link-local or private
    // networks.
    static bool IsPublicAddress(const QHostAddress& address);
    // Splits a message into the "data:" lines of one event, so a line feed cannot start another.
    static QByteArray FrameEvent(const QByteArray& event, const QString& data);

private slots:
    void newRequest(Tovik::Facade::HttpRequest* request, Tovik::Facade::HttpResponse* response);
    void sendMessages();
    void compressEventConnections();

private:
    enum class Refusal
    {
        None,
        Host,
        Token,
        Origin
    };

    struct ProxyCall
    {
        QUrl url;
        QString method;
        QByteArray postData;
    };

    Refusal check(Facade::HttpRequest* request, bool needsToken) const;
    bool spendCode(const QString& code);
    void redirectWithCookie(Facade::HttpRequest* request, Facade::HttpResponse* response);
    void processDefaultRequest(Facade::HttpRequest* request, Facade::HttpResponse* response);
    void processProxyRequest(Facade::HttpResponse* response, const QByteArray& body);
    void sendProxyRequest(Facade::HttpResponse* response, const ProxyCall& call, const QList<QHostAddress>& addresses);
    void processEventsRequest(Facade::HttpResponse* response, Facade::HttpConnection* connection);
    void processSessionStorageRequest(Facade::HttpResponse* response);
    void processActionRequest(Facade::HttpResponse* response, const QByteArray& body);
    void processMessageEvent(const QString& text);
    void keepAliveTimerRoutine();
    QByteArray sessionStorageJson() const;
    void writeToStreams(const QByteArray& data);
    static void answerEmpty(Facade::HttpResponse* response, int status);

    QByteArray keepAliveComment_;
    QMap<QString, QString> mimeTypes_;
    QString defaultMimeType_;
    unsigned short port_ = 0;
    QPointer<Facade::HttpServer> httpServer_;
    QList<QPair<QRegExp, QString>> redirects_;
    QStringList messages_;
    bool sendMessagesScheduled_ = false;
    QList<QPointer<Facade::HttpConnection>> eventConnections_;
    QString token_;
    struct PendingCode
    {
        QString code;
        quint64 expiresAtMs;
    };
    QList<PendingCode> codes_;
    QString widgetFolder_;
    Scripting::ScriptingHost* host_ = nullptr;
    QNetworkAccessManager* network_ = nullptr;
    System::SynchronizeInvoke* invoker_ = nullptr;
    unsigned int keepAliveTimer_ = 0;
    HostResolver resolver_;
};

}
