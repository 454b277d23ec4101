/*
 * Keeps a user's usage counters and converts them to and from a message or a variant map. Each
 * operation expands the TOVIK_VOZID_COUNTERS list with its own small macro, so all of them cover
 * the same counters in the same order. The message form depends on that order, while the map form
 * finds values by name.
 */
#include "Statistics/VozidRawStatistics.h"

namespace Tovik {
namespace Statistics {

using Communication::ProtocolMessage;

namespace {

// Reads a variant as T and falls back to T(), which is 0 for the counter types, when the value is
// missing or cannot be converted.
template <typename T> T Converted(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<T>())
        return value.value<T>();
    // convert() changes the variant in place, so it works on a copy. The text "12" becomes 12,
    // while "abc" gives 0.
    QVariant copy = value;
    if (!copy.isValid() || !copy.convert(qMetaTypeId<T>()))
        return T();
    return copy.value<T>();
}

// Client scripts hand the record over as a variant map.
const bool kConvertersRegistered = [] {
    // Registered during static initialization, so QVariant can convert between the two forms in
    // either direction.
    QMetaType::registerConverter<VozidRawStatistics, QVariantMap>(&VozidRawStatistics::ToVariantMap);
    QMetaType::registerConverter<QVariantMap, VozidRawStatistics>(&VozidRawStatistics::FromVariantMap);
    return true;
}();

// Counters go through int or uint variants, as the map form stores them.
template <typename T> using VariantTypeOf = typename std::conditional<std::is_signed<T>::value, int, uint>::type;

// Wrapping arithmetic without signed overflow.
template <typename T> T Wrap(quint64 value)
{
    // Keeps the low bits of the 64-bit result. For qint32, 2147483647 + 1 becomes -2147483648; for
    // quint32, 5 - 7 becomes 4294967294.
    return static_cast<T>(static_cast<typename std::make_unsigned<T>::type>(value));
}

}

VozidRawStatistics::VozidRawStatistics() { Init(QLatin1String(""), QLatin1String("")); }

// The counters are still indeterminate here; the assignment writes every one of them.
VozidRawStatistics::VozidRawStatistics(const VozidRawStatistics& other) { *this = other; }

VozidRawStatistics& VozidRawStatistics::operator=(const VozidRawStatistics& other)
{
    if (this == &other)
        return *this;
    UserInstallationId = other.UserInstallationId;
    CurrentLanguage = other.CurrentLanguage;
#define TOVIK_COPY(type, name) name = other.name;
    TOVIK_VOZID_COUNTERS(TOVIK_COPY)
#undef TOVIK_COPY
    return *this;
}

VozidRawStatistics::~VozidRawStatistics() = default;

void VozidRawStatistics::Init(const QString& userInstallationId, const QString& currentLanguage)
{
    UserInstallationId = userInstallationId;
    CurrentLanguage = currentLanguage;
// The counters have no initializers, so this expansion is what gives a default-constructed record
// its zeros.
#define TOVIK_ZERO(type, name) name = 0;
    TOVIK_VOZID_COUNTERS(TOVIK_ZERO)
#undef TOVIK_ZERO
}

void VozidRawStatistics::Increase(const VozidRawStatistics& other)
{
    // The identity fields are replaced, not checked: the sum carries the user and language of the
    // record added last.
    UserInstallationId = other.UserInstallationId;
    CurrentLanguage = other.CurrentLanguage;
// Negative values sign-extend to quint64, so the low 32 bits of the sum are still right: -1 + 3
// gives 2.
#define TOVIK_ADD(type, name) name = Wrap<type>(quint64(name) + quint64(other.name));
    TOVIK_VOZID_COUNTERS(TOVIK_ADD)
#undef TOVIK_ADD
}

void VozidRawStatistics::Decrease(const VozidRawStatistics& other)
{
// Only the counters change. Decrease after Increase with the same record restores the numbers, but
// not the earlier user and language.
#define TOVIK_SUB(type, name) name = Wrap<type>(quint64(name) - quint64(other.name));
    TOVIK_VOZID_COUNTERS(TOVIK_SUB)
#undef TOVIK_SUB
}

QMap<QString, QVariant> VozidRawStatistics::ToVariantMap() const
{
    QMap<QString, QVariant> map;
    map.insert(QStringLiteral("UserInstallationId"), UserInstallationId);
    map.insert(QStringLiteral("CurrentLanguage"), CurrentLanguage);
// #name turns the member name into the map key, so renaming a counter also changes the key that
// scripts see.
#define TOVIK_PUT(type, name) map.insert(QStringLiteral(#name), QVariant::fromValue<type>(name));
    TOVIK_VOZID_COUNTERS(TOVIK_PUT)
#undef TOVIK_PUT
    return map;
}

VozidRawStatistics VozidRawStatistics::FromVariantMap(const QMap<QString, QVariant>& map)
{
    VozidRawStatistics result;
    result.UserInstallationId = map.value(QStringLiteral("UserInstallationId")).toString();
    result.CurrentLanguage = map.value(QStringLiteral("CurrentLanguage")).toString();
// A missing key yields an invalid variant and so 0; keys that are not in the list are ignored.
#define TOVIK_GET(type, name) result.name = Converted<VariantTypeOf<type>>(map.value(QStringLiteral(#name)));
    TOVIK_VOZID_COUNTERS(TOVIK_GET)
#undef TOVIK_GET
    return result;
}

bool VozidRawStatistics::operator==(const VozidRawStatistics& other) const
{
    bool equal = UserInstallationId == other.UserInstallationId && CurrentLanguage == other.CurrentLanguage;
#define TOVIK_EQ(type, name) equal = equal && name == other.name;
    TOVIK_VOZID_COUNTERS(TOVIK_EQ)
#undef TOVIK_EQ
    return equal;
}

ProtocolMessage& VozidRawStatistics::Serialize(ProtocolMessage& m, const VozidRawStatistics& v)
{
    m << v.UserInstallationId << v.CurrentLanguage;
// Values go out without names or a count, so the reader must expand the same list.
#define TOVIK_WRITE(type, name) m << v.name;
    TOVIK_VOZID_COUNTERS(TOVIK_WRITE)
#undef TOVIK_WRITE
    return m;
}

ProtocolMessage& VozidRawStatistics::Deserialize(ProtocolMessage& m, VozidRawStatistics& v)
{
    m >> v.UserInstallationId >> v.CurrentLanguage;
#define TOVIK_READ(type, name) m >> v.name;
    TOVIK_VOZID_COUNTERS(TOVIK_READ)
#undef TOVIK_READ
    return m;
}

}
}
