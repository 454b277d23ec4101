#include "GuiTest.h"
#include "LayoutCheck.h"
#include "Screenshot.h"
#include "TestCatalogues.h"

#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiLocalizationUnit.h"
#include "GuiUnits/GuiMenuItemUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"

#include <QAction>
#include <QFont>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolBar>
#include <QWidgetAction>

#include <deque>
#include <memory>

using namespace Tovik::GuiUnits;
using Tovik::Localization::LocalizationManagerBase;

namespace {

using Item = GuiMenuItemUnit;

// A state the test changes between refreshes; counts how often it was asked.
struct Switch
{
    bool on = true;
    int asked = 0;
    bool Get()
    {
        ++asked;
        return on;
    }
    Item::BoolDelegate Delegate() { return Item::BoolDelegate(this, &Switch::Get); }
};

struct Weight
{
    int css = 400;
    int Get() { return css; }
};

struct Properties
{
    QMap<QString, QVariant> map;
    QMap<QString, QVariant> Get() { return map; }
};

// Hands out actions with a push button, as a window's drop-down buttons are made.
struct ButtonActionFactory
{
    int made = 0;
    QAction* Make()
    {
        ++made;
        auto* action = new QWidgetAction(nullptr);
        action->setDefaultWidget(new QPushButton(QStringLiteral("Button %1").arg(made)));
        return action;
    }
};

struct ParentedActionFactory
{
    QObject* owner;
    QAction* Make() { return new QAction(owner); }
};

GuiUnitsTreeNode& Node(const QString& path) { return GuiUnitsTree::Root()[path]; }

Item* Place(const QString& parentPath, Item* item)
{
    EXPECT_EQ(item, Node(parentPath).AddChildUnit(item));
    return item;
}

void PlaceText(const QString& itemPath, const char* key)
{
    Node(itemPath).AddChildUnit(new GuiLocalizationUnit(QStringLiteral("Text"), QString::fromUtf8(key)));
}

// The action that stands for the entry in its menu.
QAction* ActionOf(Item* item) { return item->IsSubMenu() ? item->GetMenu()->menuAction() : item->GetAction(); }

// Opens the menu as a user would, so it refreshes itself, and closes it again.
void Open(QMenu* menu)
{
    menu->popup(QPoint(10, 10));
    menu->hide();
}

class MenuTest : public GuiTest
{
protected:
    void TearDown() override
    {
        GuiTest::TearDown();
        texts_.reset();
        EXPECT_TRUE(RegistryIsEmpty());
    }

    void SwitchLanguage(bool russian)
    {
        LocalizationManagerBase::Reset();
        texts_.reset();
        texts_.reset(russian ? new RussianTexts() : new EnglishTexts());
        GuiUnitsTree::GetInstance()->updateLocalization();
    }

