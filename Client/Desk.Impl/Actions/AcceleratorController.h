#pragma once

#include <QObject>
#include <QString>

namespace Tovik {
namespace GUI {

// The client's keyboard accelerators, as units under "App.Accelerators" that every client form
// binds: Escape hides the form, Ctrl+G restarts the service, Ctrl+H stops it, F8 starts the
// troubleshooting program (also "App.Actions.ShowTroubleshooting").
class AcceleratorController : public QObject
{
    Q_OBJECT

public:
    explicit AcceleratorController(QObject* parent = nullptr);
    ~AcceleratorController() override;

private:
    void RestartService();
    void StopService();
    void HideAllForms();
    void ShowSamsungDebugScreen();
    void ShowTroubleshooting();
    static void HideForm(const QString& formPath, const QString& second);
};

}
}
