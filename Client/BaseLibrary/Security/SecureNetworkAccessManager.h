#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslError>

namespace Tovik {
namespace Security {

// The process's network access manager: local files are read only when the security
// configuration trusts them, https goes only to the hosts the HTTPS configuration names (checked
// against the CA certificates it gives them), plain http only to the client's own local facade.
// Everything else gets a refusing reply. Every network transfer has a time-out.
class SecureNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    // The reply to a refused request: it reports ContentOperationNotPermittedError, then finishes
    // without data.
    class BadNetworkReply : public QNetworkReply
    {
    public:
        BadNetworkReply(QObject* parent, QNetworkAccessManager::Operation operation, const QNetworkRequest& request);
        ~BadNetworkReply() override;

        void abort() override;

    protected:
        qint64 readData(char* data, qint64 maxSize) override;
    };

    // The reply to an allowed local-file read: it serves the very bytes the trust check was made
    // on, so a file changed after the check is never read.
    class TrustedFileReply : public QNetworkReply
    {
    public:
        TrustedFileReply(QObject* parent, QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
            const QByteArray& content, const QDateTime& lastModified);
        ~TrustedFileReply() override;

        void abort() override;
        bool isSequential() const override { return true; }
        qint64 bytesAvailable() const override;

    protected:
        qint64 readData(char* data, qint64 maxSize) override;

    private:
        QByteArray content_;
        qint64 offset_;
    };

    static constexpr int kDefaultTransferTimeoutMs = 30000;

    explicit SecureNetworkAccessManager(QObject* parent = nullptr);
    ~SecureNetworkAccessManager() override;

    // The loopback port of the client's local HTTP facade; 0 (the start value) lets no plain http
    // request through.
    void SetLocalFacadePort(quint16 port) { localFacadePort_ = port; }
    quint16 GetLocalFacadePort() const { return localFacadePort_; }

protected:
    QNetworkReply* createRequest(
        Operation op, const QNetworkRequest& request, QIODevice* outgoingData = nullptr) override;

private slots:
    void reply_error(QNetworkReply::NetworkError code);
    void reply_sslErrors(const QList<QSslError>& errors);

private:
    QNetworkReply* createFileRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData);
    QNetworkReply* createHttpsRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData);
    QNetworkReply* createRefusedRequest(Operation op, const QNetworkRequest& request);
    bool IsLocalFacade(const QUrl& url) const;

    quint16 localFacadePort_;
};

}
}
