// The messages tab's table model over the operator's live catalogues.
#include "GuiTest.h"

#include "GuiUnits/DetailedMainWindow/Tabs/LntDetailedMessageTableModel.h"
#include "Localization/LntMessagesLocalizationManager.h"
#include "Localization/LntMessagesResourceManager.h"
#include "Network/Messages/ChatUssdMessage.h"
#include "Network/Messages/IncomingCustomMessage.h"
#include "Network/Messages/IncomingIncompleteSmsMessage.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "System/Delegate.h"

#include <QFont>
#include <QPixmap>
#include <QSignalSpy>

#include <vector>

using namespace Tovik::Network;
using namespace Tovik::Localization;
using Tovik::GuiUnits::DetailedMainWindow::Tabs::LntDetailedMessageTableModel;
using Tovik::System::DateTime;
using MessagePtr = QSharedPointer<Message>;

namespace {

// Sets the three fields on the message it is given and hands the same pointer back, so a caller
// can build a message of a given kind inside an expression. Unread is off unless asked for, so
// only messages flagged explicitly add to the unread counts checked below.
MessagePtr Make(MessagePtr message, const QString& id, long long stamp, bool unread = false)
{
    message->SetMessageId(id);
    message->SetTimeStamp(DateTime(stamp));
    message->SetUnread(unread);
    return message;
}
MessagePtr Sms(const QString& id, long long stamp, bool unread = false)
{
    return Make(MessagePtr(new Messages::IncomingSimpleSmsMessage), id, stamp, unread);
}
MessagePtr Outgoing(const QString& id, long long stamp, MESSAGE_SENDING_STATUS status)
{
    MessagePtr message = Make(MessagePtr(new Messages::OutgoingSmsMessage), id, stamp);
    message->SetSendingStatus(status);
    return message;
}
// The flag goes in through the variant map: the message is written to a map, isDeleted is set
// there, and FromVariantMap builds the result. The message returned is therefore the one read back
// from the map, not the one Make filled in.
MessagePtr DeletedCustom(const QString& id, long long stamp)
{
    QVariantMap map = Make(MessagePtr(new Messages::IncomingCustomMessage), id, stamp)->ToVariantMap();
    map.insert(QStringLiteral("isDeleted"), true);
    return Message::FromVariantMap(map);
}

class MessageTableModelTest : public GuiTest
{
protected:
    // The catalogues are set to English here, so a case that switches to Russian doesn't affect
    // the next one. The subscription comes last, and model_ already exists as a member by then.
    void SetUp() override
    {
        GuiTest::SetUp();
        LntMessagesLocalizationManager::ResetInstance(LANGUAGE_English);
        LntMessagesResourceManager::CreateInstance(LANGUAGE_English);
        model_.UnreadMessagesCountChanged += Tovik::System::Delegate<void(int)>(this, &MessageTableModelTest::OnUnread);
    }
    // Undoes SetUp in reverse: the resource manager first, then the texts, then the base fixture.
    // model_ is a member and outlives both managers, so nothing may read its cells after this
    // point.
    void TearDown() override
    {
        LntMessagesResourceManager::DeleteInstance();
        LntMessagesLocalizationManager::DeleteInstance();
        GuiTest::TearDown();
    }
    // Keeps every count in the order raised, so a case can compare the whole history and notice an
    // extra or repeated event, not just a wrong final value.
    void OnUnread(int count) { unreadEvents_.push_back(count); }

    // Reads the order through the model's own index and GetMessage rather than from a copy of the
    // input. There is no null check: each row below rowCount() must hold a message.
    QStringList Ids() const
    {
        QStringList ids;
        for (int row = 0; row < model_.rowCount(); ++row)
            ids << model_.GetMessage(model_.index(row, 0))->GetMessageId();
        return ids;
    }
    QVariant Cell(int row, int column, int role) const { return model_.data(model_.index(row, column), role); }

