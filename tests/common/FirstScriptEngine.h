#pragma once
// The first script engine of a process leaves two small blocks behind for the rest of the process,
// which the leak check reports at exit. A test program whose cases make engines registers this
// environment, so the first engine is made before any case, with the leak check paused:
//   static auto* const firstEngine = ::testing::AddGlobalTestEnvironment(new FirstScriptEngine);
#include "LeakCheckPause.h"

#include <QScriptEngine>
#include <gtest/gtest.h>

class FirstScriptEngine : public ::testing::Environment
{
public:
    void SetUp() override
    {
        LeakCheckPause pause;
        QScriptEngine engine;
    }
};
