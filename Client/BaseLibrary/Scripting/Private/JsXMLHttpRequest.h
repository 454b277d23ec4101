#pragma once

#include "Scripting/Private/JsEventTarget.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QUrl>

class QNetworkAccessManager;

namespace Tovik {
namespace Scripting {
namespace Private {

// The classic asynchronous XMLHttpRequest, sent through the process's network access manager.
// Synchronous requests are refused.
class JsXMLHttpRequest : public JsEventTarget
{
    Q_OBJECT
    Q_PROPERTY(int readyState READ readyState)
    Q_PROPERTY(int status READ status)
    Q_PROPERTY(QString statusText READ statusText)
    Q_PROPERTY(QString responseText READ responseText)
    Q_PROPERTY(QScriptValue responseXML READ responseXML)
public:
    enum XHR_STATE
    {
        UNSENT = 0,
        OPENED = 1,
        HEADERS_RECEIVED = 2,
        LOADING = 3,
        DONE = 4
    };
    Q_ENUM(XHR_STATE)

    explicit JsXMLHttpRequest(QNetworkAccessManager* networkAccessManager);
    ~JsXMLHttpRequest() override;

    int readyState() const { return readyState_; }
    int status();
    QString statusText();
    QString responseText() const;
    QScriptValue responseXML();

    Q_INVOKABLE void open(const QString& method, const QString& url, bool async = true);
    Q_INVOKABLE void setRequestHeader(const QString& name, const QString& value);
    // null and undefined send no body.
    Q_INVOKABLE void send(const QScriptValue& data = QScriptValue());
    Q_INVOKABLE void abort();
    Q_INVOKABLE QString getResponseHeader(const QString& headerName);
    Q_INVOKABLE QString getAllResponseHeaders();

    // Whether scripts may not set the header (the web's forbidden request headers, User-Agent
    // included).
    static bool IsForbiddenHeader(const QByteArray& name, const QByteArray& value);
    // The content type a POST or PUT is sent with: its charset parameter is always UTF-8.
    static QByteArray FixContentTypeCharset(const QByteArray& contentType);

private slots:
    void networkReply_downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void networkReply_error(QNetworkReply::NetworkError code);
    void networkReply_finished();

private:
    bool InState(std::initializer_list<int> states) const;
    void ReleaseReply();
    void StartRequest(const QUrl& url);
    void ReadStatus();
    void CollectResponseHeaders();
    void ReadContentType();
    // Dispatches "readystatechange"; false when a listener took the object elsewhere (a new open,
    // an abort), so the caller stops.
    bool ChangeState(int state);
    void DispatchReadyStateChange();
    void ReportListenerException();
    void ResetRequest();
    // Takes what the reply has; false when the response went beyond the cap and the request
    // ended as failed.
    bool TakeResponseBytes();

public:
    // The most bytes a response may have ("ScriptResponseMaxSize"); a longer one fails the request.
    static qint64 GetResponseMaxSize();
    static const unsigned int DefaultResponseMaxSize = 4 * 1024 * 1024;

private:
    QNetworkAccessManager* networkAccessManager_;
    int readyState_;
    bool sendFlag_;
    QString method_;
    QUrl url_;
    QByteArray responseData_;
    QByteArray requestData_;
    int redirectCount_;
    bool responseIsXml_;
    QByteArray mimeType_;
    QScriptValue scriptThis_;
    QList<QPair<QByteArray, QByteArray>> responseHeaders_;
    int status_;
    QString statusText_;
    QNetworkRequest request_;
    QNetworkReply* reply_;
    // Bumped by every open and abort, so a slot knows its request is gone after a dispatch.
    quint64 generation_;
};

}
}
}
