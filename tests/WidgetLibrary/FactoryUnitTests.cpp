/*
 * Checks units of the GUI tree that build widgets or keyed objects on request, run an init hook
 * and then announce the result as an event below their own node. The small factories derived here
 * record what their hooks see, and GuiActionUnit listeners placed under the Events nodes write the
 * announcements to log_. A factory left outside the tree still builds, but raises a recorded
 * assert, which the tests drain with Take().
 */
#include "GuiTest.h"
#include "TestUnits.h"

#include "GuiUnits/EmptyWidgetableUnit.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiCollectionFactoryUnit.h"
#include "GuiUnits/GuiFactoryUnit.h"
#include "GuiUnits/GuiUnitsTree.h"

#include <QLabel>
#include <QPointer>
#include <QRegularExpression>

#include <memory>

using namespace Tovik::GuiUnits;

namespace {

GuiUnitsTreeNode& Root() { return GuiUnitsTree::Root(); }

class LabelFactory : public GuiFactoryUnit
{
public:
    using GuiFactoryUnit::GuiFactoryUnit;
    // Goes up with each build, so a cached widget can be told from a rebuilt one.
    int created = 0;
    // Null until init has run.
    QWidget* seenInInit = nullptr;
    void updateLocalization() override { }

protected:
    QWidget* CreateWidget() override
    {
        ++created;
        return new QLabel(QStringLiteral("Label %1").arg(created));
    }
    // Asking for the widget here works only because the factory stores it before it runs the hook;
    // otherwise the call would start a second build.
    void InitWidget() override { seenInInit = GetWidget(); }
};

// Made in the parent offered, or without one and moved there by the factory.
class PlacedFactory : public GuiFactoryUnit
{
public:
    using GuiFactoryUnit::GuiFactoryUnit;
    bool makeInParent = true;
    bool moves = true;
    // Taken during init, so it shows whether the parent was already set by then, not merely in the
    // end.
    QWidget* parentInInit = nullptr;
    void updateLocalization() override { }

protected:
    // NewWidgetParent() is the parent passed to GetWidgetIn(), and null when the build was started
    // by plain GetWidget().
    QWidget* CreateWidget() override { return new QLabel(makeInParent ? NewWidgetParent() : nullptr); }
    bool MovesNewWidgetBeforeInit() const override { return moves; }
    void InitWidget() override { parentInInit = GetWidget()->parentWidget(); }
};

class ObjectFactory : public GuiCollectionFactoryUnit
{
public:
    using GuiCollectionFactoryUnit::GuiCollectionFactoryUnit;
    // Makes creation fail with a null item.
    bool makeNothing = false;
    QStringList initialized;
    QStringList localized;
    // Owns the items in place of the factory, so a test can destroy one behind the factory's back
    // by resetting its pointer.
    std::vector<std::unique_ptr<QObject>> objects;

protected:
    QObject* CreateItemObject(const QString&) override
    {
        if (makeNothing)
            return nullptr;
        objects.push_back(std::make_unique<QObject>());
        return objects.back().get();
    }
    void InitItem(const QString& key) override { initialized.append(key); }
    void LocalizeItem(const QString& key) override { localized.append(key); }
};

using FactoryUnitTest = GuiTest;

// Null unless the call has exactly one argument holding a widget, so a malformed event fails the
// comparison instead of reading past the list.
QWidget* WidgetArgument(const CallLog::Call& call)
{
    return call.args.size() == 1 ? call.args[0].value<QWidget*>() : nullptr;
}

}

