#include "Update/Private/UpdateRegistry.h"

#include "Update/OrderConstraint.h"
#include "Update/StringConstraint.h"

#include "Platform/AtomicFile.h"
#include "Platform/Files.h"
#include "System/Assert.h"
#include "System/IO/File.h"
#include "System/IO/IOException.h"
#include "System/Logger.h"
#include "System/StringBuilder.h"
#include "System/Type.h"

#include <QDomDocument>
#include <QDomNodeList>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

#include <cerrno>

namespace Tovik {
namespace Update {
namespace Private {

UpdateRegistry::ConstraintMap UpdateRegistry::constantConstraints;

namespace {

// Registry documents are a few kilobytes deep at most; deeper nesting is refused before parsing.
const int kMaxElementDepth = 64;

QString ShortName() { return System::Type::GetShortName<UpdateRegistry>(); }

bool IsSafeRelativePath(const QString& path)
{
    if (path.contains(QLatin1Char(':')) || path.contains(QChar(0)) || path.startsWith(QLatin1Char('/'))
        || path.startsWith(QLatin1Char('\\')))
        return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    for (const QString& segment : path.split(separators)) {
        if (segment == QLatin1String(".."))
            return false;
    }
    return true;
}

bool IsHttpUrl(const QString& location)
{
    const QUrl url(location, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool ParseItemType(const QString& text, ITEM_TYPE& type)
{
    if (text.compare(QLatin1String("Package"), Qt::CaseInsensitive) == 0)
        type = ITEM_TYPE_Package;
    else if (text.compare(QLatin1String("Content"), Qt::CaseInsensitive) == 0)
        type = ITEM_TYPE_Content;
    else if (text.compare(QLatin1String("Updater"), Qt::CaseInsensitive) == 0)
        type = ITEM_TYPE_Updater;
    else
        return false;
    return true;
}

bool ParseInstallCondition(const QString& text, INSTALL_CONDITION& condition)
{
    if (text.compare(QLatin1String("Runtime"), Qt::CaseInsensitive) == 0)
        condition = INSTALL_CONDITION_Runtime;
    else if (text.compare(QLatin1String("NoService"), Qt::CaseInsensitive) == 0)
        condition = INSTALL_CONDITION_NoService;
    else if (text.compare(QLatin1String("Setup"), Qt::CaseInsensitive) == 0)
        condition = INSTALL_CONDITION_Setup;
    else
        return false;
    return true;
}

QString FormatConstraints(const UpdateRegistry::ConstraintMap& map)
{
    QStringList entries;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        entries.append(
            it.key() + QLatin1Char('(') + (it.value() ? it.value()->ToString() : QString()) + QLatin1Char(')'));
    return QLatin1Char('[') + entries.join(QStringLiteral(", ")) + QLatin1Char(']');
}

bool IsSatisfied(const QString& name, const QString& value, const UpdateRegistry::ConstraintMap& constants,
    const UpdateRegistry::ConstraintMap* set)
{
    auto constant = constants.constFind(name);
    if (constant != constants.constEnd() && constant.value() && constant.value()->Check(value))
        return true;
    if (set == nullptr)
        return false;
    auto fromSet = set->constFind(name);
    return fromSet != set->constEnd() && fromSet.value() && fromSet.value()->Check(value);
}

bool Holds(const QMap<QString, QString>& constraints, const UpdateRegistry::ConstraintMap& constants,
    const UpdateRegistry::ConstraintMap* set)
{
    for (auto it = constraints.constBegin(); it != constraints.constEnd(); ++it) {
        if (!IsSatisfied(it.key(), it.value(), constants, set))
            return false;
    }
    return true;
}

bool IsNewer(const UpdateItem& local, const UpdateItem& index)
{
    if (local.hasVersion && index.hasVersion)
        return local.version < index.version;
    return local.md5 != index.md5;
}

}

UpdateRegistry::UpdateRegistry() = default;

void UpdateRegistry::Clear()
{
    entryCommand.clear();
    items.clear();
    certificates.clear();
}

bool UpdateRegistry::LoadFromXml(const QString& text, bool logConstraints)
{
    Clear();
    if (logConstraints)
        LogConstraints();
    if (text.isEmpty())
        return true;
    if (!ParseXml(text)) {
        Clear();
        return false;
    }
    return true;
}

void UpdateRegistry::LogConstraints() const
{
    TOVIK_LOG_INFO(ShortName() << ": Loading an XML with the following constraints: ");
    for (const ConstraintMap& set : constraintSets) {
        if (!set.isEmpty())
            TOVIK_LOG_INFO(FormatConstraints(set));
    }
    TOVIK_LOG_INFO("Constant Constraints: " << FormatConstraints(constantConstraints));
}

bool UpdateRegistry::ParseXml(const QString& text)
{
    // Checked with a streaming reader first: no document type declarations (entity expansion)
    // and a bounded depth reach the tree parser.
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            reader.raiseError(QStringLiteral("document type declarations are not accepted"));
            break;
        }
        if (token == QXmlStreamReader::StartElement && ++depth > kMaxElementDepth) {
            reader.raiseError(QStringLiteral("elements nested too deeply"));
            break;
        }
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    QString message;
    int line = 0;
    int column = 0;
    if (reader.hasError()) {
        message = reader.errorString();
        line = static_cast<int>(reader.lineNumber());
        column = static_cast<int>(reader.columnNumber());
    }
    if (!reader.hasError()) {
        QDomDocument document;
        if (document.setContent(text, false, &message, &line, &column))
            return ParseDocument(document);
    }
    TOVIK_LOG_ERROR(
        ShortName() << ": XML contains error (" << message << ") at line " << line << ", column " << column);
    return false;
}

bool UpdateRegistry::ParseDocument(const QDomDocument& document)
{
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("UpdateRegistry")) {
        TOVIK_LOG_ERROR(ShortName() << ": XML error: wrong root tag name: " << root.tagName());
        return false;
    }
    struct Section
    {
        const char* container;
        const char* element;
        bool (UpdateRegistry::*parse)(const QDomElement&);
    };
    const Section sections[] = {
        {"EntryActions", "EntryAction", &UpdateRegistry::ParseEntryAction},
        {"Items", "Item", &UpdateRegistry::ParseItem},
        {"Certs", "Cert", &UpdateRegistry::ParseCertificate},
    };
    for (const Section& section : sections) {
        const QDomNodeList containers = document.elementsByTagName(QLatin1String(section.container));
        if (containers.isEmpty())
            continue;
        if (containers.size() > 1) {
            TOVIK_LOG_ERROR(ShortName() << ": XML error: wrong number of " << section.container
                                        << " elements: " << containers.size());
            return false;
        }
        const QDomNodeList elements = containers.at(0).toElement().elementsByTagName(QLatin1String(section.element));
        for (int i = 0; i < elements.size(); ++i) {
            if (!(this->*section.parse)(elements.at(i).toElement()))
                return false;
        }
    }
    return true;
}

QMap<QString, QString> UpdateRegistry::ParseConstraints(const QDomElement& element)
{
    QMap<QString, QString> constraints;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        constraints.insert(child.tagName(), child.text());
    return constraints;
}

bool UpdateRegistry::ParseEntryAction(const QDomElement& element)
{
    const QString command = element.firstChildElement(QStringLiteral("Command")).text();
    const QMap<QString, QString> constraints =
        ParseConstraints(element.firstChildElement(QStringLiteral("Constraints")));
    if (!CheckConstraints(constraints))
        return true;
    if (!entryCommand.isEmpty()) {
        TOVIK_LOG_ERROR(ShortName() << ": Multiple entry action for the same constraints");
        return false;
    }
    entryCommand = command;
    return true;
}

bool UpdateRegistry::ParseItem(const QDomElement& element)
{
    UpdateItem item;
    QString id;
    QString typeText;
    QMap<QString, QString> constraints;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.tagName();
        const QString text = child.text();
        if (name == QLatin1String("Id")) {
            id = text;
        } else if (name == QLatin1String("Type")) {
            typeText = text;
            ParseItemType(text, item.type);
        } else if (name == QLatin1String("Version")) {
            item.hasVersion = true;
            item.version = System::Version(text);
        } else if (name == QLatin1String("Md5")) {
            item.md5 = text;
        } else if (name == QLatin1String("Path")) {
            item.path = text;
        } else if (name == QLatin1String("InstallCondition")) {
            ParseInstallCondition(text, item.installCondition);
        } else if (name == QLatin1String("HiddenUpdate")) {
            if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
                item.hidden = true;
        } else if (name == QLatin1String("Signature")) {
            const QString certificateId = child.attribute(QStringLiteral("id"));
            if (!text.isEmpty() && !certificateId.isEmpty()) {
                item.signature = text;
                item.signatureCertificateId = certificateId;
            }
        } else if (name == QLatin1String("Constraints")) {
            constraints = ParseConstraints(child);
        }
    }
    if (item.type == ITEM_TYPE_Unknown) {
        TOVIK_LOG_WARN(ShortName() << ": found item with unknown type: " << typeText);
        return true;
    }
    if (!CheckConstraints(constraints))
        return true;
    if (id.isEmpty()) {
        TOVIK_LOG_ERROR(ShortName() << ": XML contains an item without an id");
        return false;
    }
    if (item.md5.isEmpty()) {
        TOVIK_LOG_ERROR(ShortName() << ": XML contains an item without md5");
        return false;
    }
    // Ids and paths name files and folders of the installation: anything that could leave them is refused.
    if (!IsValidId(id)) {
        TOVIK_LOG_ERROR(ShortName() << ": XML contains an item with an invalid id: " << id);
        return false;
    }
    if (!IsValidItemPath(item.path)) {
        TOVIK_LOG_ERROR(ShortName() << ": XML contains an item with an invalid path, ID = " << id);
        return false;
    }
    auto held = items.constFind(id);
    if (held != items.constEnd()) {
        if (held.value().HasSameContent(item))
            return true;
        TOVIK_LOG_ERROR(ShortName() << ": duplicated items (different content) with ID = " << id);
        return false;
    }
    items.insert(id, item);
    return true;
}

bool UpdateRegistry::ParseCertificate(const QDomElement& element)
{
    const QString id = element.attribute(QStringLiteral("id"));
    const QString text = element.text();
    if (id.isEmpty()) {
        TOVIK_LOG_ERROR(ShortName() << ": certificate ID is empty");
        return false;
    }
    if (text.isEmpty()) {
        TOVIK_LOG_ERROR(ShortName() << ": certificate is empty");
        return false;
    }
    if (certificates.contains(id)) {
        TOVIK_LOG_ERROR(ShortName() << ": multiple certificates with id = " << id);
        return false;
    }
    certificates.insert(id, text);
    return true;
}

QString UpdateRegistry::ToXml(bool withPaths) const
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("UpdateRegistry"));
    document.appendChild(root);
    QDomElement itemsElement = document.createElement(QStringLiteral("Items"));
    root.appendChild(itemsElement);
    auto append = [&document](QDomElement& parent, const char* name, const QString& text) {
        QDomElement child = document.createElement(QLatin1String(name));
        child.appendChild(document.createTextNode(text));
        parent.appendChild(child);
    };
    for (auto it = items.constBegin(); it != items.constEnd(); ++it) {
        const UpdateItem& item = it.value();
        QString type;
        switch (item.type) {
        case ITEM_TYPE_Updater:
            continue;
        case ITEM_TYPE_Package:
            type = QStringLiteral("Package");
            break;
        case ITEM_TYPE_Content:
            type = QStringLiteral("Content");
            break;
        default:
            TOVIK_UNEXPECTED_SWITCH_VALUE(item.type);
            continue;
        }
        QDomElement element = document.createElement(QStringLiteral("Item"));
        append(element, "Type", type);
        append(element, "Id", it.key());
        if (item.hasVersion)
            append(element, "Version", item.version.ToString());
        append(element, "Md5", item.md5);
        if (withPaths)
            append(element, "Path", item.path);
        itemsElement.appendChild(element);
    }
    return document.toString(4);
}

