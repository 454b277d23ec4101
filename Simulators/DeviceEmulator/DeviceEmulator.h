#pragma once

#include "EmulatorProperties.h"

#include "Communication/Protocol.h"

#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace DeviceEmulatorSimulator {

class EmulatorSession;

// The device emulator: serves the pipe, keeps the properties of the emulated modem and Wi-Fi
// adapter, pushes them to every linked NetworkCore and records what the devices report back.
class DeviceEmulator
{
public:
    static const char* const kDefaultPipeName;

    // Every line the emulator prints (replies to commands, reports of the devices) goes here.
    using Output = std::function<void(const QString&)>;

    explicit DeviceEmulator(Output output);
    ~DeviceEmulator();
    DeviceEmulator(const DeviceEmulator&) = delete;
    DeviceEmulator& operator=(const DeviceEmulator&) = delete;

    // False, with the reason, when the pipe folder is writable by others or the pipe is served already.
    bool Start(const QString& pipeName, QString* error);
    void Stop();

    // One console line: "set <Property> <value>", "event <name> [arguments]", "push", "show", "help".
    // False when the line is not understood; the reason has been printed.
    bool Execute(const QString& line);
    // Runs the commands of a file (blank lines and lines starting with "#" are skipped).
    bool LoadScenario(const QString& path, QString* error);

    // The last text a device reported under the operation's name ("SetMainState", ...), empty if none.
    QString LastReport(const QString& operation) const;
    int LinkCount() const;
    int PushableCount() const;

    // Called by the sessions on their receiving threads.
    void Reported(const QString& operation, const QString& value);
    void PushAll(EmulatorSession& session);
    void SessionEnded(EmulatorSession* session);

private:
    void Connected(QSharedPointer<Tovik::Communication::Protocol> protocol);
    void Push(EmulatorSession& session, const Property& property);
    QList<QSharedPointer<EmulatorSession>> Sessions() const;
    bool SetProperty(const QString& name, const QString& text);
    bool SendEvent(const QString& name, const QString& arguments);
    void Show();
    void Print(const QString& line) const;

    Output output_;
    QString pipeName_;
    mutable std::mutex lock_;
    std::condition_variable sessionEnded_;
    int ending_ = 0;
    QVector<Property> properties_;
    QMap<QString, QString> reports_;
    QList<QSharedPointer<EmulatorSession>> sessions_;
};

}
