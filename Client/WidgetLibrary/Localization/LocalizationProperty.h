#pragma once

#include <QHash>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QVector>

namespace Tovik {
namespace Localization {

struct LocalizationPropertyData
{
    LocalizationPropertyData(const QString& itsKey, const QString& itsText)
        : key(itsKey)
        , text(itsText)
        , defaultText(itsText)
        , keyHash(qHash(itsKey))
    {
    }

    const QString key;
    QString text;
    // The text the key was registered with: the English catalogue's, which every language's
    // catalogue derives from and replaces texts of.
    const QString defaultText;
    // The registry is searched by key at every registration: most entries are told apart by this.
    const uint keyHash;
};

// One reference to a catalogue text. Copies share the data, so a text changed through one is
// changed for every property of that key. GUI thread only.
class LocalizationProperty
{
public:
    // Listed in Properties; the data stays null until the key is registered.
    LocalizationProperty();
    // Shares the other's data; copies are not listed.
    LocalizationProperty(const LocalizationProperty& other);
    LocalizationProperty& operator=(const LocalizationProperty& other);
    // Leaves Properties; when PropertiesMap names this property for its key, the entry moves to
    // another listed property of the key, or goes when there is none.
    ~LocalizationProperty();

    QSharedPointer<LocalizationPropertyData>& GetData() { return data_; }
    const QSharedPointer<LocalizationPropertyData>& GetData() const { return data_; }
    void SetData(const QSharedPointer<LocalizationPropertyData>& data) { data_ = data; }

    // The registry of the process, read and changed by the catalogues of every client library:
    // every listed property in order of construction, and per key the property that answers
    // lookups (the first one registered with it).
    static QVector<LocalizationProperty*> Properties;
    static QMap<QString, LocalizationProperty*> PropertiesMap;

private:
    QSharedPointer<LocalizationPropertyData> data_;
};

}
}
