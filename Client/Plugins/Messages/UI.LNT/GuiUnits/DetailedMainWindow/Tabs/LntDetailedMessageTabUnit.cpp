/*
 * Drives the messages page between the unit tree and its widgets. Init hangs the property handlers
 * and the message actions in the tree; the actions change model_, which belongs to the unit, so
 * messages are kept whether or not the page has been created. InitWidget dresses the page,
 * attaches the model and connects the signals. What the user does leaves as tree events: opening,
 * removing and the buttons under this tab's own node, a chosen USSD command under the USSD form's.
 * Handlers that touch widgets first ask Tab() and do nothing while it is null.
 */
#include "GuiUnits/DetailedMainWindow/Tabs/LntDetailedMessageTabUnit.h"

#include "GUI/Button.h"
#include "GUI/DetailedMainWindow/Tabs/LntDetailedMessageTab.h"
#include "GUI/Label.h"
#include "GUI/NoFocusProxyStyle.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/LntMessagesFormSupport.h"
#include "GuiUnits/SignalAdapters.h"
#include "Localization/LntMessagesLocalizationManager.h"
#include "Localization/LntMessagesResourceManager.h"
#include "PluginUnitHelpers.h"
#include "System/Assert.h"
#include "System/DynamicDelegateImpl.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTableView>