    std::unique_ptr<EnglishTexts> texts_;
    std::deque<Switch> switches_;
};

// Entries, one letter each: S separator, A..Z item, M sub-menu; lower case: hidden. Shown: the
// QAction visibility of each entry once the menu was opened.
TEST_F(MenuTest, SeparatorsShowOnlyBetweenVisibleEntries)
{
    const struct
    {
        const char* entries;
        const char* shown;
    } rows[] = {
        {"", ""},
        {"AB", "11"},
        {"SASSbS", "010000"},
        {"SASSBS", "011010"},
        {"ASb", "100"},
        {"AsSB", "1011"},
        {"SSA", "001"},
        {"SMSA", "0111"},
        {"ASmSB", "11001"},
    };
    int rowIndex = 0;
    for (const auto& row : rows) {
        const QString menuPath = QStringLiteral("App.Menu%1").arg(rowIndex++);
        Item* menuUnit = Place(menuPath.section(QLatin1Char('.'), 0, 0), Item::CreateSubMenu(menuPath.section('.', 1)));
        std::vector<Item*> entries;
        const QString entryText = QString::fromLatin1(row.entries);
        for (int i = 0; i < entryText.size(); ++i) {
            const QChar kind = entryText.at(i);
            Switch& visible = switches_.emplace_back();
            visible.on = kind.isUpper();
            const QString id = QStringLiteral("E%1").arg(i);
            const QString itemsPath = menuPath + QStringLiteral(".Items");
            Item* entry = kind.toUpper() == QLatin1Char('S') ? Item::CreateSeparator(id, visible.Delegate())
                : kind.toUpper() == QLatin1Char('M')         ? Item::CreateSubMenu(id, visible.Delegate())
                                                             : Item::CreateSimpleItem(id, visible.Delegate());
            entries.push_back(Place(itemsPath, entry));
        }

        QMenu* menu = menuUnit->CreateMenu(Item::ActionFactory());
        ASSERT_NE(nullptr, menu);
        EXPECT_EQ(static_cast<int>(entries.size()), menu->actions().size()) << row.entries;
        Open(menu);
        QString shown;
        for (Item* entry : entries)
            shown += ActionOf(entry)->isVisible() ? QLatin1Char('1') : QLatin1Char('0');
        EXPECT_EQ(QString::fromLatin1(row.shown), shown) << row.entries;
    }
}

TEST_F(MenuTest, EveryOpeningRefreshesTheEntriesAndTheirSeparators)
{
    Item* menuUnit = Place(QStringLiteral("App.Tray"), Item::CreateSubMenu(QStringLiteral("Menu")));
    Switch visibleB;
    Switch checkedA;
    checkedA.on = false;
    Item* a = Place(QStringLiteral("App.Tray.Menu.Items"),
        Item::CreateSimpleItem(QStringLiteral("A"), Item::BoolDelegate(), Item::BoolDelegate(), checkedA.Delegate()));
    Item* separator = Place(QStringLiteral("App.Tray.Menu.Items"), Item::CreateSeparator(QStringLiteral("Separator")));
    Place(QStringLiteral("App.Tray.Menu.Items"), Item::CreateSimpleItem(QStringLiteral("B"), visibleB.Delegate()));
    QMenu* menu = menuUnit->CreateMenu(Item::ActionFactory());
    ASSERT_NE(nullptr, menu);

    Open(menu);
    EXPECT_TRUE(separator->GetAction()->isVisible());
    EXPECT_FALSE(a->GetAction()->isCheckable());
    const int askedOnce = visibleB.asked;

    visibleB.on = false;
    checkedA.on = true;
    Open(menu);
    EXPECT_GT(visibleB.asked, askedOnce);
    EXPECT_FALSE(separator->GetAction()->isVisible());
    EXPECT_TRUE(a->GetAction()->isCheckable());
    EXPECT_TRUE(a->GetAction()->isChecked());
}

TEST_F(MenuTest, DelegatesDriveTheActionState)
{
    Switch hiddenFirst;
    hiddenFirst.on = false;
    Switch shownLast;
    Item::BoolDelegate visible = hiddenFirst.Delegate();
    visible += shownLast.Delegate();
    Switch enabled;
    Switch checked;
    Properties properties;
    properties.map.insert(QStringLiteral("Icon"), QStringLiteral("connect.png"));
    Item* item = Place(QStringLiteral("App.Menu.Items"),
        Item::CreateSimpleItem(QStringLiteral("Connect"), visible, enabled.Delegate(), checked.Delegate(),
            Item::IntDelegate(), Item::PropertiesDelegate(&properties, &Properties::Get)));
    Item* plain = Place(QStringLiteral("App.Menu.Items"), Item::CreateSimpleItem(QStringLiteral("Plain")));
    Item* separator = Place(QStringLiteral("App.Menu.Items"), Item::CreateSeparator(QStringLiteral("Separator")));

    QAction* action = item->CreateMenuAction(Item::ActionFactory());
    ASSERT_NE(nullptr, action);
    // Both targets are asked; the last answers.
    EXPECT_TRUE(action->isVisible());
    EXPECT_EQ(hiddenFirst.asked, shownLast.asked);
    EXPECT_GT(hiddenFirst.asked, 0);
    EXPECT_TRUE(action->isCheckable());
    EXPECT_TRUE(action->isChecked());
    EXPECT_EQ(properties.map, action->data().toMap());

    enabled.on = false;
    checked.on = false;
    properties.map.clear();
    item->UpdateState();
    EXPECT_FALSE(action->isEnabled());
    EXPECT_FALSE(action->isChecked());
    EXPECT_FALSE(action->isCheckable());
    // An empty map leaves the stored one.
    EXPECT_EQ(QStringLiteral("connect.png"), action->data().toMap().value(QStringLiteral("Icon")));

    QAction* plainAction = plain->CreateMenuAction(Item::ActionFactory());
    for (Item* defaults : {plain, separator}) {
        EXPECT_TRUE(defaults->IsVisible());
        EXPECT_TRUE(defaults->IsEnabled());
        EXPECT_FALSE(defaults->IsChecked());
        EXPECT_EQ(400, defaults->GetFontWeight());
        EXPECT_TRUE(defaults->GetCustomProperties().isEmpty());
    }
    EXPECT_EQ(QFont::Normal, plainAction->font().weight());
    EXPECT_FALSE(plainAction->data().isValid());
    EXPECT_TRUE(separator->CreateMenuAction(Item::ActionFactory())->isSeparator());
}

TEST_F(MenuTest, CssFontWeightsMapToQtWeights)
{
    Weight weight;
    Item* item = Place(QStringLiteral("App.Menu.Items"),
        Item::CreateSimpleItem(QStringLiteral("Bold"), Item::BoolDelegate(), Item::BoolDelegate(), Item::BoolDelegate(),
            Item::IntDelegate(&weight, &Weight::Get)));
    QAction* action = item->CreateMenuAction(Item::ActionFactory());
    ASSERT_NE(nullptr, action);
    const struct
    {
        int css;
        int qt;
    } cases[] = {
        {0, 25}, {100, 25}, {101, 50}, {400, 50}, {401, 63}, {500, 63}, {501, 75}, {600, 75}, {601, 87}, {900, 87}};
    for (const auto& c : cases) {
        weight.css = c.css;
        item->UpdateState();
        EXPECT_EQ(c.qt, action->font().weight()) << c.css;
    }
}

TEST_F(MenuTest, TextComesFromTheFixedTextOrTheTextUnit)
{
    texts_ = std::make_unique<EnglishTexts>();
    Item* bare = Place(QStringLiteral("App.Menu.Items"), Item::CreateSimpleItem(QStringLiteral("Bare")));
    Item* open = Place(QStringLiteral("App.Menu.Items"), Item::CreateSimpleItem(QStringLiteral("Open")));
    PlaceText(QStringLiteral("App.Menu.Items.Open"), "MainMenu_Open");

    EXPECT_TRUE(bare->CreateMenuAction(Item::ActionFactory())->text().isEmpty());
    QAction* action = open->CreateMenuAction(Item::ActionFactory());
    EXPECT_EQ(QStringLiteral("Open"), action->text());

    open->SetText(QStringLiteral("Open window"));
    EXPECT_EQ(QStringLiteral("Open"), action->text());
    open->updateLocalization();
    EXPECT_EQ(QStringLiteral("Open window"), action->text());

    Item* loose = Item::CreateSimpleItem(QStringLiteral("Loose"));
    EXPECT_TRUE(loose->GetText().isEmpty());
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("!HasNode()")));
    asserts_.Take();
    delete static_cast<GuiUnitBase*>(loose);
}

