#pragma once

#include "GuiUnits/GuiCollectionFactoryUnit.h"
#include "GuiUnits/GuiFactoryUnit.h"
#include "Network/Message.h"
#include "System/DateTime.h"

#include <QObject>
#include <QPointer>

namespace Tovik {
namespace Network {
namespace GUI {
class LntNewSmsForm;
class LntOpenSmsForm;
class LntUssdForm;
}

namespace GuiUnits {

// "App.NewSmsForm": any number of New SMS windows, each under its own key. Send raises
// "Events.SendRaised" with (key, number as typed, text, delivery report wanted) and closes the window.
// "Actions.ShowRefusedDraft" (key, number, text, delivery report wanted) fills a window with a draft
// the service refused and says why. Hide (Escape) asks before a draft with typed text goes.
class LntNewSmsFormUnit : public Tovik::GuiUnits::GuiCollectionFactoryUnit
{
public:
    LntNewSmsFormUnit();

    void Init() override;
    // Re-evaluates Send in every open window.
    void UpdateSendButtons();

    // The number field's pattern: blanks, digits and # * ( ) + - . , / only, any length.
    static const QString& PhoneNumberPattern();
    // Send needs a digit in the number, a number an SMS can go to, and a service that can send.
    static bool CanSend(const QString& phoneNumber);
    static bool HasDigit(const QString& phoneNumber);

protected:
    QObject* CreateItemObject(const QString& key) override;
    void InitItem(const QString& key) override;
    void LocalizeItem(const QString& key) override;

private:
    QString Create();
    void Show(const QString& key);
    void Hide(const QString& key);
    void ShowRefusedDraft(const QString& key, const QString& phoneNumber, const QString& text, bool statusReport);
};

// "App.OpenSmsForm": read-only windows of stored SMS, each under its own key, filled by the
// setter actions.
class LntOpenSmsFormUnit : public Tovik::GuiUnits::GuiCollectionFactoryUnit
{
public:
    LntOpenSmsFormUnit();

    void Init() override;

protected:
    QObject* CreateItemObject(const QString& key) override;
    void InitItem(const QString& key) override;
    void LocalizeItem(const QString& key) override;

private:
    GUI::LntOpenSmsForm* Form(const QString& key);
    void SetAddress(const QString& key, const QString& address);
    void SetContent(const QString& key, const QString& content);
    void SetTimeStamp(const QString& key, const System::DateTime& timeStamp);
    void SetDirection(const QString& key, MESSAGE_DIRECTION direction);
    void Show(const QString& key);
    void Hide(const QString& key);
    QString Create();
};

// "App.UssdForm": the one USSD window, made on first use and reused; it shows the property
// "Content" and raises "Events.SendRaised" with the trimmed request. A request set as the property
// "RefusedRequest" comes back into the request line, with the line that says the service refused it.
class LntUssdFormUnit : public Tovik::GuiUnits::GuiFactoryUnit
{
public:
    LntUssdFormUnit();

    void Init() override;
    void updateLocalization() override;
    void UpdateSendButton();

    // Send needs a request that is not blank and a service and network that carry USSD.
    static bool CanSend(const QString& request);

protected:
    QWidget* CreateWidget() override;
    void InitWidget() override;

private:
    GUI::LntUssdForm* Form();
    // A text of the unit's own properties; empty when it has none.
    QString PropertyText(const QString& name);
    void UpdateContent();
    void ShowRefusedRequest();
    void Send();
};

namespace Private {

// A New SMS window's handlers, a child of the window so it lives exactly as long.
class NewSmsFormWrapper : public QObject
{
    Q_OBJECT
public:
    NewSmsFormWrapper(LntNewSmsFormUnit* unit, const QString& key, GUI::LntNewSmsForm* form);

    void UpdateSendButton();
    void Send();
    void Close();
    // Closes at once an empty draft; one with typed text only once the user agrees.
    void CloseAsked();
    void Minimize();

private:
    LntNewSmsFormUnit* unit_;
    QString key_;
    QPointer<GUI::LntNewSmsForm> form_;
    bool asking_ = false;
};

// An Open SMS window's handlers, a child of the window.
class OpenSmsFormWrapper : public QObject
{
    Q_OBJECT
public:
    explicit OpenSmsFormWrapper(GUI::LntOpenSmsForm* form);

    void Close();
    void Minimize();

private:
    QPointer<GUI::LntOpenSmsForm> form_;
};

}
}
}
}
