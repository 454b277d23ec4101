// lunetra-reg: shows and changes the registry hives of one run-time root.
#include "Platform/Paths.h"
#include "Platform/Registry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>

using Platform::Registry;

namespace {

// A command line it cannot run: one line that says what is wrong.
int Refuse(const QString& what)
{
    std::fprintf(stderr, "lunetra-reg: %s (see --help)\n", what.toLocal8Bit().constData());
    return 2;
}

// What a command takes, as the usage writes it, and how many arguments that is (at least, at most).
struct Command
{
    const char* name;
    const char* arguments;
    int least;
    int most;
};
const Command kCommands[] = {
    {"dump", "machine|user [KEY]", 1, 2},
    {"get", "machine|user KEY NAME", 3, 3},
    {"set", "machine|user KEY NAME dword|qword|sz|hex:TYPE VALUE", 5, 5},
    {"delete", "machine|user KEY [NAME]", 2, 3},
};

int Usage(FILE* out = stderr, int code = 2)
{
    std::fprintf(out,
        "usage: lunetra-reg [--root DIR] COMMAND\n"
        "  dump   machine|user [KEY]\n"
        "  get    machine|user KEY NAME\n"
        "  set    machine|user KEY NAME dword|qword|sz|hex:TYPE VALUE\n"
        "  delete machine|user KEY [NAME]     (without NAME: the key and its sub-keys)\n"
        "KEY is a path of names joined by '\\'; dword and qword take decimal or 0x-hex numbers,\n"
        "hex:TYPE takes the bytes in hexadecimal.\n");
    return code;
}

QString Show(const Registry::Value& v)
{
    QString text = (v.name.isEmpty() ? QStringLiteral("@") : v.name) + QStringLiteral(" = ")
        + Registry::TypeName(v.type) + QLatin1Char(' ');
    if (v.type == Registry::TypeDword && v.data.size() == 4) {
        uint32_t x = static_cast<uchar>(v.data[0]) | static_cast<uchar>(v.data[1]) << 8
            | static_cast<uchar>(v.data[2]) << 16 | static_cast<uint32_t>(static_cast<uchar>(v.data[3])) << 24;
        text += QString::number(x);
    } else if (v.type == Registry::TypeQword && v.data.size() == 8) {
        uint64_t x = 0;
        for (int i = 7; i >= 0; --i)
            x = x << 8 | static_cast<uchar>(v.data[i]);
        text += QString::number(x);
    } else if (v.type == Registry::TypeString || v.type == Registry::TypeExpandString) {
        text += QLatin1Char('"') + Registry::DecodeString(v.data) + QLatin1Char('"');
    } else {
        text += QString::fromLatin1(v.data.toHex());
    }
    return text;
}

void Dump(Registry::Hive hive, const QString& key)
{
    std::printf("[%s]\n", key.toUtf8().constData());
    for (const Registry::Value& v : Registry::Values(hive, key))
        std::printf("%s\n", Show(v).toUtf8().constData());
    for (const QString& sub : Registry::SubKeys(hive, key))
        Dump(hive, key.isEmpty() ? sub : key + QLatin1Char('\\') + sub);
}

bool ParseData(const QString& type, const QString& text, uint32_t* typeOut, QByteArray* data)
{
    bool ok = false;
    if (type == QLatin1String("dword")) {
        const uint32_t v = text.toUInt(&ok, 0);
        *typeOut = Registry::TypeDword;
        *data = Registry::EncodeDword(v);
    } else if (type == QLatin1String("qword")) {
        const uint64_t v = text.toULongLong(&ok, 0);
        *typeOut = Registry::TypeQword;
        *data = Registry::EncodeQword(v);
    } else if (type == QLatin1String("sz")) {
        ok = true;
        *typeOut = Registry::TypeString;
        *data = Registry::EncodeString(text);
    } else if (type.startsWith(QLatin1String("hex:"))) {
        *typeOut = type.mid(4).toUInt(&ok);
        *data = QByteArray::fromHex(text.toLatin1());
        ok = ok && data->toHex() == text.toLatin1().toLower();
    }
    return ok;
}

}

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    if (!args.isEmpty() && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")))
        return Usage(stdout, 0);
    if (!args.isEmpty() && args[0] == QLatin1String("--root")) {
        if (args.size() < 2)
            return Refuse(QStringLiteral("--root needs a folder"));
        Platform::Paths::SetRoot(args[1]);
        args = args.mid(2);
    }
    if (!args.isEmpty() && args[0].startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "lunetra-reg: unknown option %s\n", args[0].toLocal8Bit().constData());
        return Usage();
    }
    if (args.isEmpty())
        return Refuse(QStringLiteral("no command given"));
    const QString command = args[0];
    const Command* known = nullptr;
    for (const Command& candidate : kCommands)
        if (command == QLatin1String(candidate.name))
            known = &candidate;
    if (!known)
        return Refuse(QStringLiteral("unknown command ") + command);
    // Named whole, so the person sees what is missing or left over.
    const int given = static_cast<int>(args.size()) - 1;
    if (given < known->least || given > known->most)
        return Refuse(QStringLiteral("%1 takes %2 (%3 %4 given)")
                          .arg(command, QLatin1String(known->arguments))
                          .arg(given)
                          .arg(given == 1 ? QStringLiteral("argument") : QStringLiteral("arguments")));
    Registry::Hive hive;
    if (args[1] == QLatin1String("machine"))
        hive = Registry::LocalMachine;
    else if (args[1] == QLatin1String("user"))
        hive = Registry::CurrentUser;
    else
        return Refuse(QStringLiteral("the hive is machine or user, not ") + args[1]);
    const QString key = args.value(2);

    if (command == QLatin1String("dump")) {
        if (!Registry::KeyExists(hive, key)) {
            std::fprintf(stderr, "no such key\n");
            return 1;
        }
        Dump(hive, key);
        return 0;
    }
    if (command == QLatin1String("get") && args.size() == 4) {
        Registry::Value v;
        if (!Registry::GetValue(hive, key, args[3], &v)) {
            std::fprintf(stderr, "no such value\n");
            return 1;
        }
        std::printf("%s\n", Show(v).toUtf8().constData());
        return 0;
    }
    if (command == QLatin1String("set") && args.size() == 6) {
        uint32_t type = 0;
        QByteArray data;
        if (!ParseData(args[4], args[5], &type, &data))
            return Refuse(QStringLiteral("%1 is not a value of the type %2").arg(args[5], args[4]));
        if (!Registry::SetValue(hive, key, args[3], type, data)) {
            std::fprintf(stderr, "cannot write %s\n", Registry::HivePath(hive).toUtf8().constData());
            return 1;
        }
        return 0;
    }
    if (command == QLatin1String("delete") && (args.size() == 3 || args.size() == 4)) {
        const bool ok = args.size() == 4 ? Registry::DeleteValue(hive, key, args[3]) : Registry::DeleteKey(hive, key);
        if (!ok) {
            std::fprintf(stderr, "nothing deleted\n");
            return 1;
        }
        return 0;
    }
    return Usage();
}