TEST_F(MenuTest, ALanguageSwitchRelabelsTheBuiltMenu)
{
    SwitchLanguage(false);
    Weight bold;
    bold.css = 600;
    Switch hidden;
    hidden.on = false;
    Item* menuUnit = Place(QStringLiteral("App.Tray"), Item::CreateSubMenu(QStringLiteral("Menu")));
    const QString items = QStringLiteral("App.Tray.Menu.Items");
    Place(items, Item::CreateSeparator(QStringLiteral("Separator0")));
    Item* open = Place(items, Item::CreateSimpleItem(QStringLiteral("Open")));
    Item* connect = Place(items,
        Item::CreateSimpleItem(QStringLiteral("Connect"), Item::BoolDelegate(), Item::BoolDelegate(),
            Item::BoolDelegate(), Item::IntDelegate(&bold, &Weight::Get)));
    Place(items, Item::CreateSeparator(QStringLiteral("Separator1")));
    Place(items, Item::CreateSimpleItem(QStringLiteral("Hidden"), hidden.Delegate()));
    Place(items, Item::CreateSeparator(QStringLiteral("Separator2")));
    Item* settings = Place(items, Item::CreateSubMenu(QStringLiteral("Settings")));
    Place(items + QStringLiteral(".Settings.Items"), Item::CreateSimpleItem(QStringLiteral("Wait")));
    Item* exit = Place(items, Item::CreateSimpleItem(QStringLiteral("Exit")));
    PlaceText(items + QStringLiteral(".Open"), "MainMenu_Open");
    PlaceText(items + QStringLiteral(".Connect"), "MainMenu_Connect");
    PlaceText(items + QStringLiteral(".Hidden"), "Title");
    PlaceText(items + QStringLiteral(".Settings"), "MainMenu_Settings");
    PlaceText(items + QStringLiteral(".Settings.Items.Wait"), "Notices_Wait");
    PlaceText(items + QStringLiteral(".Exit"), "MainMenu_Exit");

    QMenu* menu = menuUnit->CreateMenu(Item::ActionFactory());
    ASSERT_NE(nullptr, menu);
    menu->popup(QPoint(10, 10));
    EXPECT_FALSE(SaveScreenshot(menu, QStringLiteral("menu_en")).isEmpty());
    menu->hide();
    EXPECT_EQ(QStringLiteral("Open"), open->GetAction()->text());
    EXPECT_EQ(QFont::Bold, connect->GetAction()->font().weight());
    EXPECT_EQ(QStringLiteral("Settings"), settings->GetMenu()->title());

    SwitchLanguage(true);
    EXPECT_EQ(QStringLiteral("Открыть"), open->GetAction()->text());
    EXPECT_EQ(QStringLiteral("Подключить"), connect->GetAction()->text());
    EXPECT_EQ(QStringLiteral("Настройки"), settings->GetMenu()->title());
    EXPECT_EQ(QStringLiteral("Exit"), exit->GetAction()->text());
    auto* textUnit =
        dynamic_cast<GuiLocalizationUnit*>(Node(items + QStringLiteral(".Settings.Items.Wait.Text")).GetUnit());
    ASSERT_NE(nullptr, textUnit);
    EXPECT_EQ(QStringLiteral("Пожалуйста, подождите"), textUnit->GetText());
    menu->popup(QPoint(10, 10));
    // The key the Russian texts leave out shows in English, and the language check sees it; the
    // picture is judged for the rest.
    EXPECT_EQ(
        QStringList(QStringLiteral("[language] QMenu \"Exit\" is shown in a Russian window with the English \"Exit\"")),
        FindLayoutFaults(menu, ShownLanguage::Russian));
    EXPECT_FALSE(SaveScreenshot(menu, QStringLiteral("menu_with_exit_untranslated")).isEmpty());
    settings->GetMenu()->popup(QPoint(10, 10));
    EXPECT_FALSE(SaveScreenshot(settings->GetMenu(), QStringLiteral("submenu_ru")).isEmpty());
    settings->GetMenu()->hide();
    menu->hide();
}