QString UpdateRegistry::GetBackupPath(const QString& path, int number)
{
    return path + QStringLiteral(".bak") + QString::number(number);
}

bool UpdateRegistry::SaveToFile(const QString& path, bool withPaths) const
{
    const QByteArray bytes = ToXml(withPaths).toUtf8();
    Platform::AtomicFile file(path);
    if (!file.Open() || !file.Write(bytes)) {
        TOVIK_LOG_ERROR(ShortName() << ": Cannot write " << path << ": " << qt_error_string(errno));
        return false;
    }
    // The file in place stays whole until the rename: the newest backup is a copy of it.
    try {
        if (QFile::exists(path)) {
            System::IO::File::RotateBackupFiles(path + QStringLiteral(".bak"), BackupCount);
            QFile::copy(path, GetBackupPath(path, 1));
        }
    } catch (const System::IO::IOException&) {
        TOVIK_LOG_WARN(ShortName() << ": Cannot rotate the backups of " << path);
    }
    if (!file.Commit()) {
        TOVIK_LOG_ERROR(ShortName() << ": Cannot write " << path << ": " << qt_error_string(errno));
        return false;
    }
    return true;
}

namespace {

// The registry of installed items: a few thousand entries at most.
const qint64 kMaxFileBytes = qint64(16) << 20;

}

