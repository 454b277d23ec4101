#pragma once

#include <QString>

class QWidget;

// Saves the widget's grab() as <build>/screenshots/<Suite.Test>/<name>.png and returns the file's
// path; empty when it could not be written.
QString SaveScreenshot(QWidget* widget, const QString& name);