TEST_F(MenuTest, BuildersReportWrongUseAndKeepTheFirstObject)
{
    Item* plain = Place(QStringLiteral("App.Menu.Items"), Item::CreateSimpleItem(QStringLiteral("Plain")));
    Item* sub = Place(QStringLiteral("App.Menu.Items"), Item::CreateSubMenu(QStringLiteral("Sub")));

    EXPECT_EQ(nullptr, plain->CreateMenu(Item::ActionFactory()));
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("!menuable->IsSubMenu()")));
    EXPECT_EQ(nullptr, sub->CreateToolbar(Item::ActionFactory()));
    EXPECT_EQ(nullptr, sub->CreateToolbarAction(Item::ActionFactory()));
    EXPECT_EQ(2, asserts_.Count(QStringLiteral("menuable == NULL || menuable->IsSubMenu()")));
    asserts_.Take();

    // A sub-menu stands in its parent through its menu's own action.
    QAction* subAction = sub->CreateMenuAction(Item::ActionFactory());
    ASSERT_NE(nullptr, sub->GetMenu());
    EXPECT_EQ(sub->GetMenu()->menuAction(), subAction);
    EXPECT_EQ(subAction, sub->CreateMenuAction(Item::ActionFactory()));
    EXPECT_TRUE(asserts_.IsEmpty());

    QMenu* menu = sub->GetMenu();
    EXPECT_EQ(menu, sub->CreateMenu(Item::ActionFactory()));
    QAction* action = plain->CreateMenuAction(Item::ActionFactory());
    EXPECT_EQ(action, plain->CreateMenuAction(Item::ActionFactory()));
    EXPECT_EQ(nullptr, plain->CreateToolbar(Item::ActionFactory()));
    EXPECT_EQ(3, asserts_.Count(QStringLiteral("Expression: Impl == NULL")));
    asserts_.Take();
}

