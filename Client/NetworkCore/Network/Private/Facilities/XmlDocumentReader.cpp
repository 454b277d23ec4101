/*
 * Checks XML with a streaming pass before building a document tree from it, and looks up elements
 * that must be unique. Both Parse overloads run IsAcceptable first, so refused input never reaches
 * setContent.
 */
#include "Network/Private/Facilities/XmlDocumentReader.h"

#include <QDomNodeList>
#include <QXmlStreamReader>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

QDomElement Single(const QDomNodeList& found) { return found.size() == 1 ? found.at(0).toElement() : QDomElement(); }

}

template <typename Source> bool XmlDocumentReader::IsAcceptable(const Source& source)
{
    QXmlStreamReader reader(source);
    // Matches the false given to setContent: a prefixed name stays one plain string in both
    // passes, and an undeclared prefix is no error.
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return false;
        case QXmlStreamReader::StartElement:
            // The root is depth 1, so 64 nested levels pass and the 65th is refused at its start
            // tag.
            if (++depth > MaxDepth)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    // atEnd() is also true after a parse error, so ill-formed input leaves the loop too and is
    // told apart here.
    return !reader.hasError();
}

bool XmlDocumentReader::Parse(const QByteArray& bytes, QDomDocument* document)
{
    return IsAcceptable(bytes) && document->setContent(bytes, false);
}

bool XmlDocumentReader::Parse(const QString& text, QDomDocument* document)
{
    return IsAcceptable(text) && document->setContent(text, false);
}

QDomElement XmlDocumentReader::FindSingleElement(const QDomDocument& scope, const QString& name)
{
    return Single(scope.elementsByTagName(name));
}

QDomElement XmlDocumentReader::FindSingleElement(const QDomElement& scope, const QString& name)
{
    return Single(scope.elementsByTagName(name));
}

} // namespace Facilities
} // namespace Private
} // namespace Network
} // namespace Tovik
