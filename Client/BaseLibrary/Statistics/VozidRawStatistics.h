/*
 * Defines a usage record whose counters come from one macro list. The class expands the list to
 * declare its members, and the implementation expands it again to reset, copy, add, subtract,
 * compare and convert them. An entry added to the list therefore reaches all of these at once. Its
 * place matters for messages, where each value is known only by position: inserting or moving an
 * entry shifts the values after it for a reader with the old list. The variant map goes by name
 * and does not depend on the order.
 */
#pragma once

#include "Communication/ProtocolMessage.h"

#include <QMap>
#include <QString>
#include <QVariant>

// The 29 counters in wire order: X(type, name). The four OpenTicks counters are unsigned.
#define TOVIK_VOZID_COUNTERS(X)                                                                                        \
    X(qint32, OpenCount_MainWindowFromShortcut)                                                                        \
    X(qint32, OpenCount_MainWindowFromTrayIcon)                                                                        \
    X(qint32, ButtonClicks_MainWindow_DeviceOff)                                                                       \
    X(qint32, ButtonClicks_MainWindow_DeviceOn)                                                                        \
    X(qint32, ButtonClicks_MainWindow_WifiOff)                                                                         \
    X(qint32, ButtonClicks_MainWindow_WifiOn)                                                                          \
    X(qint32, ButtonClicks_MainWindow_Scan)                                                                            \
    X(qint32, ButtonClicks_MainWindow_ConnectFromReadyToConnect)                                                       \
    X(qint32, ButtonClicks_MainWindow_ConnectFromAutoconnect)                                                          \
    X(qint32, ButtonClicks_MainWindow_StartService)                                                                    \
    X(qint32, ButtonClicks_MainWindow_Activation)                                                                      \
    X(qint32, ButtonClicks_MainWindow_SelfCare)                                                                        \
    X(qint32, ButtonClicks_MainWindow_Settings)                                                                        \
    X(qint32, MenuItemClicks_MainMenu_Open)                                                                            \
    X(qint32, MenuItemClicks_MainMenu_Settings)                                                                        \
    X(qint32, MenuItemClicks_MainMenu_SelfCare)                                                                        \
    X(qint32, MenuItemClicks_MainMenu_WimaxOff)                                                                        \
    X(qint32, MenuItemClicks_MainMenu_WimaxOn)                                                                         \
    X(qint32, MenuItemClicks_MainMenu_WifiOn)                                                                          \
    X(qint32, MenuItemClicks_MainMenu_WifiWimaxOff)                                                                    \
    X(qint32, MenuItemClicks_MainMenu_Exit)                                                                            \
    X(qint32, ButtonClicks_UpdateWindow_CheckForUpdates_Accept)                                                        \
    X(qint32, ButtonClicks_UpdateWindow_CheckForUpdates_Reject)                                                        \
    X(qint32, ButtonClicks_UpdateWindow_Downloading_Cancel)                                                            \
    X(quint32, OpenTicks_MainWindow)                                                                                   \
    X(quint32, OpenTicks_NetworkTab)                                                                                   \
    X(quint32, OpenTicks_SettingsTab)                                                                                  \
    X(quint32, OpenTicks_AboutTab)                                                                                     \
    X(qint32, SumSecondsBeforeClick_ConnectFromAutoconnect)

namespace Tovik {
namespace Statistics {

// One user's client-usage counters for one counting period.
class VozidRawStatistics
{
public:
    // Starts with empty strings and zero counters, through Init.
    VozidRawStatistics();
    VozidRawStatistics(const VozidRawStatistics& other);
    // Copies both strings and all counters; assigning a record to itself changes nothing.
    VozidRawStatistics& operator=(const VozidRawStatistics& other);
    ~VozidRawStatistics();

    // Begins a new count for the given user and language: whatever was counted before is lost, so
    // take a copy first if it is still needed.
    void Init(const QString& userInstallationId, const QString& currentLanguage);
    // Counters wrap at their type's range.
    void Increase(const VozidRawStatistics& other);
    // Takes other's counters away from this record and leaves both strings alone. Nothing stops at
    // zero: a signed counter may turn negative, and an unsigned one wraps to a large value.
    void Decrease(const VozidRawStatistics& other);

    // Returns a separate map with one entry per counter plus the two strings; later changes to the
    // record do not reach it.
    QMap<QString, QVariant> ToVariantMap() const;
    // Accepts partial maps: absent or unconvertible counters become 0 and absent strings become
    // empty. The result is a full record, not an update of an existing one.
    static VozidRawStatistics FromVariantMap(const QMap<QString, QVariant>& map);

    // Compares the strings as well as the counters, so equal counts for different users or
    // languages are unequal.
    bool operator==(const VozidRawStatistics& other) const;

    // Both strings are written ahead of the counters in a message and must be read first.
    QString UserInstallationId;
    QString CurrentLanguage;
// Makes each list entry a public member, so X(quint32, OpenTicks_AboutTab) becomes "quint32
// OpenTicks_AboutTab;".
#define TOVIK_DECLARE_COUNTER(type, name) type name;
    TOVIK_VOZID_COUNTERS(TOVIK_DECLARE_COUNTER)
#undef TOVIK_DECLARE_COUNTER

    friend Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& m, const VozidRawStatistics& v)
    {
        return Serialize(m, v);
    }
    friend Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& m, VozidRawStatistics& v)
    {
        // Overwrites v field by field; if reading throws part way, v holds a mix of new and old
        // values.
        return Deserialize(m, v);
    }

private:
    static Communication::ProtocolMessage& Serialize(Communication::ProtocolMessage& m, const VozidRawStatistics& v);
    static Communication::ProtocolMessage& Deserialize(Communication::ProtocolMessage& m, VozidRawStatistics& v);
};

}
}

// Makes the type known to QVariant and qMetaTypeId, which the converter registration relies on. It
// has to stand outside the namespaces and needs the public default constructor, copy constructor
// and destructor.
Q_DECLARE_METATYPE(Tovik::Statistics::VozidRawStatistics)