    LntDetailedMessageTableModel model_;
    std::vector<int> unreadEvents_;
};

}

TEST_F(MessageTableModelTest, KeepsNewestFirstAndPutsEqualStampsAbove)
{
    // Stamps 10, 30, 20, 20 arrive in that order: b goes above a, c between them, and d, equal to
    // c, lands directly above it, giving b, d, c, a.
    for (const MessagePtr& message : {Sms("a", 10), Sms("b", 30), Sms("c", 20), Sms("d", 20)})
        model_.AddMessage(message);
    EXPECT_EQ(QStringList({"b", "d", "c", "a"}), Ids());

    // A later list entry with an equal stamp ends above an earlier one.
    model_.SetMessages({Sms("x", 5), Sms("y", 5), Sms("z", 7)});
    EXPECT_EQ(QStringList({"z", "y", "x"}), Ids());

    model_.RemoveMessage(QStringLiteral("y"));
    // Removing an id that no row has must leave the rows as they are; z and x remain.
    model_.RemoveMessage(QStringLiteral("absent"));
    EXPECT_EQ(QStringList({"z", "x"}), Ids());
    // Two rows are left, so row 5 here and row 2 below lie past the end. A lookup there gives a
    // null message and a cell gives an invalid value.
    EXPECT_TRUE(model_.GetMessage(model_.index(5, 0)).isNull());
    EXPECT_TRUE(model_.GetMessage(QModelIndex()).isNull());
    EXPECT_FALSE(Cell(2, 1, Qt::DisplayRole).isValid());
}

// A whole list in one model reset, the rows as adding the messages one by one in list order would
// give them: newest first, a later list entry above an earlier one of the same stamp, deleted
// custom messages left out; the views see one reset and no row-by-row changes.
TEST_F(MessageTableModelTest, AWholeListIsOneResetInTheOrderOfAddingItsMessages)
{
    model_.SetMessages({Sms("old", 1)});
    // The spies start after the first SetMessages, so the reset of that call isn't counted and
    // exactly one is expected from the list below.
    QSignalSpy reset(&model_, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model_, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model_, &QAbstractItemModel::rowsRemoved);
    unreadEvents_.clear();
    // Traced by stamp: 50 is deleted and left out, the null entry is skipped, 40 gives e above b,
    // 20 gives f above c above a, and 10 gives d. Unread are a, d, e and f, hence the single event
    // with 4.
    const QVector<MessagePtr> list = {Sms("a", 20, true), Outgoing("b", 40, MESSAGE_SENDING_STATUS(3)),
        Sms("c", 20), DeletedCustom(QStringLiteral("gone"), 50), MessagePtr(), Sms("d", 10, true),
        Sms("e", 40, true), Sms("f", 20, true)};

    model_.SetMessages(list);

    EXPECT_EQ(QStringList({"e", "b", "f", "c", "a", "d"}), Ids());
    EXPECT_EQ(1, reset.count());
    EXPECT_EQ(0, inserted.count() + removed.count());
    EXPECT_EQ(std::vector<int>({4}), unreadEvents_);

    // A second model is filled row by row from the same list. The loop compares shared pointers,
    // so both models must hold the very same message objects at each row, not merely equal ids.
    // The row counts are asserted first so that the loop reads both models within range.
    LntDetailedMessageTableModel oneByOne;
    for (const MessagePtr& message : list)
        oneByOne.AddMessage(message);
    ASSERT_EQ(oneByOne.rowCount(), model_.rowCount());
    for (int row = 0; row < model_.rowCount(); ++row)
        EXPECT_EQ(oneByOne.GetMessage(oneByOne.index(row, 0)), model_.GetMessage(model_.index(row, 0))) << row;
}

