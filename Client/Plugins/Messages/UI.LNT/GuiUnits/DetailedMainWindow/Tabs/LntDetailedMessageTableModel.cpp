/*
 * Keeps the tab's messages in one vector sorted by time stamp, newest first, and answers a view's
 * questions from it without caching texts or pictures. Single messages come in through AddMessage
 * and UpdateMessage and find their row in InsertMessage, while SetMessages sorts a whole history
 * at once. Null and deleted messages are turned away before they reach the vector, which is why
 * the rest of the code dereferences rows without a check. A change to the rows ends in a recount
 * of the unread messages, and the event is raised only when that number differs from the last one.
 */
#include "GuiUnits/DetailedMainWindow/Tabs/LntDetailedMessageTableModel.h"

#include "Localization/LntMessagesLocalizationManager.h"
#include "Localization/LntMessagesResourceManager.h"
#include "Network/Messages/IncomingCustomMessage.h"
#include "System/Assert.h"

#include <QFont>
#include <QTextDocument>

#include <algorithm>
#include <utility>
#include <vector>

namespace Tovik {
namespace GuiUnits {
namespace DetailedMainWindow {
namespace Tabs {

using Localization::LntMessagesLocalizationManager;
using Localization::LntMessagesResourceManager;
using namespace Network;

namespace {

constexpr int kColumnCount = 4;
// Plain ints, because a QVariant takes an int directly, while a set of alignment flags would need
// converting first.
constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int kCentre = Qt::AlignHCenter | Qt::AlignVCenter;

QFont MakeFont(const QString& family, bool bold = false)
{
    QFont font(family);
    font.setBold(bold);
    font.setItalic(false);
    return font;
}

// Plain text only has its line breaks replaced. Text that looks like markup is first laid out as a
// document, which turns tags into line breaks or nothing: "<b>Hi</b><br>you" becomes "Hi", a break
// and "you", and then "Hi you".
QString OneLine(const QString& content)
{
    QString text = content;
    if (Qt::mightBeRichText(text)) {
        QTextDocument document;
        document.setHtml(text);
        text = document.toPlainText();
    }
    return text.replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// The icon and tooltip of an outgoing message's sending status.
struct StatusLook
{
    // Pointers to the catalogue's methods, not their results: the picture and text are fetched at
    // each call, so a table built once does not hold on to an old language.
    const QPixmap& (Localization::MessagesResourceManager::*pixmap)();
    const QString& (LntMessagesLocalizationManager::*text)() const;
};

// False (reported) for an unknown status; no look for a message not being sent.
bool LookOf(MESSAGE_SENDING_STATUS status, const StatusLook*& look)
{
    // The order must follow the enum, starting with the status after None, because LookOf finds
    // the entry by the status value less one.
    static const StatusLook looks[] = {
        {&Localization::MessagesResourceManager::MessageTab_SendingMessagePixmap,
            &LntMessagesLocalizationManager::DetailedMessageTab_MessageSendingText},
        {&Localization::MessagesResourceManager::MessageTab_SendingFailedMessagePixmap,
            &LntMessagesLocalizationManager::DetailedMessageTab_MessageSendingFailedText},
        {&Localization::MessagesResourceManager::MessageTab_SendingSucceededMessagePixmap,
            &LntMessagesLocalizationManager::DetailedMessageTab_MessageSendingSucceededText},
        {&Localization::MessagesResourceManager::MessageTab_DeliveredMessagePixmap,
            &LntMessagesLocalizationManager::DetailedMessageTab_MessageDeliveredText},
    };
    const int value = static_cast<int>(status);
    // This range check also guards the array index below. On false the caller's look is left
    // untouched.
    if (value < MESSAGE_SENDING_STATUS_None || value > MESSAGE_SENDING_STATUS_Delivered) {
        TOVIK_UNEXPECTED_SWITCH_VALUE(value);
        return false;
    }
    // None has no entry and gives null; the status with value 1 takes looks[0], and so on.
    look = value == MESSAGE_SENDING_STATUS_None ? nullptr : &looks[value - 1];
    return true;
}

// Today's by the time, an earlier one by its day as the table's language writes it.
QString TimeText(const System::DateTime& stamp)
{
    // Both stamps are cut to their day in the same way, so equal values mean the same day. As this
    // is worked out at each call, a row changes from time to day when the view next asks after
    // midnight.
    const bool today = stamp.GetDate(true).GetValue() == System::DateTime::Now().GetDate(true).GetValue();
    if (today)
        return stamp.Format(true, "%H:%M");
    const LntMessagesLocalizationManager* texts = LntMessagesLocalizationManager::GetInstance();
    // Without the catalogue the product's language decides how the day is written.
    return stamp.Format(true,
        Localization::LanguageHelper::DatePattern(
            texts != nullptr ? texts->GetLanguage() : Localization::LanguageHelper::GetProductLanguage()));
}

}

LntDetailedMessageTableModel::LntDetailedMessageTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

LntDetailedMessageTableModel::~LntDetailedMessageTableModel() = default;

int LntDetailedMessageTableModel::rowCount(const QModelIndex&) const { return messages_.size(); }

int LntDetailedMessageTableModel::columnCount(const QModelIndex&) const { return kColumnCount; }

QVariant LntDetailedMessageTableModel::headerData(int section, Qt::Orientation, int role) const
{
    switch (role) {
    // Each path in this case returns, so it cannot run on into the font case below.
    case Qt::DisplayRole: {
        LntMessagesLocalizationManager* texts = LntMessagesLocalizationManager::GetInstance();
        if (texts == nullptr)
            return QVariant();
        switch (section) {
        case 0:
            return texts->DetailedMessageTab_MessageDirectionText();
        case 1:
            return texts->DetailedMessageTab_MessageAddressText();
        case 2:
            return texts->DetailedMessageTab_MessageContentText();
        case 3:
            return texts->DetailedMessageTab_MessageTimestampText();
        default:
            return QVariant();
        }
    }
    case Qt::FontRole:
        return MakeFont(QStringLiteral("SkinNormal"));
    case Qt::TextAlignmentRole:
        return kLeft;
    default:
        return QVariant();
    }
}

QVariant LntDetailedMessageTableModel::data(const QModelIndex& index, int role) const
{
    // A view may ask with an invalid index, or with a row that is already gone; both get an empty
    // answer before the vector is touched.
    if (!index.isValid() || index.row() >= messages_.size())
        return QVariant();
    const Message& message = *messages_[index.row()];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // Column 0 has no text: its state is told by the picture and the tooltip.
        switch (column) {
        case 1:
            return message.GetAddress();
        case 2:
            return OneLine(message.GetContent());
        case 3:
            return TimeText(message.GetTimeStamp());
        default:
            return QVariant();
        }
    case Qt::DecorationRole:
        return column == 0 ? Decoration(message) : QVariant();
    case Qt::ToolTipRole:
        return column == 0 ? ToolTip(message) : QVariant();
    case Qt::FontRole:
        return MakeFont(QStringLiteral("Arial"), message.IsUnread());
    case Qt::TextAlignmentRole:
        switch (column) {
        case 0:
        case 3:
            return kCentre;
        case 1:
        case 2:
            return kLeft;
        default:
            TOVIK_UNEXPECTED_SWITCH_VALUE(column);
            return QVariant();
        }
    default:
        return QVariant();
    }
}

// USSD chats have no picture. An incoming message gets the same picture whatever its kind; that an
// SMS is incomplete is told only by ToolTip.
QVariant LntDetailedMessageTableModel::Decoration(const Message& message) const
{
    if (message.GetKind() == MESSAGE_KIND_ChatUssd)
        return QVariant();
    LntMessagesResourceManager* resources = LntMessagesResourceManager::GetInstance();
    if (resources == nullptr)
        return QVariant();
    if (message.GetDirection() == MESSAGE_DIRECTION_Incoming)
        return resources->MessageTab_IncomingMessagePixmap();
    const StatusLook* look = nullptr;
    // An unknown status and a message that is not being sent both leave the cell without a
    // picture.
    if (!LookOf(message.GetSendingStatus(), look) || look == nullptr)
        return QVariant();
    // look->pixmap is read first and then called on the manager, which works only while the LNT
    // manager derives from MessagesResourceManager.
    return (resources->*look->pixmap)();
}

QVariant LntDetailedMessageTableModel::ToolTip(const Message& message) const
{
    if (message.GetKind() == MESSAGE_KIND_ChatUssd)
        return QVariant();
    LntMessagesLocalizationManager* texts = LntMessagesLocalizationManager::GetInstance();
    if (texts == nullptr)
        return QVariant();
    if (message.GetDirection() == MESSAGE_DIRECTION_Incoming)
        return message.GetKind() == MESSAGE_KIND_IncomingIncompleteSms
            ? texts->DetailedMessageTab_MessageIncompleteText()
            : texts->DetailedMessageTab_MessageReceivedText();
    const StatusLook* look = nullptr;
    if (!LookOf(message.GetSendingStatus(), look))
        return QVariant();
    // A message that is not being sent answers an empty string here, whereas an unknown status
    // answers no value at all.
    return look != nullptr ? (texts->*look->text)() : QString();
}

// The flag is read from the message's variant map; a missing key reads as false, so the message
// counts as not deleted. So does one whose class does not match its kind, after a report.
bool LntDetailedMessageTableModel::IsDeletedCustomMessage(const MessagePtr& message)
{
    if (message.isNull() || message->GetKind() != MESSAGE_KIND_IncomingCustom)
        return false;
    auto* customMessage = dynamic_cast<Messages::IncomingCustomMessage*>(message.data());
    if (TOVIK_ALARM_IF(customMessage == NULL))
        return false;
    return customMessage->ToVariantMap().value(QStringLiteral("isDeleted")).toBool();
}

// Needs a message that is not null. The comparison is strict, so the search stops at the first
// equal stamp: with rows 30, 20, 10 a new 20 passes only the 30 and goes in at row 1, above the
// old 20.
void LntDetailedMessageTableModel::InsertMessage(const MessagePtr& message)
{
    const long long stamp = message->GetTimeStamp().GetValue();
    int row = 0;
    while (row < messages_.size() && messages_[row]->GetTimeStamp().GetValue() > stamp)
        ++row;
    // Qt wants the vector changed only between the begin and end calls, with the row numbers
    // announced beforehand; otherwise views and selections lose track of the rows.
    beginInsertRows(QModelIndex(), row, row);
    messages_.insert(row, message);
    endInsertRows();
}

// Ids are not compared, so adding the same message twice gives two rows.
void LntDetailedMessageTableModel::AddMessage(const MessagePtr& message)
{
    if (message.isNull() || IsDeletedCustomMessage(message))
        return;
    InsertMessage(message);
    UpdateUnreadMessagesCount();
}

void LntDetailedMessageTableModel::UpdateMessage(const MessagePtr& message)
{
    if (message.isNull())
        return;
    // A copy of its own, which stays valid while RemoveMessage lets go of the old row.
    const QString id = message->GetMessageId();
    for (int row = 0; row < messages_.size(); ++row) {
        if (messages_[row]->GetMessageId() != id)
            continue;
        // Replacing in place keeps the view's selection on the row. A changed stamp takes the
        // other branch: with rows 30, 20, 10, the 20 restamped 40 gives 40, 30, 10. A message now
        // marked as deleted goes there too, is removed, and is then refused by AddMessage.
        if (messages_[row]->GetTimeStamp().GetValue() == message->GetTimeStamp().GetValue()
            && !IsDeletedCustomMessage(message)) {
            messages_[row] = message;
            emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
            UpdateUnreadMessagesCount();
        } else {
            RemoveMessage(id);
            AddMessage(message);
        }
        // The rows may have shifted, so the loop must not go on with its old row number.
        return;
    }
    // Recounted even for an unknown id, since the messages are shared and a held one may have
    // changed its unread state meanwhile.
    UpdateUnreadMessagesCount();
}

void LntDetailedMessageTableModel::RemoveMessage(const QString& messageId)
{
    for (int row = 0; row < messages_.size(); ++row) {
        if (messages_[row]->GetMessageId() == messageId) {
            beginRemoveRows(QModelIndex(), row, row);
            messages_.remove(row);
            endRemoveRows();
            break;
        }
    }
    UpdateUnreadMessagesCount();
}

// The rows AddMessage would give, one message after the other in list order (a later one above an
// earlier one of the same stamp), but sorted once and counted once: at a long history one insertion
// and one count per message kept the window from answering for seconds. A stamp is a look-up in
// the message's properties, so each is read once.
void LntDetailedMessageTableModel::SetMessages(const QVector<MessagePtr>& messages)
{
    std::vector<std::pair<long long, const MessagePtr*>> stamped;
    stamped.reserve(size_t(messages.size()));
    // Walked backwards, so that the stable sort leaves the later of two equal stamps on top: A20,
    // B30, C20 is collected as C20, B30, A20 and sorted to B30, C20, A20. The pointers refer into
    // the caller's list, which outlives them.
    for (auto message = messages.crbegin(); message != messages.crend(); ++message)
        if (!message->isNull() && !IsDeletedCustomMessage(*message))
            stamped.emplace_back((*message)->GetTimeStamp().GetValue(), &*message);
    std::stable_sort(stamped.begin(), stamped.end(),
        [](const auto& a, const auto& b) { return a.first > b.first; });
    QVector<MessagePtr> rows;
    rows.reserve(int(stamped.size()));
    for (const auto& entry : stamped)
        rows.push_back(*entry.second);
    // Going from empty to empty needs no reset.
    if (!rows.isEmpty() || !messages_.isEmpty()) {
        beginResetModel();
        // The old rows move into the local vector and are let go only on return, after the reset
        // has ended.
        messages_.swap(rows);
        endResetModel();
    }
    UpdateUnreadMessagesCount();
}

void LntDetailedMessageTableModel::ClearMessages()
{
    // With no rows the last row would be -1, a range that beginRemoveRows does not accept.
    if (!messages_.isEmpty()) {
        beginRemoveRows(QModelIndex(), 0, messages_.size() - 1);
        messages_.clear();
        endRemoveRows();
    }
    UpdateUnreadMessagesCount();
}

// An invalid index has row -1 and so gives a null pointer too.
LntDetailedMessageTableModel::MessagePtr LntDetailedMessageTableModel::GetMessage(const QModelIndex& index) const
{
    const int row = index.row();
    return row >= 0 && row < messages_.size() ? messages_[row] : MessagePtr();
}

void LntDetailedMessageTableModel::UpdateUnreadMessagesCount()
{
    int count = 0;
    for (const MessagePtr& message : messages_)
        count += message->IsUnread() ? 1 : 0;
    if (count == unreadMessagesCount_)
        return;
    // Stored before the event is raised, so that a handler which changes the list again is
    // compared with the new number.
    unreadMessagesCount_ = count;
    if (!UnreadMessagesCountChanged.IsEmpty())
        UnreadMessagesCountChanged.Raise(count);
}

}
}
}
}
