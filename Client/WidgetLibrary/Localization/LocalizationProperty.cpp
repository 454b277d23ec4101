#include "Localization/LocalizationProperty.h"

namespace Tovik {
namespace Localization {

QVector<LocalizationProperty*> LocalizationProperty::Properties;
QMap<QString, LocalizationProperty*> LocalizationProperty::PropertiesMap;

LocalizationProperty::LocalizationProperty() { Properties.append(this); }

LocalizationProperty::LocalizationProperty(const LocalizationProperty& other)
    : data_(other.data_)
{
}

LocalizationProperty& LocalizationProperty::operator=(const LocalizationProperty& other)
{
    data_ = other.data_;
    return *this;
}

LocalizationProperty::~LocalizationProperty()
{
    const int index = Properties.lastIndexOf(this);
    if (index >= 0)
        Properties.remove(index);
    if (data_.isNull())
        return;
    // Only the entry that names this property goes: a copy or a second catalogue's member of the
    // same key leaving must not blank a text that is still registered.
    const auto entry = PropertiesMap.find(data_->key);
    if (entry == PropertiesMap.end() || entry.value() != this)
        return;
    for (LocalizationProperty* other : qAsConst(Properties)) {
        if (!other->data_.isNull() && other->data_->keyHash == data_->keyHash && other->data_->key == data_->key) {
            entry.value() = other;
            return;
        }
    }
    PropertiesMap.erase(entry);
}

}
}
