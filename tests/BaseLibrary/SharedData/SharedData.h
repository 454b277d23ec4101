#pragma once

#include <QObject>
#include <QString>

// Objects the language makes one per process, each library and module binding its own uses of them.
namespace SharedData {

inline int& InlineStatic()
{
    static int value = 0;
    return value;
}

template <typename T>
struct Registry
{
    static int entries;
};
template <typename T>
int Registry<T>::entries = 0;

inline QString InlineText()
{
    return QStringLiteral("one text for every library");
}

// Defined by the first library only.
extern int variable;

class Announcer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};

struct Addresses
{
    int* inlineStatic;
    int* templateStatic;
    int* variable;
    const QMetaObject* metaObject;
};

Addresses First();
Addresses Second();
QString FirstText();

}

// The module's entries, found by name.
extern "C" typedef SharedData::Addresses (*SharedDataModuleAddresses)();
extern "C" typedef void (*SharedDataModuleTextFunction)(QString* text);
