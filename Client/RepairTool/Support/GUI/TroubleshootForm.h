#pragma once

#include "Localization/Localizable.h"

#include <QFrame>
#include <QScopedPointer>

class QComboBox;
class QLabel;
class QPushButton;

namespace Tovik {
namespace GUI {
class Label;
}
}

namespace Tovik {
namespace Support {
namespace GUI {

// The program's only window: a warning, the list of repair actions and the Launch button.
class TroubleshootForm : public QFrame, public Localization::Localizable
{
    Q_OBJECT

public:
    // A click within this time after a launch does nothing, unless the list was chosen from again.
    static const unsigned int LaunchPauseMs = 10000;

    TroubleshootForm();
    ~TroubleshootForm() override;

    void updateLocalization() override;

private slots:
    void launchButton_clicked();
    void actionComboBox_activated(int index);

private:
    struct Ui
    {
        QLabel* label = nullptr;
        // Moves onto the framework's label when the GUI framework's widgets land.
        Tovik::GUI::Label* messageLabel = nullptr;
        QComboBox* actionComboBox = nullptr;
        QPushButton* launchButton = nullptr;
    };
    void SetupUi();
    void CenterOnScreen();
    // Says how an elevated run went, in a box over the form.
    void ShowOutcome(int outcome, int exitCode);

    QScopedPointer<Ui> ui_;
    unsigned int lastLaunch_;
    bool launchAllowed_;
};

}
}
}
