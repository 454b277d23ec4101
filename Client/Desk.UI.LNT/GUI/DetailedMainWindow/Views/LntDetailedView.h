#pragma once

#include "GUI/LntWidgetForm.h"

#include <QWidget>

// Declares a state view that is one form of a shared widget.
#define TOVIK_LNT_DETAILED_VIEW(Name, Base)                                                                            \
    TOVIK_LNT_WIDGET_FORM(Name, Base, (QWidget* parent = nullptr, Qt::WindowFlags flags = {}))
