#include "OnDemandInterfaceContainer.h"

#include "GuiTest.h"

#include <QObject>
#include <QTimer>

#include <thread>

using Tovik::OnDemandInterfaceContainer;
using Tovik::Plugin::InterfaceProvider;

namespace {

class OnDemandInterfaceContainerTest : public GuiTest
{
protected:
    // A QTimer registered as itself and as a QObject, made on the first request.
    void AddTimer(OnDemandInterfaceContainer& container)
    {
        container.AddInterfaceOnDemand<QTimer, QTimer, QObject>([this] {
            ++made_;
            return new QTimer(&owner_);
        });
    }

    QObject owner_;
    int made_ = 0;
};

TEST_F(OnDemandInterfaceContainerTest, MadeOnceOnTheFirstRequestAndSharedByCopiesAndNames)
{
    OnDemandInterfaceContainer container;
    AddTimer(container);
    const QString timer = InterfaceProvider::GetInterfaceName<QTimer>();
    const QString object = InterfaceProvider::GetInterfaceName<QObject>();
    EXPECT_EQ(made_, 0);
    EXPECT_EQ(container.TryGetInterface(InterfaceProvider::GetInterfaceName<QThread>()), nullptr);
    EXPECT_EQ(made_, 0);

    const OnDemandInterfaceContainer copy = container;
    void* first = copy.TryGetInterface(object);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(made_, 1);
    EXPECT_EQ(owner_.findChildren<QTimer*>().size(), 1);
    EXPECT_EQ(container.TryGetInterface(timer), static_cast<void*>(owner_.findChild<QTimer*>()));
    EXPECT_EQ(first, static_cast<void*>(static_cast<QObject*>(owner_.findChild<QTimer*>())));
    EXPECT_EQ(copy.TryGetInterface(timer), container.TryGetInterface(timer));
    EXPECT_EQ(made_, 1);
}

TEST_F(OnDemandInterfaceContainerTest, AnotherThreadCannotMakeTheObject)
{
    OnDemandInterfaceContainer container;
    AddTimer(container);
    void* fromThread = &container;
    std::thread([&] { fromThread = container.TryGetInterface(InterfaceProvider::GetInterfaceName<QTimer>()); }).join();
    EXPECT_EQ(fromThread, nullptr);
    EXPECT_EQ(made_, 0);
    EXPECT_EQ(asserts_.Take().size(), 1);
    EXPECT_NE(container.TryGetInterface(InterfaceProvider::GetInterfaceName<QTimer>()), nullptr);
    EXPECT_EQ(made_, 1);
}

}