bool UpdateRegistry::LoadFromFile(const QString& path)
{
    for (int number = 0; number <= BackupCount; ++number) {
        const QString candidate = number == 0 ? path : GetBackupPath(path, number);
        // Only a plain file is read: a named pipe in its place would hold the start up.
        QByteArray bytes;
        QString why;
        const auto read = Platform::Files::ReadRegular(candidate, kMaxFileBytes, &bytes, &why);
        if (read == Platform::Files::ReadResult::Missing && number == 0) {
            Clear();
            return true;
        }
        if (read == Platform::Files::ReadResult::Refused)
            TOVIK_LOG_WARN(ShortName() << ": " << candidate << " not read (" << why << ")");
        if (read != Platform::Files::ReadResult::Read)
            continue;
        if (LoadFromXml(QString::fromUtf8(bytes))) {
            if (number > 0)
                TOVIK_LOG_WARN(ShortName() << ": " << path << " does not read; using its backup " << candidate);
            return true;
        }
    }
    Clear();
    return false;
}

const UpdateItem* UpdateRegistry::Find(const QString& id) const
{
    auto it = items.constFind(id);
    return it == items.constEnd() ? nullptr : &it.value();
}

ITEM_TYPE UpdateRegistry::GetItemType(const QString& id) const
{
    const UpdateItem* item = Find(id);
    return item ? item->type : ITEM_TYPE_Unknown;
}

