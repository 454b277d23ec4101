#pragma once

#include <QString>

class QWidget;

// Saves the widget's grab() as <build>/screenshots/<Suite.Test>/<name>.png and returns the file's
// path; empty when it could not be written. The picture is then held to the layout check
// (LayoutCheck.h): each fault fails the test, naming the picture (its state and language, as the
// name gives them), the widget and its text.
QString SaveScreenshot(QWidget* widget, const QString& name);
