/*
 * Serves a named pipe, keeps one session per linked client, and sends property values and events
 * to all of them. Text commands enter through Execute, which changes the property table or raises
 * an event; what the clients report comes back through Reported and is kept for Show and
 * LastReport. The property table, the session list, the reports and the count of ending sessions
 * are shared between threads under one lock. Sending is done on copies taken under that lock,
 * after it is released. Start must succeed before clients can link, and Stop closes the links and
 * waits for them.
 */
#include "DeviceEmulator.h"

#include "EmulatorSession.h"

#include "Communication/PipeProtocol.h"
#include "Platform/Paths.h"
#include "Platform/Pipes.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <chrono>

#include <algorithm>
#include <unistd.h>

namespace DeviceEmulatorSimulator {

using Tovik::Communication::PipeProtocol;
using Tovik::Communication::Protocol;

const char* const DeviceEmulator::kDefaultPipeName = "Lunetra_LunetraInternet_DeviceEmulator_Pipe";

namespace {

const char* const kHelp =
    "Commands:\n"
    "  set <Property> <value>         change a property and push it to the devices\n"
    "                                 (bool: true/false, list: comma-separated, text: the rest of the line)\n"
    "  event DoHardReset              reset the SIM codes of the modem\n"
    "  event UssdReceived             deliver the USSD answer (IncomingUssdAnswer) now\n"
    "  event SmsReceived <address> <content...>\n"
    "  event RawSmsPduReceived <pdu>\n"
    "  push                           push every property again\n"
    "  show                           print the properties and what the devices reported\n"
    "  help                           this text\n"
    "  quit                           stop the emulator";

}

// PushAll walks the table in the order set here, so this sort decides the order in which a device
// receives the values. The sort must be stable to keep the table's order among equal ranks.
DeviceEmulator::DeviceEmulator(Output output)
    : output_(std::move(output))
    , properties_(DefaultProperties())
{
    // Plain values first, then those the devices act on, presence last; the table's order otherwise.
    std::stable_sort(properties_.begin(), properties_.end(),
        [](const Property& a, const Property& b) { return a.pushRank < b.pushRank; });
}

// Stop may already have been called: the pipe name is then empty and, with no session left, the
// wait ends at once.
DeviceEmulator::~DeviceEmulator() { Stop(); }

// The output may be empty, in which case lines are dropped. Link threads print too, as in
// SessionEnded, so the callback can be called from several threads.
void DeviceEmulator::Print(const QString& line) const
{
    if (output_)
        output_(line);
}

// On failure the reason goes to *error, which must not be null, and pipeName_ stays as it was.
bool DeviceEmulator::Start(const QString& pipeName, QString* error)
{
    const QString folder = Platform::Paths::PipesDir();
    if (!Platform::Paths::EnsureDir(folder, 0755)) {
        *error = QStringLiteral("cannot create the pipe folder ") + folder;
        return false;
    }
    // The devices trust whoever serves this name: nobody else may be able to put a socket there.
    const QFileInfo info(folder);
    // Both tests are needed: an owner can always change the folder's mode, and a group or world
    // write bit lets others create or replace entries in it.
    if (info.ownerId() != ::geteuid() || (info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther))) {
        *error = QStringLiteral("the pipe folder ") + folder + QStringLiteral(" can be written by other users");
        return false;
    }
    // A connection that succeeds means that someone is already listening on this name, so the
    // emulator gives up instead of competing for it.
    if (Platform::Pipes::Connect(pipeName)) {
        *error = QStringLiteral("the pipe ") + pipeName + QStringLiteral(" is served already");
        return false;
    }
    PipeProtocol::StartListening(
        pipeName, Tovik::System::Delegate<void(QSharedPointer<Protocol>)>(this, &DeviceEmulator::Connected));
    // No result is taken from StartListening, so the socket's presence on disk is what tells
    // whether it worked. If it is absent, the listener is withdrawn again before returning.
    if (!QFileInfo::exists(Platform::Pipes::PathOf(pipeName))) {
        PipeProtocol::StopListening(pipeName);
        *error = QStringLiteral("cannot serve the pipe ") + pipeName;
        return false;
    }
    // Set only after listening has succeeded, since a non-empty name is what makes Stop withdraw
    // the listener.
    pipeName_ = pipeName;
    return true;
}