TEST_F(MessageTableModelTest, AThousandRowsStayOrdered)
{
    QVector<MessagePtr> messages;
    // 7919 leaves 919 modulo 1000, which shares no factor with 1000, so the thousand stamps are
    // all different and arrive scrambled: offsets 0, 919, 838 and so on. Every third message is
    // unread, from 0 to 999, which makes 334.
    for (int i = 0; i < 1000; ++i)
        messages << Sms(QString::number(i), 1000000 + (i * 7919) % 1000, i % 3 == 0);
    model_.SetMessages(messages);
    ASSERT_EQ(1000, model_.rowCount());
    EXPECT_EQ(4, model_.columnCount());
    // An assertion, not an expectation, so a broken order stops at the first bad pair instead of
    // printing up to 999 failures.
    for (int row = 1; row < 1000; ++row)
        ASSERT_GE(model_.GetMessage(model_.index(row - 1, 0))->GetTimeStamp().GetValue(),
            model_.GetMessage(model_.index(row, 0))->GetTimeStamp().GetValue());
    EXPECT_EQ(334, unreadEvents_.back());
}

TEST_F(MessageTableModelTest, UnreadCountIsRaisedOnlyWhenItChanges)
{
    QSignalSpy inserted(&model_, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model_, &QAbstractItemModel::rowsRemoved);
    // Empty replaced by empty: the count stays 0, so no event is raised.
    model_.SetMessages({});
    EXPECT_TRUE(unreadEvents_.empty());
    EXPECT_EQ(0, inserted.count() + removed.count());

    model_.SetMessages({Sms("a", 1, true), Sms("b", 2, true)});
    model_.SetMessages({Sms("c", 1, true), Sms("d", 2, true), Sms("e", 3, true)});
    // A whole list is one change: one event each, with the count it ends at.
    EXPECT_EQ(std::vector<int>({2, 3}), unreadEvents_);
    // The messages are new objects, but the unread count is 3 before and after, so the history
    // must not grow.
    model_.SetMessages({Sms("c", 1, true), Sms("d", 2, true), Sms("e", 3, true)});
    EXPECT_EQ(std::vector<int>({2, 3}), unreadEvents_);

    // Read on the same stamp: the row stays, repaints in the normal font, one event.
    unreadEvents_.clear();
    QSignalSpy changed(&model_, &QAbstractItemModel::dataChanged);
    // The row is found by id, and the new message object takes its place. With stamps 3, 2, 1 the
    // rows are e, d, c, so the change must be reported for row 1, up to column 3, the last of the
    // four.
    model_.UpdateMessage(Sms("d", 2, false));
    EXPECT_EQ(QStringList({"e", "d", "c"}), Ids());
    ASSERT_EQ(1, changed.count());
    EXPECT_EQ(1, changed.at(0).at(0).toModelIndex().row());
    EXPECT_EQ(3, changed.at(0).at(1).toModelIndex().column());
    EXPECT_FALSE(Cell(1, 2, Qt::FontRole).value<QFont>().bold());
    // e is still unread and stays bold, which shows that the font follows each message and not the
    // last update.
    EXPECT_TRUE(Cell(0, 2, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(std::vector<int>({2}), unreadEvents_);

    // A later stamp moves the row up (it leaves, then comes back); an unknown id adds nothing.
    model_.UpdateMessage(Sms("c", 9, true));
    model_.UpdateMessage(Sms("absent", 4, true));
    EXPECT_EQ(QStringList({"c", "e", "d"}), Ids());
    EXPECT_EQ(std::vector<int>({2, 1, 2}), unreadEvents_);

    model_.ClearMessages();
    EXPECT_EQ(0, model_.rowCount());
    EXPECT_EQ(0, unreadEvents_.back());
}

TEST_F(MessageTableModelTest, DeletedCustomMessagesAreNeverShown)
{
    model_.AddMessage(DeletedCustom(QStringLiteral("gone"), 5));
    EXPECT_EQ(0, model_.rowCount());

    model_.AddMessage(Make(MessagePtr(new Messages::IncomingCustomMessage), QStringLiteral("c"), 5));
    ASSERT_EQ(1, model_.rowCount());
    // An update can also remove: the shown message c comes back flagged as deleted, and its row
    // goes instead of being replaced.
    model_.UpdateMessage(DeletedCustom(QStringLiteral("c"), 5));
    EXPECT_EQ(0, model_.rowCount());
}

TEST_F(MessageTableModelTest, StateColumnShowsIconAndTextPerKindDirectionAndStatus)
{
    // What column 0 should give for one message. The tooltip has three cases: null expects an
    // invalid value, an empty string expects a valid but empty one, and anything else is the exact
    // text.
    struct Row
    {
        MessagePtr message;
        const char* tooltip; // null: no value
        bool icon;
    };
    // The stamps fall from 9 to 1 without ties, so model row i is the message of rows[i]. A new
    // entry has to keep the stamps falling, and the icon size check below relies on the two
    // incoming SMS kinds being first.
    const std::vector<Row> rows = {
        {Sms("in", 9), "Received", true},
        {Make(MessagePtr(new Messages::IncomingIncompleteSmsMessage), "part", 8), "Incomplete", true},
        {Make(MessagePtr(new Messages::ChatUssdMessage), "chat", 7), nullptr, false},
        {Outgoing("none", 6, MESSAGE_SENDING_STATUS_None), "", false},
        {Outgoing("sending", 5, MESSAGE_SENDING_STATUS_Sending), "Sending", true},
        {Outgoing("failed", 4, MESSAGE_SENDING_STATUS_Failed), "Sending Failed", true},
        {Outgoing("sent", 3, MESSAGE_SENDING_STATUS_Sent), "Sent", true},
        {Outgoing("delivered", 2, MESSAGE_SENDING_STATUS_Delivered), "Delivered", true},
        {Outgoing("odd", 1, static_cast<MESSAGE_SENDING_STATUS>(7)), nullptr, false},
    };
    for (const Row& row : rows)
        model_.AddMessage(row.message);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        SCOPED_TRACE(rows[i].message->GetMessageId().toStdString());
        const QVariant tooltip = Cell(i, 0, Qt::ToolTipRole);
        // Validity is checked apart from the text, because an invalid value also converts to an
        // empty string and would look the same as the status None.
        EXPECT_EQ(rows[i].tooltip != nullptr, tooltip.isValid());
        if (rows[i].tooltip != nullptr) {
            EXPECT_EQ(QLatin1String(rows[i].tooltip), tooltip.toString());
        }
        // An invalid value converts to a null pixmap, so this one check covers rows without an
        // icon too.
        const QPixmap icon = Cell(i, 0, Qt::DecorationRole).value<QPixmap>();
        EXPECT_EQ(rows[i].icon, !icon.isNull());
        if (rows[i].icon) {
            EXPECT_EQ(QSize(60, i < 2 ? 13 : 15), icon.size());
        }
        EXPECT_FALSE(Cell(i, 1, Qt::DecorationRole).isValid());
        EXPECT_FALSE(Cell(i, 1, Qt::ToolTipRole).isValid());
    }
    // The odd status is reported for the icon and the text, and nothing else is.
    const QStringList reports = asserts_.Take();
    EXPECT_EQ(2, reports.size()) << qPrintable(reports.join('\n'));
    EXPECT_EQ(2, reports.filter(QStringLiteral("Unexpected switch value: 7")).size());
}

TEST_F(MessageTableModelTest, CellsShowPlainOneLineTextTimeAndAlignment)
{
    const DateTime today = DateTime::Now().GetDate(true);
    MessagePtr bold =
        Make(MessagePtr(new Messages::IncomingSimpleSmsMessage), "b", today.GetValue() + 9 * 3600 + 5 * 60);
    // The tags are there to tell two columns apart: the address is shown exactly as it is, while
    // the content loses its tags and has its line break turned into a space.
    bold->SetAddress(QStringLiteral("<b>Bank</b>"));
    bold->SetContent(QStringLiteral("<b>Hello</b>\nworld"));
    MessagePtr old =
        Make(MessagePtr(new Messages::IncomingSimpleSmsMessage), "o", today.SubDays(true, 1).GetValue() + 60);
    // Only the line feed becomes a space; the carriage return before it stays in the shown text.
    old->SetContent(QStringLiteral("a\r\nb"));
    model_.AddMessage(bold);
    model_.AddMessage(old);

    EXPECT_EQ(QStringLiteral("<b>Bank</b>"), Cell(0, 1, Qt::DisplayRole).toString());
    EXPECT_EQ(QStringLiteral("Hello world"), Cell(0, 2, Qt::DisplayRole).toString());
    EXPECT_EQ(QStringLiteral("09:05"), Cell(0, 3, Qt::DisplayRole).toString());
    EXPECT_EQ(QStringLiteral("a\r b"), Cell(1, 2, Qt::DisplayRole).toString());
    // An earlier day as the table's language writes it.
    const QDate yesterday = QDate::currentDate().addDays(-1);
    EXPECT_EQ(yesterday.toString(QStringLiteral("MM/dd/yyyy")), Cell(1, 3, Qt::DisplayRole).toString());
    // The rows aren't touched when the language changes, yet the same cell now reads differently:
    // the date is formatted when the cell is read. The time of a message from today is the same in
    // both languages.
    LntMessagesLocalizationManager::ResetInstance(LANGUAGE_Russian);
    EXPECT_EQ(yesterday.toString(QStringLiteral("dd.MM.yyyy")), Cell(1, 3, Qt::DisplayRole).toString());
    EXPECT_EQ(QStringLiteral("09:05"), Cell(0, 3, Qt::DisplayRole).toString());
    LntMessagesLocalizationManager::ResetInstance(LANGUAGE_English);
    EXPECT_FALSE(Cell(0, 0, Qt::DisplayRole).isValid());

    EXPECT_EQ(QStringLiteral("Arial"), Cell(0, 1, Qt::FontRole).value<QFont>().family());
    const int centre = Qt::AlignHCenter | Qt::AlignVCenter, left = Qt::AlignLeft | Qt::AlignVCenter;
    // The parentheses round each vector keep the commas inside its braces from splitting the
    // macro's arguments.
    EXPECT_EQ((std::vector<int>{centre, left, left, centre}),
        (std::vector<int>{Cell(0, 0, Qt::TextAlignmentRole).toInt(), Cell(0, 1, Qt::TextAlignmentRole).toInt(),
            Cell(0, 2, Qt::TextAlignmentRole).toInt(), Cell(0, 3, Qt::TextAlignmentRole).toInt()}));
    EXPECT_FALSE(Cell(0, 4, Qt::TextAlignmentRole).isValid());
}

TEST_F(MessageTableModelTest, HeadersFollowTheLanguage)
{
    // Asks for one section more than the four columns; the fifth has no header and reads as an
    // empty string. The lambda queries the model on each call, so calling it again after the
    // switch shows the new language's texts.
    auto headers = [this] {
        QStringList texts;
        for (int section = 0; section < 5; ++section)
            texts << model_.headerData(section, Qt::Horizontal).toString();
        return texts;
    };
    EXPECT_EQ(QStringList({"In/Out", "Address", "Content", "Time", ""}), headers());
    LntMessagesLocalizationManager::ResetInstance(LANGUAGE_Russian);
    EXPECT_EQ(QStringList({QStringLiteral("Вх./Исх."), QStringLiteral("Отправитель/Адресат"),
                  QStringLiteral("Текст сообщения"), QStringLiteral("Время/Дата"), QString()}),
        headers());
    EXPECT_EQ(QStringLiteral("SkinNormal"), model_.headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().family());
    EXPECT_EQ(int(Qt::AlignLeft | Qt::AlignVCenter), model_.headerData(2, Qt::Vertical, Qt::TextAlignmentRole).toInt());
}
