/*
 * Forwards text operations to the wrapped node. The converted handle shares that node, so edits
 * made through it reach the document.
 */
#include "Scripting/Private/JsCharacterData.h"

#include <QDomCharacterData>

namespace Tovik {
namespace Scripting {
namespace Private {

JsCharacterData::JsCharacterData(const QDomNode& node)
    : JsNode(node)
{
}

JsCharacterData::~JsCharacterData() = default;

QString JsCharacterData::substringData(ulong offset, ulong count) const
{
    return node_.toCharacterData().substringData(offset, count);
}

void JsCharacterData::appendData(const QString& arg) { node_.toCharacterData().appendData(arg); }

void JsCharacterData::insertData(ulong offset, const QString& arg) { node_.toCharacterData().insertData(offset, arg); }

void JsCharacterData::deleteData(ulong offset, int count)
{
    node_.toCharacterData().deleteData(offset, static_cast<ulong>(count));
}

// Offsets start at 0: on "abcdef", offset 1, count 2 and "X" give "aXdef".
void JsCharacterData::replaceData(ulong offset, ulong count, const QString& arg)
{
    node_.toCharacterData().replaceData(offset, count, arg);
}

QString JsCharacterData::data() const { return node_.toCharacterData().data(); }

// Counts UTF-16 units, so a character outside the basic plane adds two.
ulong JsCharacterData::length() const { return static_cast<ulong>(node_.toCharacterData().length()); }

}
}
}
