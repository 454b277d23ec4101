#pragma once

#include "GuiTest.h"

#include "GuiUnits/GuiUnitsTree.h"
#include "Plugin/InterfaceContainer.h"
#include "Plugin/InterfaceProvider.h"
#include "Scripting/ScriptingHost.h"

#include <QScriptEngine>
#include <QScriptValue>

#include <memory>

// A GUI test with the process's scripting host registered and the tree published to its engine
// as "ApplicationTree".
class ScriptedGuiTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        host_ = std::make_unique<Tovik::Scripting::ScriptingHost>();
        registry_ = new Tovik::Plugin::InterfaceContainer();
        registry_->AddInterface(host_.get());
        Tovik::Plugin::InterfaceProvider::instance_.reset(registry_);
        Tovik::GuiUnits::GuiUnitsTree::GetInstance()->RegisterForScripting(QStringLiteral("ApplicationTree"), Engine());
    }
    void TearDown() override
    {
        // Units keep script values of the engine: they go first.
        GuiTest::TearDown();
        Tovik::Plugin::InterfaceProvider::instance_.reset();
        host_.reset();
    }

    QScriptEngine* Engine() { return host_->getEngine(); }
    // Runs the program; an uncaught exception fails the case unless it is expected.
    QScriptValue Eval(const QString& program, bool exceptionExpected = false)
    {
        const QScriptValue result = Engine()->evaluate(program);
        if (Engine()->hasUncaughtException()) {
            EXPECT_TRUE(exceptionExpected) << qPrintable(result.toString()) << " in " << qPrintable(program);
            Engine()->clearExceptions();
        } else {
            EXPECT_FALSE(exceptionExpected) << "no exception from " << qPrintable(program);
        }
        return result;
    }

    std::unique_ptr<Tovik::Scripting::ScriptingHost> host_;
    Tovik::Plugin::InterfaceContainer* registry_ = nullptr;
};