// The order matters: listening ends first, then the present links are closed, then their ends are
// awaited.
void DeviceEmulator::Stop()
{
    if (!pipeName_.isEmpty()) {
        PipeProtocol::StopListening(pipeName_);
        pipeName_.clear();
    }
    // A session's callbacks run on its link's receive thread: each link is closed and its end
    // awaited (bounded) before the sessions go, so no callback in flight runs on a freed session.
    for (const QSharedPointer<EmulatorSession>& session : Sessions())
        session->Close();
    QList<QSharedPointer<EmulatorSession>> ended;
    {
        std::unique_lock<std::mutex> guard(lock_);
        // An empty list is not enough: SessionEnded removes a session before it has finished
        // printing, and ending_ counts those still in between. The wait releases the lock, so link
        // threads can get in to finish. After five seconds it gives up and goes on with whatever
        // is left.
        sessionEnded_.wait_for(guard, std::chrono::seconds(5), [this] { return sessions_.isEmpty() && ending_ == 0; });
        // Sessions still listed are moved out under the lock and released after it, so their
        // destructors do not run while lock_ is held.
        ended.swap(sessions_);
    }
    ended.clear();
}

// The session is listed before it starts, so that SessionEnded can find it even if the link closes
// at once. Start is called without the lock, because callbacks into this object take it.
void DeviceEmulator::Connected(QSharedPointer<Protocol> protocol)
{
    auto session = QSharedPointer<EmulatorSession>::create(this, protocol);
    {
        std::lock_guard<std::mutex> guard(lock_);
        sessions_.append(session);
    }
    Print(QStringLiteral("-- linked"));
    session->Start();
}

// Matches the session by address and takes it off the list. A call for a session that is no longer
// listed, such as a second one, does nothing and leaves ending_ alone.
void DeviceEmulator::SessionEnded(EmulatorSession* session)
{
    // Holds a reference so that the session outlives its removal from the list while this call is
    // still running.
    QSharedPointer<EmulatorSession> ended;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (int i = 0; i < sessions_.size(); ++i) {
            if (sessions_.at(i).data() == session) {
                ended = sessions_.takeAt(i);
                // Raised under the same lock as the removal, so Stop cannot see an empty list and
                // a zero count while the line below is still to be printed.
                ++ending_;
                break;
            }
        }
    }
    if (!ended)
        return;
    Print(QStringLiteral("-- link closed"));
    // The last use of this object on the link's thread: a stop waiting for the links may go on now.
    std::lock_guard<std::mutex> guard(lock_);
    --ending_;
    sessionEnded_.notify_all();
}

// Hands out a copy of the list. Its shared pointers keep the sessions alive while the caller sends
// to them without the lock, even if a link ends meanwhile.
QList<QSharedPointer<EmulatorSession>> DeviceEmulator::Sessions() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return sessions_;
}

int DeviceEmulator::LinkCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return sessions_.size();
}

// Counts one item per property and one per event name.
int DeviceEmulator::PushableCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return properties_.size() + EventNames().size();
}

// Keeps only the latest value for each operation; a repeated report replaces the one before.
void DeviceEmulator::Reported(const QString& operation, const QString& value)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        reports_.insert(operation, value);
    }
    Print(QStringLiteral("<< ") + operation + QLatin1Char(' ') + value);
}

// Gives an empty string if the operation has not been reported, which looks the same as a reported
// empty value.
QString DeviceEmulator::LastReport(const QString& operation) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return reports_.value(operation);
}