TEST_F(FactoryUnitTest, TheWidgetIsMadeOnFirstUseAndAnnouncedOnceAfterInit)
{
    auto* factory = new LabelFactory(QStringLiteral("CompactForm"));
    Root()["App"].AddChildUnit(factory);
    Root()["App.CompactForm.Events.Created"].AddChildUnit(
        new GuiActionUnit(QStringLiteral("Created"), log_.Unit(QStringLiteral("Created"))));
    EXPECT_FALSE(factory->IsWidgetCreated());

    QWidget* widget = factory->GetWidget();
    ASSERT_NE(nullptr, widget);
    EXPECT_EQ(widget, factory->seenInInit);
    EXPECT_EQ(widget, factory->GetWidget());
    EXPECT_EQ(widget, static_cast<Widgetable*>(factory)->GetWidget());
    EXPECT_TRUE(factory->IsWidgetCreated());
    EXPECT_EQ(1, factory->created);
    // Four GetWidget() calls have run by now, three above and one inside init, yet there is one
    // event.
    ASSERT_EQ(1, log_.Calls().size());
    EXPECT_EQ(widget, WidgetArgument(log_.Calls()[0]));

    // Deleting the widget from outside makes the factory forget it, so the next request builds and
    // announces a new one.
    delete widget;
    EXPECT_FALSE(factory->IsWidgetCreated());
    QWidget* second = factory->GetWidget();
    EXPECT_EQ(2, factory->created);
    ASSERT_EQ(2, log_.Calls().size());
    EXPECT_EQ(second, WidgetArgument(log_.Calls()[1]));
}

TEST_F(FactoryUnitTest, AnUnplacedFactoryMakesItsWidgetWithoutAnEvent)
{
    LabelFactory factory(QStringLiteral("Loose"));
    EXPECT_NE(nullptr, factory.GetWidget());
    // The event has no node to start from, which costs one assert but not the widget.
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Unexpected condition: !HasNode()")));
    asserts_.Take();
}

TEST_F(FactoryUnitTest, TheFactoryDeletesItsWidgetOnlyWhileItHasNoParent)
{
    // Declared outside the inner scope so that it outlives both factories; the adopted widget then
    // survives through its parent.
    QWidget parent;
    // QPointer turns null when its object is destroyed, so both can be examined after the
    // factories are gone.
    QPointer<QWidget> adopted;
    QPointer<QWidget> orphan;
    {
        LabelFactory first(QStringLiteral("First"));
        LabelFactory second(QStringLiteral("Second"));
        adopted = first.GetWidget();
        adopted->setParent(&parent);
        orphan = second.GetWidget();
        asserts_.Take(); // not placed
    }
    EXPECT_FALSE(adopted.isNull());
    EXPECT_TRUE(orphan.isNull());
}

TEST_F(FactoryUnitTest, AWidgetMadeForAParentIsInItBeforeInitAndAMadeOneKeepsItsParent)
{
    // Built in the host, built loose and moved there before init, and built loose with moving
    // switched off, where it stays without a parent.
    const struct
    {
        bool makeInParent;
        bool moves;
        bool inHost;
    } cases[] = {{true, true, true}, {false, true, true}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.makeInParent << c.moves);
        QWidget host;
        QWidget other;
        PlacedFactory factory(QStringLiteral("Placed"));
        factory.makeInParent = c.makeInParent;
        factory.moves = c.moves;
        QWidget* widget = factory.GetWidgetIn(&host);
        asserts_.Take(); // not placed in the tree
        ASSERT_NE(nullptr, widget);
        QWidget* const expected = c.inHost ? &host : nullptr;
        EXPECT_EQ(expected, factory.parentInInit);
        // An existing widget is returned as it is; the second parent offered is ignored.
        EXPECT_EQ(widget, factory.GetWidgetIn(&other));
        EXPECT_EQ(expected, widget->parentWidget());

        // A rebuild through plain GetWidget() has no parent, so the host of the earlier request is
        // not remembered.
        delete widget;
        EXPECT_EQ(nullptr, factory.GetWidget()->parentWidget());
        EXPECT_EQ(nullptr, factory.parentInInit);
        asserts_.Take();
        delete factory.GetWidget();
    }
}

