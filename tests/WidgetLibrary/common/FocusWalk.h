#pragma once

#include <QStringList>

class QWidget;

// Activates the window and presses Tab from its focused widget (or from the window) until the
// focus comes back to where it started, at most `limit` times; gives the object name of each
// widget the focus reached, in order. A key press the focused widget takes for itself (a tab
// typed into a text) ends the walk there, as it would end a person's.
QStringList FocusWalk(QWidget* window, int limit = 40);

// What keeps a person from the form with the keyboard: a control of `needed` (object names) that
// Tab never reaches, or needed controls reached in another order than the form shows them (row by
// row from the top, each row from the left; Tab goes round, so the walk may start anywhere). Empty
// when Tab walks them all in that order.
QStringList FocusOrderFaults(QWidget* window, const QStringList& needed);
