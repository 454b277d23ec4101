#pragma once

#include "GUI/VozidForm.h"

#include <QWidget>

// The operator's update window and its four views, 512 by 380, as the form designer lays them out.
namespace Tovik {
namespace Update {
namespace GUI {

class LntUpdateForm : public Tovik::GUI::VozidForm
{
    Q_OBJECT
public:
    // The name goes to the accelerator part of the form (the unit's node path).
    explicit LntUpdateForm(const QString& name);
};

class LntUpdateFormQuestionView : public QWidget
{
    Q_OBJECT
public:
    explicit LntUpdateFormQuestionView(QWidget* parent = nullptr);
};

class LntUpdateFormProgressView : public QWidget
{
    Q_OBJECT
public:
    explicit LntUpdateFormProgressView(QWidget* parent = nullptr);
};

class LntUpdateFormInformationalView : public QWidget
{
    Q_OBJECT
public:
    explicit LntUpdateFormInformationalView(QWidget* parent = nullptr);
};

class LntUpdateFormFirmwareUpdatingView : public QWidget
{
    Q_OBJECT
public:
    explicit LntUpdateFormFirmwareUpdatingView(QWidget* parent = nullptr);
};

}
}
}