INSTALL_CONDITION UpdateRegistry::GetInstallCondition(const QString& id) const
{
    const UpdateItem* item = Find(id);
    return item ? item->installCondition : static_cast<INSTALL_CONDITION>(0);
}

bool UpdateRegistry::IsHiddenUpdate(const QString& id) const
{
    const UpdateItem* item = Find(id);
    return item && item->hidden;
}

System::Version UpdateRegistry::GetVersion(const QString& id) const
{
    const UpdateItem* item = Find(id);
    return item ? item->version : System::Version();
}

QString UpdateRegistry::GetMd5(const QString& id) const
{
    const UpdateItem* item = Find(id);
    return item ? item->md5 : QString();
}

QString UpdateRegistry::GetPath(const QString& id) const
{
    const UpdateItem* item = Find(id);
    return item ? item->path : QString();
}

QString UpdateRegistry::GetSignatureCertificateId(const QString& id) const
{
    const UpdateItem* item = Find(id);
    return item ? item->signatureCertificateId : QString();
}

bool UpdateRegistry::HasSignatureCertificateId(const QString& id) const
{
    return !GetSignatureCertificateId(id).isEmpty();
}

QString UpdateRegistry::GetSignature(const QString& id) const
{
    const UpdateItem* item = Find(id);
    return item ? item->signature : QString();
}

QStringList UpdateRegistry::GetAllIds() const { return items.keys(); }

QMap<QString, QString> UpdateRegistry::GetCertificates() const { return certificates; }

QString UpdateRegistry::GetEntryCommand() const { return entryCommand; }

