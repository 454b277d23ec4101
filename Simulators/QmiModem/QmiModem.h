#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace QmiModemSimulator {

// The device side of the QMI control device and its wireless-data service.
class QmiModem : public QObject
{
public:
    QmiModem(const QString& adapterId, const QString& controlName);
    ~QmiModem() override;
    bool Start(QString* error);
    void Knob(const QString& line);

private:
    struct Client
    {
        uint8_t id = 0;
        QLocalServer* server = nullptr;
        QLocalSocket* socket = nullptr;
        QByteArray pending;
    };

    void OnControl();
    void OnServiceData(Client* client);
    void OnRequest(Client* client, const QByteArray& message);
    void Send(Client* client, const QByteArray& bytes);
    QByteArray Reply(uint16_t messageId, uint16_t txid, const QByteArray& tlvs);
    QByteArray Indication();
    void Indicate(Client* client, QByteArray* batch);
    QByteArray Frame(uint8_t clientId, const QByteArray& message);

    QString adapterId_;
    QString controlName_;
    QString folder_;
    QLocalServer* control_ = nullptr;
    QList<Client*> clients_;
    uint8_t nextClientId_ = 0;
    int status_ = 1;
    uint32_t nextHandle_ = 0x1000;
    uint32_t handle_ = 0;
    std::optional<uint16_t> startError_;
    std::optional<uint16_t> stopError_;
    std::optional<uint16_t> replyTxid_;
    bool malformed_ = false;
    bool together_ = false;
};

}
