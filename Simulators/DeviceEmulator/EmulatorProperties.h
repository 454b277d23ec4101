#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace DeviceEmulatorSimulator {

// How a value travels to the devices: text, 32-bit int (enumerations and flags too), double, bool,
// or a list of texts; an event has arguments of its own and no stored value.
enum class ValueType
{
    Text,
    Int,
    Double,
    Bool,
    TextList
};

struct Property
{
    QString name;
    ValueType type;
    QVariant value;
    // Pushed after the plain values, so that the device sees every setting before it acts.
    int pushRank;
};

// The properties of the emulated modem and Wi-Fi adapter, with the defaults of a ready modem that has
// a SIM, a network and an operator, and of a Wi-Fi adapter that sees two networks.
QVector<Property> DefaultProperties();

// The events that carry no stored value.
QStringList EventNames();

// Parses a console text into a value of the type; false when it does not fit.
bool ParseValue(ValueType type, const QString& text, QVariant* value);
QString FormatValue(ValueType type, const QVariant& value);
QString TypeName(ValueType type);

}