TEST_F(FactoryUnitTest, CollectionItemsGetNewKeysAndAreForgottenWhenDestroyed)
{
    auto* factory = new ObjectFactory(QStringLiteral("NewMessage"));
    Root()["App"].AddChildUnit(factory);
    Root()["App.NewMessage.Events.ItemCreated"].AddChildUnit(
        new GuiActionUnit(QStringLiteral("Created"), log_.Unit(QStringLiteral("Created"))));

    const QString first = factory->CreateItem();
    const QString second = factory->CreateItem();
    // Anchored at both ends and lower case only, so a key with braces or capitals does not pass.
    const QRegularExpression guid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    EXPECT_TRUE(guid.match(first).hasMatch()) << qPrintable(first);
    EXPECT_TRUE(guid.match(second).hasMatch()) << qPrintable(second);
    EXPECT_NE(first, second);
    EXPECT_EQ((QStringList{first, second}), factory->initialized);
    ASSERT_EQ(2, log_.Calls().size());
    // The event carries the key alone, not the object.
    EXPECT_EQ(QVariantList{first}, log_.Calls()[0].args);
    EXPECT_EQ(QVariantList{second}, log_.Calls()[1].args);

    // Keys are random, so their sorted order can differ from creation order; GetKeys() and
    // localization both follow the sorted one.
    QStringList sorted{first, second};
    sorted.sort();
    EXPECT_EQ(sorted, factory->GetKeys());
    factory->updateLocalization();
    EXPECT_EQ(sorted, factory->localized);

    // Destroying the object is enough to drop its key; the other item stays reachable.
    factory->objects.front().reset();
    EXPECT_EQ(nullptr, factory->FindItem(first));
    EXPECT_EQ(factory->objects.back().get(), factory->FindItem(second));
    EXPECT_EQ(nullptr, factory->FindItem(QStringLiteral("unknown")));
    EXPECT_EQ(QStringList{second}, factory->GetKeys());
    factory->localized.clear();
    factory->updateLocalization();
    EXPECT_EQ(QStringList{second}, factory->localized);
}

TEST_F(FactoryUnitTest, ACollectionItemThatCannotBeMadeOrAnnouncedGivesAnEmptyKey)
{
    auto* factory = new ObjectFactory(QStringLiteral("Broken"));
    Root()["App"].AddChildUnit(factory);
    factory->makeNothing = true;
    // A null item is neither stored nor initialized.
    EXPECT_TRUE(factory->CreateItem().isEmpty());
    EXPECT_TRUE(factory->GetKeys().isEmpty());
    EXPECT_TRUE(factory->initialized.isEmpty());
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Unexpected condition: obj == NULL")));
    asserts_.Take();

    // Here the item is made but cannot be announced, so an empty key returned does not prove that
    // nothing was created.
    ObjectFactory loose(QStringLiteral("Loose"));
    EXPECT_TRUE(loose.CreateItem().isEmpty());
    EXPECT_EQ(1, loose.GetKeys().size()) << "the item stays stored";
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Unexpected condition: !HasNode()")));
    asserts_.Take();
}

TEST_F(FactoryUnitTest, AnEmptyWidgetableUnitHasNoWidget)
{
    auto* unit = new EmptyWidgetableUnit(QStringLiteral("Empty"));
    Root()["App"].AddChildUnit(unit);
    auto* widgetable = dynamic_cast<Widgetable*>(Root()["App.Empty"].GetUnit());
    ASSERT_NE(nullptr, widgetable);
    // The unit offers the Widgetable interface but has no widget, so callers need a null check
    // after a successful cast.
    EXPECT_EQ(nullptr, widgetable->GetWidget());
    PlainUnit plain(QStringLiteral("Plain"));
    // Going through the base pointer leaves the answer to run time, as for a unit known only by
    // its base.
    EXPECT_EQ(nullptr, dynamic_cast<Widgetable*>(static_cast<GuiUnitBase*>(&plain)));
}
