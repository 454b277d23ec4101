#include "Plugin/InterfaceContainer.h"
#include "System/Logger.h"
#include "System/SynchronizeInvoke.h"

#include "TestRoot.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Tovik::Plugin;
using namespace Tovik::System;

namespace {

class Unregistered
{
};

// Exposes the name-based operations, as a program's own container would use them.
class TestContainer : public InterfaceContainer
{
public:
    using InterfaceContainer::AddInterface;
    using InterfaceContainer::RemoveInterface;

    ~TestContainer() override { ++destroyed; }
    static int destroyed;
};

int TestContainer::destroyed = 0;

class InterfaceContainerTest : public RootedTest
{
protected:
    void SetUp() override { TestContainer::destroyed = 0; }
    void TearDown() override { InterfaceProvider::instance_.reset(); }
};

}

TEST_F(InterfaceContainerTest, NewContainerAnswersForItselfOnly)
{
    InterfaceContainer container;
    // Other programs and plug-ins ask by the full type name as text.
    EXPECT_EQ(container.TryGetInterface(QStringLiteral("Tovik::Plugin::InterfaceProvider")),
        static_cast<InterfaceProvider*>(&container));
    EXPECT_EQ(container.TryGetInterface(QStringLiteral("Tovik::Plugin::InterfaceContainer")), &container);
    EXPECT_EQ(container.TryGetInterface(QStringLiteral("Tovik::System::SynchronizeInvoke")), nullptr);
}

TEST_F(InterfaceContainerTest, LaterRegistrationWinsAndRemovalForgets)
{
    TestContainer container;
    int first = 1, second = 2;
    container.AddInterface(QStringLiteral("Counter"), &first);
    container.AddInterface(QStringLiteral("Counter"), &second);
    EXPECT_EQ(container.TryGetInterface(QStringLiteral("Counter")), &second);
    container.RemoveInterface(QStringLiteral("Counter"));
    EXPECT_EQ(container.TryGetInterface(QStringLiteral("Counter")), nullptr);
    container.RemoveInterface(QStringLiteral("Counter"));
}

TEST_F(InterfaceContainerTest, InstalledProviderServesTypedLookups)
{
    EXPECT_EQ(InterfaceProvider::GetInstance(), nullptr);
    EXPECT_EQ(InterfaceProvider::GetInterface<SynchronizeInvoke>(), nullptr);

    auto* container = new TestContainer();
    InterfaceProvider::SetInstance(container);
    InterfaceProvider::SetInstance(container);
    EXPECT_EQ(TestContainer::destroyed, 0);

    SynchronizeInvoke guiInvoker;
    container->AddInterface<SynchronizeInvoke>(&guiInvoker);
    EXPECT_EQ(InterfaceProvider::GetInterface<SynchronizeInvoke>(), &guiInvoker);
    EXPECT_EQ(InterfaceProvider::GetInterface<InterfaceContainer>(), container);

    InterfaceProvider::SetInstance(new InterfaceContainer());
    EXPECT_EQ(TestContainer::destroyed, 1);
    EXPECT_EQ(InterfaceProvider::GetInterface<SynchronizeInvoke>(), nullptr);
}

TEST_F(InterfaceContainerTest, MissingInterfaceIsLoggedWithItsFullName)
{
    Logger* logger = Logger::GetInstance();
    const QString file = root_.File(QStringLiteral("interfaces.log"));
    logger->SetFilename(file);
    logger->SetLogEnabled(true);
    InterfaceProvider::SetInstance(new InterfaceContainer());

    EXPECT_EQ(InterfaceProvider::GetInterface<Unregistered>(), nullptr);
    logger->SetLogEnabled(false);
    ASSERT_TRUE(logger->Flush(10000));
    QFile log(file);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral(
        " ERROR InterfaceProvider: Cannot find interface with name (anonymous namespace)::Unregistered\r\n")))
        << text.toStdString();
}
