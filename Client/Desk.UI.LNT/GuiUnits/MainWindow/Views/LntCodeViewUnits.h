#pragma once

#include "GuiUnits/MainWindow/Views/LntViewUnit.h"

#include <QPixmap>

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Views {
class LntDetailedCodeEntryView;
class LntDetailedPasswordResetRequiredView;
}
}
}
namespace Localization {
class LntResourceManager;
}
namespace GuiUnits {
namespace MainWindow {
namespace Views {

// Entry of a code the device asks for. What is typed goes to the client core's action and nowhere
// else; a rejection comes back as the failure event, which empties both copies' fields and shows
// the bubble in the window in use. A refusal of the service (this login may not change the
// device), "App.Events.OperationRefused" naming the action's operation, empties the fields too and
// says so where the tries are shown.
class LntCodeEntryViewUnit : public LntViewUnit
{
public:
    void Init() override;
    void OnActivating() override;
    void OnActivated() override;
    void OnDeactivating() override;

protected:
    using Text = const QString& (Localization::LntLocalizationManager::*)() const;
    using Picture = const QPixmap& (Localization::LntResourceManager::*)();
    using Colour = quint32 (Localization::LntResourceManager::*)() const;
    struct Shape
    {
        const char* triesProperty;
        const char* failedEvent;
        const char* action;
        const char* validator;
        int minLength;
        int maxLength;
        bool buttonBorders;
        Text prompt, enter, triesOne, triesFew, triesMany, wrong;
        // Tries up to this use `triesFew`, above it `triesMany`.
        int fewUpTo;
        Picture images[4];
        Colour colours[4];
    };

    LntCodeEntryViewUnit(const QString& id, bool detailedWindow, const Shape& shape);

    void StyleWidget() override;
    void Localize() override;

private:
    GUI::DetailedMainWindow::Views::LntDetailedCodeEntryView* View();
    void ShowTries(int tries);
    void SubmitCode();
    void ResetInput();
    void OnFailed();
    void OnRefused(const QString& operation);

    bool isDetailedFormView_;
    Shape shape_;
    // The view was on screen already: a report that only names its state again keeps what is typed.
    bool shownBefore_ = false;
    // The service refused the last code sent: this login may not change the device.
    bool refused_ = false;
};

class LntPasswordRequiredViewUnit : public LntCodeEntryViewUnit
{
public:
    LntPasswordRequiredViewUnit(const QString& id, bool detailedWindow);

protected:
    QWidget* CreateWidget() override;
};

class LntCardUnlockCodeRequiredViewUnit : public LntCodeEntryViewUnit
{
public:
    LntCardUnlockCodeRequiredViewUnit(const QString& id, bool detailedWindow);

protected:
    QWidget* CreateWidget() override;
};

// The SIM card is blocked; Enter PUK opens the PUK form while PUK tries remain.
class LntPasswordResetRequiredViewUnit : public LntViewUnit
{
public:
    explicit LntPasswordResetRequiredViewUnit(const QString& id);
    void Init() override;

protected:
    QWidget* CreateWidget() override;
    void StyleWidget() override;
    void Localize() override;

private:
    GUI::DetailedMainWindow::Views::LntDetailedPasswordResetRequiredView* View();
    void ShowMode(int tries);
};

}
}
}
}