// The message name is the property's name with a suffix: "Title" would go out as
// "Title_ValueChanged". Each case converts the QVariant to a concrete type, so that the argument
// is sent with the type the property declares.
void DeviceEmulator::Push(EmulatorSession& session, const Property& property)
{
    const QString name = property.name + QStringLiteral("_ValueChanged");
    switch (property.type) {
    case ValueType::Text:
        session.InvokeAsync(name, property.value.toString());
        break;
    case ValueType::Int:
        session.InvokeAsync(name, qint32(property.value.toInt()));
        break;
    case ValueType::Double:
        session.InvokeAsync(name, property.value.toDouble());
        break;
    case ValueType::Bool:
        session.InvokeAsync(name, property.value.toBool());
        break;
    case ValueType::TextList:
        session.InvokeAsync(name, property.value.toStringList());
        break;
    }
}

// Works on a snapshot, so a value changed during the loop is not picked up here; SetProperty
// pushes that one itself.
void DeviceEmulator::PushAll(EmulatorSession& session)
{
    QVector<Property> properties;
    {
        std::lock_guard<std::mutex> guard(lock_);
        properties = properties_;
    }
    for (const Property& property : properties)
        Push(session, property);
}

// Finds the property regardless of case, parses the text by its type, stores it and then pushes it
// to each linked session. An unknown name or a text that does not parse leaves the table unchanged
// and sends nothing.
bool DeviceEmulator::SetProperty(const QString& name, const QString& text)
{
    Property changed;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = std::find_if(properties_.begin(), properties_.end(),
            [&name](const Property& p) { return p.name.compare(name, Qt::CaseInsensitive) == 0; });
        if (it == properties_.end()) {
            Print(QStringLiteral("error: unknown property ") + name);
            return false;
        }
        QVariant value;
        if (!ParseValue(it->type, text, &value)) {
            Print(QStringLiteral("error: ") + it->name + QStringLiteral(" takes a ") + TypeName(it->type)
                + QStringLiteral(" value"));
            return false;
        }
        it->value = value;
        // Copied while locked, because the iterator must not be used once another thread may
        // change the table.
        changed = *it;
    }
    // Has to stay outside the block above: Sessions() takes lock_ itself, and a std::mutex cannot
    // be locked twice by one thread.
    for (const QSharedPointer<EmulatorSession>& session : Sessions())
        Push(*session, changed);
    Print(changed.name + QStringLiteral(" = ") + FormatValue(changed.type, changed.value));
    return true;
}

// Succeeds even when no client is linked; the event then reaches nobody and is not kept for later.
bool DeviceEmulator::SendEvent(const QString& name, const QString& arguments)
{
    // Turns the typed name into the listed spelling, so "smsreceived" becomes "SmsReceived". If
    // nothing matches, the index is -1 and value() gives an empty string, which ends in the
    // unknown-event branch.
    const QString event = EventNames().value(EventNames().indexOf(QRegExp(name, Qt::CaseInsensitive)));
    const QList<QSharedPointer<EmulatorSession>> sessions = Sessions();
    if (event == QLatin1String("DoHardReset") || event == QLatin1String("UssdReceived")) {
        for (const QSharedPointer<EmulatorSession>& session : sessions)
            session->InvokeAsync(event);
    } else if (event == QLatin1String("SmsReceived")) {
        const QString trimmed = arguments.trimmed();
        const int space = trimmed.indexOf(QLatin1Char(' '));
        if (trimmed.isEmpty()) {
            Print(QStringLiteral("error: event SmsReceived <address> <content>"));
            return false;
        }
        // Splits at the first blank: "100 Hello there" gives the address "100" and the content
        // "Hello there". An address alone is accepted and sent with empty content.
        const QString address = space < 0 ? trimmed : trimmed.left(space);
        const QString content = space < 0 ? QString() : trimmed.mid(space + 1);
        for (const QSharedPointer<EmulatorSession>& session : sessions)
            session->InvokeAsync(event, address, content);
    } else if (event == QLatin1String("RawSmsPduReceived")) {
        for (const QSharedPointer<EmulatorSession>& session : sessions)
            session->InvokeAsync(event, arguments.trimmed());
    } else {
        Print(QStringLiteral("error: unknown event ") + name + QStringLiteral(" (")
            + EventNames().join(QStringLiteral(", ")) + QLatin1Char(')'));
        return false;
    }
    Print(QStringLiteral("sent ") + event);
    return true;
}

