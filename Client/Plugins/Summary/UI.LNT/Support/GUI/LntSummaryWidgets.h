#pragma once

#include "GUI/VozidForm.h"

#include <QWidget>

// The operator's diagnostics-summary window and its three views, 462 by 310, as the form designer
// lays them out.
namespace Tovik {
namespace Support {
namespace GUI {

class LntSummaryForm : public Tovik::GUI::VozidForm
{
    Q_OBJECT
public:
    // The name goes to the accelerator part of the form (the unit's node path).
    explicit LntSummaryForm(const QString& name);
};

class LntSummaryInformationalView : public QWidget
{
    Q_OBJECT
public:
    explicit LntSummaryInformationalView(QWidget* parent = nullptr);
};

class LntSummaryProgressView : public QWidget
{
    Q_OBJECT
public:
    explicit LntSummaryProgressView(QWidget* parent = nullptr);
};

class LntSummaryResultView : public QWidget
{
    Q_OBJECT
public:
    explicit LntSummaryResultView(QWidget* parent = nullptr);
};

}
}
}
