#pragma once

#include "Support/SummaryKind.h"

#include <QMetaType>

// The kind travels in variants and script values under its own type; every user of the plug-in's
// actions sees the same declaration.
Q_DECLARE_METATYPE(Tovik::Support::SUMMARY_KIND)