void DeviceEmulator::Show()
{
    QVector<Property> properties;
    QMap<QString, QString> reports;
    int links;
    {
        // Everything is copied in one locked step, so the printed links, values and reports belong
        // to the same moment, and printing does not hold up the link threads.
        std::lock_guard<std::mutex> guard(lock_);
        properties = properties_;
        reports = reports_;
        links = sessions_.size();
    }
    Print(QStringLiteral("Links: ") + QString::number(links));
    for (const Property& property : properties)
        Print(QStringLiteral("  ") + property.name + QStringLiteral(" (") + TypeName(property.type)
            + QStringLiteral(") = ") + FormatValue(property.type, property.value));
    Print(QStringLiteral("Reported by the devices:"));
    // QMap iterates by key, so reports come out sorted by operation name, not by arrival.
    for (auto it = reports.constBegin(); it != reports.constEnd(); ++it)
        Print(QStringLiteral("  ") + it.key() + QStringLiteral(" = ") + it.value());
}

// Runs one command line and tells whether it was accepted, which LoadScenario relies on to stop.
// Blank lines and lines starting with "#" count as success, so scenario files may contain them.
bool DeviceEmulator::Execute(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
        return true;
    const int first = trimmed.indexOf(QLatin1Char(' '));
    const QString command = (first < 0 ? trimmed : trimmed.left(first)).toLower();
    const QString rest = first < 0 ? QString() : trimmed.mid(first + 1);
    if (command == QLatin1String("set") || command == QLatin1String("event")) {
        const QString restTrimmed = rest.trimmed();
        // "set Title My  Net" leaves "Title My  Net" here; the blank at 5 ends the name, and the
        // value is "My  Net" with both blanks.
        const int second = restTrimmed.indexOf(QLatin1Char(' '));
        const QString name = second < 0 ? restTrimmed : restTrimmed.left(second);
        // A text keeps its inner blanks; an empty rest sets an empty text.
        const QString value = second < 0 ? QString() : restTrimmed.mid(second + 1);
        if (name.isEmpty()) {
            Print(QStringLiteral("error: ") + command + QStringLiteral(" needs a name"));
            return false;
        }
        return command == QLatin1String("set") ? SetProperty(name, value) : SendEvent(name, value);
    }
    if (command == QLatin1String("push")) {
        for (const QSharedPointer<EmulatorSession>& session : Sessions())
            PushAll(*session);
        Print(QStringLiteral("pushed"));
        return true;
    }
    if (command == QLatin1String("show")) {
        Show();
        return true;
    }
    if (command == QLatin1String("help")) {
        Print(QString::fromLatin1(kHelp));
        return true;
    }
    Print(QStringLiteral("error: unknown command ") + command + QStringLiteral(" (try help)"));
    return false;
}

// Feeds the file to Execute line by line and stops at the first one refused. Commands before it
// have already taken effect and are not undone.
bool DeviceEmulator::LoadScenario(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read ") + path;
        return false;
    }
    QTextStream stream(&file);
    // Set before the first read, so non-ASCII text does not depend on the locale.
    stream.setCodec("UTF-8");
    int number = 0;
    while (!stream.atEnd()) {
        const QString line = stream.readLine();
        // Counted before the line runs and for blank and comment lines too, so the error shows the
        // number an editor shows, starting from 1.
        ++number;
        if (!Execute(line)) {
            *error = path + QLatin1Char(':') + QString::number(number) + QStringLiteral(": cannot run: ") + line;
            return false;
        }
    }
    return true;
}

}
