#pragma once

#include "AssertCapture.h"
#include "CallLog.h"
#include "EventWaits.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

// The fixture of GUI tests: a fresh unit tree for each case (deleted afterwards), assertions on
// and captured, and a call log. A case that expects assertions takes them (asserts_.Take());
// any left at the end fail the case.
class GuiTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    AssertCapture asserts_;
    CallLog log_;
};
