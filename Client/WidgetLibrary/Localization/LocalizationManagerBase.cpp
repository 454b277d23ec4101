#include "Localization/LocalizationManagerBase.h"

#include "Localization/LocalizationProperty.h"
#include "System/Assert.h"
#include "System/Environment.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace Tovik {
namespace Localization {

const QString LocalizationManagerBase::EMPTY_STRING;

namespace {

// A key "Group_Name" lives as Name in [Group]; a key without "_" at the top level ([General]).
struct IniPlace
{
    QString group;
    QString name;
};

IniPlace PlaceOf(const QString& key)
{
    const int cut = key.indexOf(QLatin1Char('_'));
    if (cut < 0)
        return {QString(), key};
    return {key.left(cut), key.mid(cut + 1)};
}

// A file name from a catalogue must not pick up a file from wherever the client was started.
QString ResolvePath(const QString& path)
{
    if (QFileInfo(path).isAbsolute())
        return path;
    return QDir(System::Environment::GetCurrentApplicationDirectory()).filePath(path);
}

// The settings library reads an unquoted value with commas as a list: such a value was one text.
QString TextOf(const QVariant& value)
{
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

}

LocalizationManagerBase::LocalizationManagerBase(LANGUAGE language)
    : language_(language)
{
}

LocalizationManagerBase::~LocalizationManagerBase() = default;

const QString& LocalizationManagerBase::LookupValue(const QString& key)
{
    const auto it = LocalizationProperty::PropertiesMap.find(key);
    if (TOVIK_ALARM_IF(it == LocalizationProperty::PropertiesMap.end()))
        return EMPTY_STRING;
    if (TOVIK_ALARM_IF(it.value() == NULL))
        return EMPTY_STRING;
    const QSharedPointer<LocalizationPropertyData>& data = it.value()->GetData();
    if (TOVIK_ALARM_IF(data.isNull()))
        return EMPTY_STRING;
    return data->text;
}

void LocalizationManagerBase::Reset()
{
    for (LocalizationProperty* property : qAsConst(LocalizationProperty::Properties)) {
        if (!property->GetData().isNull())
            property->GetData()->text = QString();
    }
}

void LocalizationManagerBase::LoadFromFile(const QString& path)
{
    const QString resolved = ResolvePath(path);
    if (!QFileInfo(resolved).isFile())
        return;
    QSettings settings(resolved, QSettings::IniFormat);
    settings.setIniCodec("utf8");
    // A copy: nothing here adds or removes properties, but the registry is everyone's.
    const QVector<LocalizationProperty*> properties = LocalizationProperty::Properties;
    for (LocalizationProperty* property : properties) {
        QSharedPointer<LocalizationPropertyData>& data = property->GetData();
        if (data.isNull())
            continue;
        const IniPlace place = PlaceOf(data->key);
        settings.beginGroup(place.group);
        if (settings.contains(place.name))
            data->text = TextOf(settings.value(place.name));
        settings.endGroup();
    }
}

void LocalizationManagerBase::SaveToFile(const QString& path)
{
    QSettings settings(ResolvePath(path), QSettings::IniFormat);
    settings.setIniCodec("utf8");
    settings.clear();
    for (const LocalizationProperty* property : qAsConst(LocalizationProperty::Properties)) {
        const QSharedPointer<LocalizationPropertyData>& data = property->GetData();
        if (data.isNull())
            continue;
        const IniPlace place = PlaceOf(data->key);
        settings.beginGroup(place.group);
        settings.setValue(place.name, data->text);
        settings.endGroup();
    }
    settings.sync();
}

void LocalizationManagerBase::RegisterText(LocalizationProperty& property, const QString& key, const char* utf8Text)
{
    QMap<QString, LocalizationProperty*>& map = LocalizationProperty::PropertiesMap;
    // One search of the map finds the key or the place it goes.
    const auto entry = map.lowerBound(key);
    const bool listed = entry != map.end() && !(key < entry.key());
    // A key no listed property holds has no entry in the map: most registrations at start are of
    // new keys, and need not look at every property before them.
    if (!listed) {
        property.SetData(QSharedPointer<LocalizationPropertyData>::create(key, QString::fromUtf8(utf8Text)));
        map.insert(QMap<QString, LocalizationProperty*>::const_iterator(entry), key, &property);
        return;
    }
    const QVector<LocalizationProperty*>& properties = LocalizationProperty::Properties;
    // The property the map names holds the data every listed property of the key shares. When this
    // one was listed last, as a catalogue's member is, that property comes before it, and the search
    // from the first property would end at the same data.
    LocalizationProperty* const holder = entry.value();
    if (holder != nullptr && holder != &property && !properties.isEmpty() && properties.constLast() == &property) {
        const QSharedPointer<LocalizationPropertyData>& data = holder->GetData();
        if (!data.isNull() && data->key == key) {
            property.SetData(data);
            return;
        }
    }
    int end = properties.lastIndexOf(&property);
    if (end < 0)
        end = properties.size();
    const uint hash = qHash(key);
    for (int i = 0; i < end; ++i) {
        const QSharedPointer<LocalizationPropertyData>& data = properties.at(i)->GetData();
        if (!data.isNull() && data->keyHash == hash && data->key == key) {
            property.SetData(data);
            return;
        }
    }
    property.SetData(QSharedPointer<LocalizationPropertyData>::create(key, QString::fromUtf8(utf8Text)));
    entry.value() = &property;
}

void LocalizationManagerBase::ReplaceText(const QString& key, const char* utf8Text)
{
    // Every listed property of a key shares one text, which the property the map names holds.
    const auto entry = LocalizationProperty::PropertiesMap.constFind(key);
    if (entry != LocalizationProperty::PropertiesMap.constEnd()) {
        const QSharedPointer<LocalizationPropertyData>& data = entry.value()->GetData();
        if (!data.isNull() && data->key == key) {
            data->text = QString::fromUtf8(utf8Text);
            return;
        }
    }
    const uint hash = qHash(key);
    for (LocalizationProperty* property : qAsConst(LocalizationProperty::Properties)) {
        const QSharedPointer<LocalizationPropertyData>& data = property->GetData();
        if (!data.isNull() && data->keyHash == hash && data->key == key) {
            data->text = QString::fromUtf8(utf8Text);
            return;
        }
    }
    if (System::Assert::IsEnabled()) {
        System::StringBuilder text;
        text << TOVIK_SOURCE_FILE_NAME << "(" << __LINE__ << "):";
        text.WriteLine();
        text << "Cannot find localization property " << key;
        System::Assert::ShowAssertMessage(text);
    }
}

}
}
