#include "Network/Private/NetworkProfileStoreFormat.h"

#include "Communication/ProtocolMessage.h"
#include "Network/Private/Facilities/GsmUtils.h"
#include "Network/Private/Facilities/XmlDocumentReader.h"

#include <QBuffer>
#include <QDomNodeList>
#include <QXmlStreamWriter>

namespace Tovik {
namespace Network {
namespace Private {

using Facilities::GsmUtils;
using Facilities::XmlDocumentReader;

namespace {

const QString kId = QStringLiteral("Id");
const QString kName = QStringLiteral("Name");
const QString kAccessString = QStringLiteral("AccessString");
const QString kNumber = QStringLiteral("Number");
const QString kUserName = QStringLiteral("UserName");
const QString kPassword = QStringLiteral("Password");

bool IsXmlCharacter(uint code)
{
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF)
        || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// A control character or a lone surrogate would make the whole document unreadable.
QString XmlText(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            result.append(c);
            result.append(text.at(++i));
        } else if (!c.isSurrogate() && IsXmlCharacter(c.unicode())) {
            result.append(c);
        }
    }
    return result;
}

void WriteAttribute(QXmlStreamWriter& writer, const QString& name, const QString& value)
{
    const QString text = XmlText(value);
    if (!text.isEmpty())
        writer.writeAttribute(name, text);
}

}

QMap<unsigned int, NetworkProfile> ReadOperatorProfiles(const QByteArray& xml, const NetworkProfile& defaultProfile)
{
    QMap<unsigned int, NetworkProfile> profiles;
    GsmUtils::ReadNetworkEntries(xml, QStringLiteral("Profiles"), QStringLiteral("Profile"),
        [&](unsigned int networkId, const QString& name, const QDomElement& element) {
            NetworkProfile profile = defaultProfile;
            profile.SetName(name);
            profile.SetAuto();
            const QString apn = element.attribute(kAccessString);
            const QString number = element.attribute(kNumber);
            const QString userName = element.attribute(kUserName);
            const QString password = element.attribute(kPassword);
            if (!apn.isEmpty())
                profile.SetApn(apn);
            if (!number.isEmpty())
                profile.SetNumber(number);
            if (!userName.isEmpty())
                profile.SetUserName(userName);
            if (!password.isEmpty())
                profile.SetPassword(password);
            profiles.insert(networkId, profile);
        });
    return profiles;
}

QByteArray WriteUserStore(const QString& activeProfileId, const QMap<QString, NetworkProfile>& customProfiles)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    writer.setCodec("UTF-8");
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(1);
    writer.writeStartElement(QStringLiteral("NetworkProfiles"));
    writer.writeStartElement(QStringLiteral("ActiveProfileId"));
    const QString active = XmlText(activeProfileId);
    if (!active.isEmpty())
        writer.writeCharacters(active);
    writer.writeEndElement();
    writer.writeStartElement(QStringLiteral("CustomProfiles"));
    for (const NetworkProfile& profile : customProfiles) {
        writer.writeStartElement(QStringLiteral("CustomProfile"));
        WriteAttribute(writer, kId, profile.GetId());
        WriteAttribute(writer, kName, profile.GetName());
        WriteAttribute(writer, kAccessString, profile.GetApn());
        WriteAttribute(writer, kNumber, profile.GetNumber());
        WriteAttribute(writer, kUserName, profile.GetUserName());
        WriteAttribute(writer, kPassword, profile.GetPassword());
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    // The writer puts a line end before every element, the first one included.
    if (bytes.startsWith('\n'))
        bytes.remove(0, 1);
    return bytes;
}

std::optional<NetworkProfileStoreContent> ReadUserStore(const QByteArray& plainText)
{
    const int end = plainText.indexOf('\0');
    const QString text = QString::fromUtf8(plainText.constData(), end < 0 ? plainText.size() : end);
    QDomDocument document;
    if (!XmlDocumentReader::Parse(text, &document))
        return std::nullopt;
    const QDomElement root = XmlDocumentReader::FindSingleElement(document, QStringLiteral("NetworkProfiles"));
    if (root.isNull())
        return std::nullopt;
    NetworkProfileStoreContent content;
    const QDomElement active = XmlDocumentReader::FindSingleElement(root, QStringLiteral("ActiveProfileId"));
    if (!active.isNull()) {
        content.hasActiveProfileId = true;
        content.activeProfileId = active.text();
    }
    const QDomElement custom = XmlDocumentReader::FindSingleElement(root, QStringLiteral("CustomProfiles"));
    if (!custom.isNull()) {
        const QDomNodeList found = custom.elementsByTagName(QStringLiteral("CustomProfile"));
        for (int i = 0; i < found.size(); ++i) {
            const QDomElement element = found.at(i).toElement();
            NetworkProfile profile(element.attribute(kId));
            profile.SetName(element.attribute(kName));
            profile.SetApn(element.attribute(kAccessString));
            profile.SetNumber(element.attribute(kNumber));
            profile.SetUserName(element.attribute(kUserName));
            profile.SetPassword(element.attribute(kPassword));
            content.customProfiles.insert(profile.GetId(), profile);
        }
    }
    return content;
}

std::optional<NetworkProfileStoreContent> ReadLegacyStore(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    NetworkProfileStoreContent content;
    Communication::ProtocolMessage message;
    message.AppendBuffer(bytes);
    try {
        message >> content.activeProfileId >> content.customProfiles;
    } catch (const Communication::SerializationException&) {
        return std::nullopt;
    }
    content.hasActiveProfileId = true;
    for (auto it = content.customProfiles.begin(); it != content.customProfiles.end(); ++it) {
        if (it.value().IsAuto()) {
            content.customProfiles.erase(it);
            break;
        }
    }
    if (!content.customProfiles.contains(content.activeProfileId))
        content.activeProfileId.clear();
    return content;
}

}
}
}