namespace Tovik {
namespace GuiUnits {
namespace DetailedMainWindow {
namespace Tabs {

using GUI::DetailedMainWindow::Tabs::LntDetailedMessageTab;
using Localization::LntMessagesLocalizationManager;
using MessagePtr = QSharedPointer<Network::Message>;

namespace {

// The last row of the USSD list raises this event in place of the hidden button. The path is
// written out in full, while InitWidget builds the button's own from GetNodePath(), so moving or
// renaming the tab means changing this too.
const QString kNewUssdClicked =
    QStringLiteral("App.DetailedForm.Tabs.MessagesTab.Controls.NewUssdButton.Events.Clicked");
// A command picked from the list is raised as the USSD form's own send event, so it takes the same
// way as one typed there.
const QString kUssdSendRaised = QStringLiteral("App.UssdForm.Events.SendRaised");

// By column index. For columns 0, 1 and 3 these are minimum widths; column 2 is stretched, so its
// 40 is only a starting value.
const int kColumnWidths[] = {60, 155, 40, 80};
// This and the list width below repeat the sizes set in the page's constructor and act as lower
// limits when captions change.
const int kNewSmsButtonWidth = 127;
const int kUssdListWidth = 171;
// The USSD list may grow up to the hidden New USSD button.
const int kUssdListMaxWidth = 205;

// A widget does not own its style: the page does, and having been made after the styled widgets,
// the style goes after them.
QStyle* NoFocusStyleOf(QWidget* page)
{
    auto* style = new GUI::NoFocusProxyStyle;
    style->setParent(page);
    return style;
}

}

LntDetailedMessageTabUnit::LntDetailedMessageTabUnit()
    : DetailedTabUnit(QStringLiteral("MessagesTab"))
{
    // Subscribed at construction, not with the widget, so changes of the unread count are raised
    // even before the page exists.
    model_.UnreadMessagesCountChanged +=
        System::Delegate<void(int)>(this, &LntDetailedMessageTabUnit::Model_UnreadMessagesCountChanged);
}

LntDetailedMessageTabUnit::~LntDetailedMessageTabUnit() = default;

// The property handlers hang under the application's shared node and are added before the node
// check. A tab without its own node therefore still follows properties, but has no name and no
// actions.
void LntDetailedMessageTabUnit::Init()
{
    DetailedTabUnit::Init();
    GuiUnitsTreeNode& changes = GuiUnitsTree::Root()[QStringLiteral("App.Properties.Events.PropertyChanged")];
    using Handler = System::Delegate<void()>;
    // AppState and MainState lead to the same method, which works out the state afresh and needs
    // no argument from either.
    PluginUnits::AddChild(changes,
        new GuiPropertyChangeUnit(this, QStringLiteral("AppState"),
            System::MakeDynamicDelegate(Handler(this, &LntDetailedMessageTabUnit::UpdateControlsState))));
    PluginUnits::AddChild(changes,
        new GuiPropertyChangeUnit(this, QStringLiteral("MainState"),
            System::MakeDynamicDelegate(Handler(this, &LntDetailedMessageTabUnit::UpdateControlsState))));
    PluginUnits::AddChild(changes,
        new GuiPropertyChangeUnit(this, QStringLiteral("UssdCommands"),
            System::MakeDynamicDelegate(Handler(this, &LntDetailedMessageTabUnit::FillUssdCommands))));
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    GuiUnitsTreeNode& node = GetNode();
    PluginUnits::AddChild(
        node, new GuiLocalizationUnit(QStringLiteral("TabName"), QStringLiteral("Form_MessageTabText")));
    GuiUnitsTreeNode& actions = node[QStringLiteral("Actions")];
    // Captures actions by reference, which holds because it is called only inside Init.
    auto add = [&actions](const char* id, const System::DynamicDelegate& callback) {
        PluginUnits::AddChild(actions, new GuiActionUnit(QLatin1String(id), callback));
    };
    // The delegate's argument types are what callers of the action path have to supply: a vector
    // of messages here, one message for adding and updating, an id for removing, nothing for
    // clearing.
    add("UpdateNetworkMessages",
        System::MakeDynamicDelegate(System::Delegate<void(const QVector<MessagePtr>&)>(
            this, &LntDetailedMessageTabUnit::UpdateNetworkMessages)));
    add("AddNetworkMessage",
        System::MakeDynamicDelegate(
            System::Delegate<void(const MessagePtr&)>(this, &LntDetailedMessageTabUnit::AddNetworkMessage)));
    add("UpdateNetworkMessage",
        System::MakeDynamicDelegate(
            System::Delegate<void(const MessagePtr&)>(this, &LntDetailedMessageTabUnit::UpdateNetworkMessage)));
    add("RemoveNetworkMessage",
        System::MakeDynamicDelegate(
            System::Delegate<void(const QString&)>(this, &LntDetailedMessageTabUnit::RemoveNetworkMessage)));
    add("ClearNetworkMessages",
        System::MakeDynamicDelegate(Handler(this, &LntDetailedMessageTabUnit::ClearNetworkMessages)));
}

QWidget* LntDetailedMessageTabUnit::CreateWidget() { return new LntDetailedMessageTab; }

// The cast relies on CreateWidget making no other type. The result is null until the widget has
// been created, so callers have to check it.
LntDetailedMessageTab* LntDetailedMessageTabUnit::Tab()
{
    return IsWidgetCreated() ? static_cast<LntDetailedMessageTab*>(GetWidget()) : nullptr;
}

// The order matters: the model goes in before the columns are sized, and texts, states and
// commands are filled in before the table and list signals are connected.
void LntDetailedMessageTabUnit::InitWidget()
{
    auto* tab = static_cast<LntDetailedMessageTab*>(GetWidget());

    LntMessagesLocalizationManager* texts = LntMessagesLocalizationManager::GetInstance();
    // The tab owns both actions, so clearing the menu does not delete them. An empty text for want
    // of a localization manager does no lasting harm, as the texts are set again each time the
    // menu opens.
    openMessageAction_ = new QAction(texts ? texts->DetailedMessageTab_OpenMessageText() : QString(), tab);
    openMessageAction_->setObjectName(QStringLiteral("MenuActionOpenMessage"));
    removeMessageAction_ = new QAction(texts ? texts->DetailedMessageTab_RemoveMessageText() : QString(), tab);
    removeMessageAction_->setObjectName(QStringLiteral("MenuActionRemoveMessage"));
    // With the tab as context object, the connection ends when the page is destroyed.
    QObject::connect(openMessageAction_.data(), &QAction::triggered, tab, [this] { OpenMessageAction_Triggered(); });
    QObject::connect(
        removeMessageAction_.data(), &QAction::triggered, tab, [this] { RemoveMessageAction_Triggered(); });

    for (GUI::Button* button : {tab->Gui.NewSmsButton, tab->Gui.NewUssdButton})
        LntMessages::StyleGreyButton(button);
    // Stays out of sight, since the last row of the USSD list does its work.
    tab->Gui.NewUssdButton->hide();

    // The combo box's default delegate ignores the ::item rules of a style sheet; this one honours
    // them, including the row height of 33px.
    tab->Gui.UssdComboBox->setItemDelegate(new QStyledItemDelegate(tab->Gui.UssdComboBox));
    tab->Gui.UssdComboBox->setStyle(NoFocusStyleOf(tab));
    menu_ = new QMenu(tab);

    QTableView* table = tab->Gui.MessagesTable;
    // A view does not take ownership of its model, so model_ and its messages remain when the page
    // goes.
    table->setModel(&model_);
    table->setItemDelegate(new GUI::NoFocusItemDelegate(table));
    table->setStyle(NoFocusStyleOf(tab));
    QHeaderView* header = table->horizontalHeader();
    // Header sections exist only once a model with columns is set. At the starting widths, column
    // 2 gets 946 - 60 - 155 - 80 = 651 pixels, less a vertical scroll bar if one shows.
    for (int column = 0; column < 4; ++column) {
        header->resizeSection(column, kColumnWidths[column]);
        header->setSectionResizeMode(column, column == 2 ? QHeaderView::Stretch : QHeaderView::Fixed);
    }

    updateLocalization();
    UpdateControlsState();
    // updateLocalization returns before filling the list when there is no localization manager;
    // this call fills it in that case too.
    FillUssdCommands();

    QObject::connect(table, &QWidget::customContextMenuRequested, tab,
        [this](const QPoint& position) { MessagesTable_CustomContextMenuRequested(position); });
    QObject::connect(table, &QAbstractItemView::doubleClicked, tab,
        [this](const QModelIndex& index) { MessagesTable_DoubleClicked(index); });
    // activated comes only from a user's choice, and also when the current row is chosen again.
    // That matters because the last row is normally the current one and still has to respond.
    QObject::connect(tab->Gui.UssdComboBox, QOverload<int>::of(&QComboBox::activated), tab,
        [this](int index) { UssdComboBox_Activated(index); });

    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    // The event paths are built from the node's path, hence the check above; without a node the
    // clicks are not raised in the tree.
    new ClickedSignalAdapter(GetNode().GetNodePath() + QStringLiteral(".Controls.NewSmsButton"), tab->Gui.NewSmsButton);
    new ClickedSignalAdapter(
        GetNode().GetNodePath() + QStringLiteral(".Controls.NewUssdButton"), tab->Gui.NewUssdButton);
}

// Without a page or a localization manager only the base class part runs; InitWidget calls this
// again once the page is there.
void LntDetailedMessageTabUnit::updateLocalization()
{
    DetailedTabUnit::updateLocalization();
    LntDetailedMessageTab* tab = Tab();
    LntMessagesLocalizationManager* texts = LntMessagesLocalizationManager::GetInstance();
    if (tab == nullptr || texts == nullptr)
        return;
    tab->Gui.TitleLabel->setText(texts->DetailedMessageTab_TitleText());
    LntMessages::SetGreyButtonText(tab->Gui.NewSmsButton, texts->DetailedMessageTab_NewSmsButtonText());
    // A longer caption widens the button and moves the USSD list along.
    QFont captionFont(QStringLiteral("SkinNormal"));
    // Has to match the 18px SkinNormal of the button's style sheet, or the measured width is
    // wrong.
    captionFont.setPixelSize(18);
    // Adds 12 pixels at each end. A caption of 120 gives 144, wider than the minimum of 127, so
    // the button grows to 144; a caption of 90 gives 114 and the button stays at 127.
    const int captionWidth =
        QFontMetrics(captionFont).horizontalAdvance(texts->DetailedMessageTab_NewSmsButtonText()) + 2 * 12;
    tab->Gui.NewSmsButton->resize(qMax(kNewSmsButtonWidth, captionWidth), tab->Gui.NewSmsButton->height());
    // right() is the last pixel inside the button, so + 1 steps past it and 12 is the gap. With
    // the button at x 28 and 144 wide, right() is 171 and the list moves to 184.
    tab->Gui.UssdComboBox->move(tab->Gui.NewSmsButton->geometry().right() + 1 + 12, tab->Gui.UssdComboBox->y());
    LntMessages::SetGreyButtonText(tab->Gui.NewUssdButton, texts->DetailedMessageTab_NewUssdButtonText());
    // Nothing here tells the header that its titles may have changed, so it is made to lay itself
    // out again before the columns are measured.
    tab->Gui.MessagesTable->horizontalHeader()->doItemsLayout();
    FitFixedColumns();
    FillUssdCommands();
}

// The fixed columns keep their widths unless a title or a date in the fonts at hand needs more.
void LntDetailedMessageTabUnit::FitFixedColumns()
{
    // Tab() is not checked here; the only caller, updateLocalization, has already returned if it
    // is null.
    QTableView* table = Tab()->Gui.MessagesTable;
    QHeaderView* header = table->horizontalHeader();
    QFont dateFont(QStringLiteral("Arial"));
    dateFont.setPixelSize(13);
    // Bold is the wider weight, so the column has room for a date in either.
    dateFont.setBold(true);
    const int dateWidth = QFontMetrics(dateFont).horizontalAdvance(QStringLiteral("00.00.0000")) + 12;
    // Column 2 is left out because it stretches over the remaining width.
    for (int column : {0, 1, 3}) {
        // Starts from the constant, not the current width, so a column widened for one language
        // can shrink back. For column 1 a hint of 170 gives 170, and a later hint of 120 gives
        // 155.
        int width = qMax(kColumnWidths[column], header->sectionSizeHint(column));
        if (column == 3)
            width = qMax(width, dateWidth);
        header->resizeSection(column, width);
    }
}

void LntDetailedMessageTabUnit::UpdateNetworkMessages(const QVector<MessagePtr>& messages)
{
    // This and the four actions below touch only the model; the table follows through the model's
    // signals, so no page is needed.
    model_.SetMessages(messages);
}

void LntDetailedMessageTabUnit::AddNetworkMessage(const MessagePtr& message) { model_.AddMessage(message); }

void LntDetailedMessageTabUnit::UpdateNetworkMessage(const MessagePtr& message) { model_.UpdateMessage(message); }

void LntDetailedMessageTabUnit::RemoveNetworkMessage(const QString& messageId) { model_.RemoveMessage(messageId); }

void LntDetailedMessageTabUnit::ClearNetworkMessages() { model_.ClearMessages(); }

// Changes that come before the page exists are dropped here, and InitWidget makes up for them with
// a call of its own.
void LntDetailedMessageTabUnit::UpdateControlsState()
{
    LntDetailedMessageTab* tab = Tab();
    if (tab == nullptr)
        return;
    const bool enabled = LntMessages::ServiceCanSend();
    tab->Gui.NewSmsButton->setEnabled(enabled);
    tab->Gui.NewUssdButton->setEnabled(enabled);
    tab->Gui.UssdComboBox->setEnabled(enabled);
}

// Rebuilds the whole list: one row per configured command, with the description as text and the
// command as data, then a New USSD row with empty data. That last row is made current, so it is
// what the closed list shows.
void LntDetailedMessageTabUnit::FillUssdCommands()
{
    LntDetailedMessageTab* tab = Tab();
    if (tab == nullptr)
        return;
    QComboBox* list = tab->Gui.UssdComboBox;
    // blockSignals returns the previous state, which is put back at the end, so a caller's own
    // block would survive. Meanwhile clearing and refilling raise no index changes.
    const bool blocked = list->blockSignals(true);
    list->clear();
    LntMessagesLocalizationManager* texts = LntMessagesLocalizationManager::GetInstance();
    // Only English selects en_us; another language or a missing localization manager gives ru_ru.
    const QString language = texts != nullptr && texts->GetLanguage() == Localization::LANGUAGE_English
        ? QStringLiteral("en_us")
        : QStringLiteral("ru_ru");
    for (const QVariant& element : LntMessages::AppProperty(QStringLiteral("UssdCommands")).toList()) {
        // A missing description leaves the row's text empty. A missing command leaves its data
        // empty, and such a row then behaves like New USSD when chosen.
        const QVariantMap command = element.toMap();
        list->addItem(command.value(QStringLiteral("description")).toMap().value(language).toString(),
            command.value(QStringLiteral("command")).toString());
    }
    list->addItem(texts != nullptr ? texts->DetailedMessageTab_NewUssdButtonText() : QString(), QString());
    list->setCurrentIndex(list->count() - 1);
    // Room for the New USSD text beside the drop-down button (10 + 4 padding, 33 + 2 button), in
    // the list's own font: a page made before its window is shown has not taken its style yet.
    list->ensurePolished();
    const int faceWidth = list->fontMetrics().horizontalAdvance(list->itemText(list->count() - 1)) + 10 + 4 + 35 + 6;
    // Keeps the width between 171 and 205. A text of 130 needs 130 + 10 + 4 + 35 + 6 = 185 and
    // gets it; one of 100 needs 155 and gets 171; one of 160 needs 215 and gets 205.
    list->resize(qBound(kUssdListWidth, faceWidth, kUssdListMaxWidth), list->height());
    AdjustUssdComboBoxPopup();
    list->blockSignals(blocked);
}

void LntDetailedMessageTabUnit::AdjustUssdComboBoxPopup()
{
    QComboBox* comboBox = Tab() != nullptr ? Tab()->Gui.UssdComboBox : nullptr;
    if (TOVIK_ALARM_IF(comboBox == NULL))
        return;
    QAbstractItemView* view = comboBox->view();
    // Descriptions may be longer than the closed list is wide, so the popup gets at least the
    // width of its widest row and does not shorten texts. It has to be measured after the rows are
    // in.
    view->setTextElideMode(Qt::ElideNone);
    view->setMinimumWidth(view->sizeHintForColumn(0) + 3);
}

void LntDetailedMessageTabUnit::UssdComboBox_Activated(int index)
{
    LntDetailedMessageTab* tab = Tab();
    if (tab == nullptr || index < 0 || index >= tab->Gui.UssdComboBox->count())
        return;
    QComboBox* list = tab->Gui.UssdComboBox;
    const QString command = list->itemData(index, Qt::UserRole).toString();
    // Empty data marks the New USSD row, which opens a request to be typed instead of sending one.
    if (!command.isEmpty())
        Executable::ExecuteChildrenVariant(kUssdSendRaised, {command});
    else
        Executable::ExecuteChildren(kNewUssdClicked);
    const bool blocked = list->blockSignals(true);
    // Puts New USSD back on the closed list, so the chosen command does not stay on display as if
    // it were a setting.
    list->setCurrentIndex(list->count() - 1);
    list->blockSignals(blocked);
}

void LntDetailedMessageTabUnit::MessagesTable_CustomContextMenuRequested(const QPoint& position)
{
    LntDetailedMessageTab* tab = Tab();
    if (tab == nullptr || menu_.isNull())
        return;
    QTableView* table = tab->Gui.MessagesTable;
    // The position is in viewport coordinates, which both indexAt and the mapping to the screen
    // below expect. A click below the last row finds no index and opens no menu.
    if (!table->indexAt(position).isValid())
        return;
    if (TOVIK_ALARM_IF(table->selectionModel() == NULL))
        return;
    LntMessagesLocalizationManager* texts = LntMessagesLocalizationManager::GetInstance();
    if (texts == nullptr)
        return;
    menu_->clear();
    openMessageAction_->setText(texts->DetailedMessageTab_OpenMessageText());
    // Open is offered for a single message only. With three rows selected the menu holds just the
    // removal, under its plural text.
    if (table->selectionModel()->selectedRows().size() < 2) {
        menu_->addAction(openMessageAction_.data());
        removeMessageAction_->setText(texts->DetailedMessageTab_RemoveMessageText());
    } else {
        removeMessageAction_->setText(texts->DetailedMessageTab_RemoveMessagesText());
    }
    menu_->addAction(removeMessageAction_.data());
    // popup() returns at once, unlike exec(), so the choice arrives later through the actions'
    // triggered signals.
    menu_->popup(table->viewport()->mapToGlobal(position));
}

// Shared by the menu and the double click. An index without a message ends it quietly, while a
// missing node raises the alarm.
void LntDetailedMessageTabUnit::RaiseOpenMessage(const QModelIndex& index)
{
    const MessagePtr message = model_.GetMessage(index);
    if (message.isNull() || TOVIK_ALARM_IF(!HasNode()))
        return;
    Executable::ExecuteChildrenVariant(
        GetNode().GetNodePath() + QStringLiteral(".Events.OpenMessageRaised"), {QVariant::fromValue(message)});
}

void LntDetailedMessageTabUnit::OpenMessageAction_Triggered()
{
    // Takes the current row, not the selection.
    if (LntDetailedMessageTab* tab = Tab())
        RaiseOpenMessage(tab->Gui.MessagesTable->currentIndex());
}

void LntDetailedMessageTabUnit::MessagesTable_DoubleClicked(const QModelIndex& index) { RaiseOpenMessage(index); }

void LntDetailedMessageTabUnit::RemoveMessageAction_Triggered()
{
    LntDetailedMessageTab* tab = Tab();
    if (tab == nullptr || TOVIK_ALARM_IF(tab->Gui.MessagesTable->selectionModel() == NULL))
        return;
    // Raises one event per selected message, carrying only its id. Nothing leaves the model here;
    // a row goes when the RemoveNetworkMessage action arrives for it.
    for (const QModelIndex& row : tab->Gui.MessagesTable->selectionModel()->selectedRows()) {
        const MessagePtr message = model_.GetMessage(row);
        if (message.isNull())
            continue;
        if (TOVIK_ALARM_IF(!HasNode()))
            return;
        Executable::ExecuteChildrenVariant(
            GetNode().GetNodePath() + QStringLiteral(".Events.RemoveMessageRaised"), {message->GetMessageId()});
    }
}

// Passes the model's count on to the tree; no widget is involved, so it works without a page.
void LntDetailedMessageTabUnit::Model_UnreadMessagesCountChanged(int count)
{
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    Executable::ExecuteChildrenVariant(
        GetNode().GetNodePath() + QStringLiteral(".Events.UnreadMessagesCountChanged"), {count});
}

}
}
}
}