QStringList UpdateRegistry::GetIdsToUpdate(const UpdateRegistry& local, const UpdateRegistry& index)
{
    QStringList result;
    QStringList newUpdaters;
    bool packageDue = false;
    for (auto it = index.items.constBegin(); it != index.items.constEnd(); ++it) {
        const QString& id = it.key();
        const UpdateItem& update = it.value();
        const UpdateItem* held = local.Find(id);
        if (held == nullptr) {
            if (update.type == ITEM_TYPE_Updater) {
                newUpdaters.append(id);
            } else {
                result.append(id);
                packageDue = packageDue || update.type == ITEM_TYPE_Package;
            }
            continue;
        }
        if (held->type != update.type) {
            result.append(id);
            packageDue = packageDue || update.type == ITEM_TYPE_Package;
            continue;
        }
        switch (update.type) {
        case ITEM_TYPE_Package:
            if (IsNewer(*held, update)) {
                result.append(id);
                packageDue = true;
            }
            break;
        case ITEM_TYPE_Content:
            if (IsNewer(*held, update))
                result.append(id);
            break;
        case ITEM_TYPE_Updater:
            TOVIK_LOG_ERROR(ShortName() << ": ITEM_TYPE_Updater found in the local registry");
            System::Assert::AlarmIfHelperFunction(true, QStringLiteral("false"), TOVIK_SOURCE_FILE_NAME, __LINE__);
            break;
        default:
            TOVIK_UNEXPECTED_SWITCH_VALUE(update.type);
            break;
        }
    }
    if (packageDue)
        result.append(newUpdaters);
    return result;
}

void UpdateRegistry::Merge(UpdateRegistry& target, const UpdateRegistry& source, const QStringList& ids,
    QStringList* added, QStringList* changed)
{
    for (const QString& id : ids) {
        const UpdateItem* from = source.Find(id);
        if (from == nullptr) {
            TOVIK_LOG_ERROR(ShortName() << ": Merge error. Id is not in the registry from update");
            continue;
        }
        const UpdateItem* held = target.Find(id);
        if (added && held == nullptr)
            added->append(id);
        if (changed && held) {
            const bool differs = held->type != from->type || held->hasVersion != from->hasVersion
                || (held->hasVersion && from->hasVersion && held->version != from->version) || held->md5 != from->md5;
            if (differs)
                changed->append(id);
        }
        target.items.insert(id, *from);
    }
}

void UpdateRegistry::SetConstantConstraints(
    const System::Version& osVersion, const System::Version& packageVersion, int bitness, const QString& osType)
{
    ConstraintMap map;
    map.insert(QStringLiteral("OsVersionMin"),
        QSharedPointer<Constraint>(new OrderConstraint<System::Version>(osVersion, ORDER_OPERATOR_GreaterOrEqual)));
    map.insert(QStringLiteral("OsVersionMax"),
        QSharedPointer<Constraint>(new OrderConstraint<System::Version>(osVersion, ORDER_OPERATOR_Less)));
    map.insert(QStringLiteral("ApplicationPackageVersionMin"),
        QSharedPointer<Constraint>(
            new OrderConstraint<System::Version>(packageVersion, ORDER_OPERATOR_GreaterOrEqual)));
    map.insert(QStringLiteral("ApplicationPackageVersionMax"),
        QSharedPointer<Constraint>(new OrderConstraint<System::Version>(packageVersion, ORDER_OPERATOR_Less)));
    map.insert(QStringLiteral("OsBitness"),
        QSharedPointer<Constraint>(new OrderConstraint<int>(bitness, ORDER_OPERATOR_Equal)));
    map.insert(QStringLiteral("OsType"), QSharedPointer<Constraint>(new StringConstraint(osType, Qt::CaseSensitive)));
    constantConstraints = map;
}

UpdateRegistry::ConstraintMap UpdateRegistry::GetConstantConstraints() { return constantConstraints; }

void UpdateRegistry::SetConstraintSets(const QList<ConstraintMap>& sets) { constraintSets = sets; }

bool UpdateRegistry::CheckConstraints(const QMap<QString, QString>& constraints) const
{
    for (const ConstraintMap& set : constraintSets) {
        if (Holds(constraints, constantConstraints, &set))
            return true;
    }
    return Holds(constraints, constantConstraints, nullptr);
}

bool UpdateRegistry::IsValidId(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9._-]+\\z"));
    return id != QLatin1String(".") && id != QLatin1String("..") && pattern.match(id).hasMatch();
}

bool UpdateRegistry::IsValidItemPath(const QString& path)
{
    const int cut = path.indexOf(QLatin1Char('<'));
    if (cut < 0)
        return IsSafeRelativePath(path);
    const QString location = path.mid(cut + 1);
    if (!IsSafeRelativePath(path.left(cut)))
        return false;
    if (location.contains(QLatin1String("://")))
        return IsHttpUrl(location);
    return IsSafeRelativePath(location);
}

}
}
}
