#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// What a person would find wrong with a shown window, judged from its widgets and the pixels it
// renders: text that does not fit its widget or is cut by an ancestor, text covered by (or running
// into) a widget it does not contain, text or an animation too faint against what lies behind it,
// an input field that cannot be told from its background, and captions of one column drawn at
// different sizes or broken over lines. Each fault is one line naming the check, the widget (its
// object path), its text and what was measured.
QStringList FindLayoutFaults(QWidget* window);

// Contrast ratio of two colours as a person perceives it (1 to 21).
double ContrastRatio(unsigned int rgb1, unsigned int rgb2);
