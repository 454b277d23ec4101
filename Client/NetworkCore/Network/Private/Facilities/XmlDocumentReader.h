#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QString>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// Parses the XML files the device library reads (operator tables of the content folder, the
// decrypted profile store) into a tree, refusing what would let a file cost unbounded time or
// stack: a document type declaration (its entities could expand without limit) and elements
// nested deeper than MaxDepth. Static functions only; re-entrant.
class XmlDocumentReader
{
public:
    XmlDocumentReader() = delete;

    static const int MaxDepth = 64;

    // Bytes in any encoding the parser detects (byte-order mark or declaration, else UTF-8).
    static bool Parse(const QByteArray& bytes, QDomDocument* document);
    static bool Parse(const QString& text, QDomDocument* document);

    // The one element of that name anywhere below scope; a null element when there is none or
    // there are several.
    static QDomElement FindSingleElement(const QDomDocument& scope, const QString& name);
    static QDomElement FindSingleElement(const QDomElement& scope, const QString& name);

private:
    template <typename Source> static bool IsAcceptable(const Source& source);
};

} // namespace Facilities
} // namespace Private
} // namespace Network
} // namespace Tovik