TEST_F(MenuTest, BuildingRaisesCreatedAndTriggeringRaisesTriggered)
{
    Item* menuUnit = Place(QStringLiteral("App.Tray"), Item::CreateSubMenu(QStringLiteral("Menu")));
    Item* open = Place(QStringLiteral("App.Tray.Menu.Items"), Item::CreateSimpleItem(QStringLiteral("Open")));
    Item* sub = Place(QStringLiteral("App.Tray.Menu.Items"), Item::CreateSubMenu(QStringLiteral("More")));
    Item* exit =
        Place(QStringLiteral("App.Tray.Menu.Items.More.Items"), Item::CreateSimpleItem(QStringLiteral("Exit")));
    const auto entriesBuilt = [&](const QVariantList&) {
        return QVariant(open->GetAction() != nullptr && sub->GetMenu() != nullptr && exit->GetAction() != nullptr);
    };
    Node(QStringLiteral("App.Tray.Menu.Events.Created"))
        .AddChildUnit(new GuiActionUnit(QStringLiteral("Log"), log_.Unit(QStringLiteral("created"), entriesBuilt)));
    Node(QStringLiteral("App.Tray.Menu.Items.More.Events.Created"))
        .AddChildUnit(new GuiActionUnit(QStringLiteral("Log"), log_.Unit(QStringLiteral("more created"))));
    Node(QStringLiteral("App.Tray.Menu.Items.More.Items.Exit.Events.Triggered"))
        .AddChildUnit(new GuiActionUnit(QStringLiteral("Log"), log_.Unit(QStringLiteral("exit"))));

    QMenu* menu = menuUnit->CreateMenu(Item::ActionFactory());
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ((QStringList{QStringLiteral("more created"), QStringLiteral("created")}), log_.Names());
    log_.Clear();
    // The handler saw every entry built: ask it again through a fresh raising.
    EXPECT_TRUE(Executable::ExecuteVariant(QStringLiteral("App.Tray.Menu.Events.Created.Log"), {}).toBool());
    log_.Clear();

    open->GetAction()->trigger();
    exit->GetAction()->trigger();
    EXPECT_EQ(QStringList{QStringLiteral("exit")}, log_.Names());
}

TEST_F(MenuTest, ToolBarGetsDropDownButtonsAndFreshSeparators)
{
    Item* bar = Place(QStringLiteral("App.Window"), Item::CreateSimpleItem(QStringLiteral("ToolBar")));
    Switch openVisible;
    Item* open = Place(QStringLiteral("App.Window.ToolBar.Items"),
        Item::CreateSimpleItem(QStringLiteral("Open"), openVisible.Delegate()));
    Item* separator =
        Place(QStringLiteral("App.Window.ToolBar.Items"), Item::CreateSeparator(QStringLiteral("Separator")));
    Item* more = Place(QStringLiteral("App.Window.ToolBar.Items"), Item::CreateSubMenu(QStringLiteral("More")));
    Place(QStringLiteral("App.Window.ToolBar.Items.More.Items"), Item::CreateSimpleItem(QStringLiteral("Exit")));
    Node(QStringLiteral("App.Window.ToolBar.Events.Created"))
        .AddChildUnit(new GuiActionUnit(QStringLiteral("Log"), log_.Unit(QStringLiteral("created"))));

    ButtonActionFactory factory;
    QToolBar* toolBar = bar->CreateToolbar(Item::ActionFactory(&factory, &ButtonActionFactory::Make));
    ASSERT_NE(nullptr, toolBar);
    EXPECT_EQ(QStringList{QStringLiteral("created")}, log_.Names());
    EXPECT_EQ(2, factory.made);
    const QList<QAction*> actions = toolBar->actions();
    ASSERT_EQ(3, actions.size());
    EXPECT_EQ(open->GetAction(), actions.at(0));
    EXPECT_TRUE(actions.at(1)->isSeparator());
    EXPECT_EQ(nullptr, qobject_cast<QWidgetAction*>(separator->GetAction()));
    auto* dropDown = qobject_cast<QWidgetAction*>(actions.at(2));
    ASSERT_NE(nullptr, dropDown);
    auto* button = qobject_cast<QPushButton*>(dropDown->defaultWidget());
    ASSERT_NE(nullptr, button);
    ASSERT_NE(nullptr, more->GetMenu());
    EXPECT_EQ(more->GetMenu(), button->menu());
    EXPECT_EQ(more->GetMenu(), dropDown->menu());

    // Tool bar entries follow their units only when the tool bar unit is refreshed.
    openVisible.on = false;
    EXPECT_TRUE(open->GetAction()->isVisible());
    bar->UpdateState();
    EXPECT_FALSE(open->GetAction()->isVisible());
}

TEST_F(MenuTest, AnItemDeletesOnlyAParentlessObject)
{
    QObject owner;
    ParentedActionFactory parented{&owner};
    Item* kept = Place(QStringLiteral("App.Menu.Items"), Item::CreateSimpleItem(QStringLiteral("Kept")));
    Item* dropped = Place(QStringLiteral("App.Menu.Items"), Item::CreateSimpleItem(QStringLiteral("Dropped")));
    const QPointer<QAction> keptAction =
        kept->CreateMenuAction(Item::ActionFactory(&parented, &ParentedActionFactory::Make));
    const QPointer<QAction> droppedAction = dropped->CreateMenuAction(Item::ActionFactory());
    ASSERT_FALSE(keptAction.isNull());
    ASSERT_FALSE(droppedAction.isNull());

    GuiUnitsTree::DeleteInstance();
    EXPECT_FALSE(keptAction.isNull());
    EXPECT_TRUE(droppedAction.isNull());
}

}
