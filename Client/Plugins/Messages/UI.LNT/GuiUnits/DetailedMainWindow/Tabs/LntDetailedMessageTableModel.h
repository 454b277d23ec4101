#pragma once

#include "Network/Message.h"
#include "System/Event.h"

#include <QAbstractTableModel>
#include <QSharedPointer>
#include <QVector>

namespace Tovik {
namespace GuiUnits {
namespace DetailedMainWindow {
namespace Tabs {

// The messages tab's list: the messages the plug-in core hands in, newest first (a message stamped
// like rows already there goes above them), as four columns: state icon, address, content on one
// line, time. Texts and pictures are read from the live messages catalogues at each call. Deleted
// custom messages are never shown. GUI thread only.
class LntDetailedMessageTableModel : public QAbstractTableModel
{
public:
    using MessagePtr = QSharedPointer<Network::Message>;

    explicit LntDetailedMessageTableModel(QObject* parent = nullptr);
    ~LntDetailedMessageTableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void AddMessage(const MessagePtr& message);
    // Keeps the row in place when the time stamp is unchanged, else moves it; an unknown id adds nothing.
    void UpdateMessage(const MessagePtr& message);
    // The first row with the id.
    void RemoveMessage(const QString& messageId);
    // All rows replaced in one model reset; the unread count is raised once, if it changed.
    void SetMessages(const QVector<MessagePtr>& messages);
    void ClearMessages();
    // Null for a row outside the model.
    MessagePtr GetMessage(const QModelIndex& index) const;

    // Raised with the new number of unread messages when it changes.
    System::Event<void(int)> UnreadMessagesCountChanged;

private:
    static bool IsDeletedCustomMessage(const MessagePtr& message);
    void InsertMessage(const MessagePtr& message);
    void UpdateUnreadMessagesCount();
    QVariant Decoration(const Network::Message& message) const;
    QVariant ToolTip(const Network::Message& message) const;

    QVector<MessagePtr> messages_;
    int unreadMessagesCount_ = 0;
};

}
}
}
}
