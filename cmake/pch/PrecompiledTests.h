// The headers of cmake/pch/Precompiled.h and GoogleTest's, for the test programs.
#include "Precompiled.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
