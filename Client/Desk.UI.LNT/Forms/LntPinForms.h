#pragma once

#include "Forms/LntFormSupport.h"

#include <QStringList>
#include <QVariant>
#include <QVector>

#include <initializer_list>

namespace Tovik {
namespace GUI {
class Button;
class Label;
class LineEdit;
}
namespace Localization {
class LntLocalizationManager;
}

namespace Network {
namespace GUI {

// The dialog the three SIM code forms share: a title drawn twice, masked digit fields with their
// labels, error tooltips at the right end of a row, a tries label, OK, Cancel and Close.
class LntPinForm : public LntDialogForm
{
    Q_OBJECT
public:
    Tovik::GUI::Button* okButton = nullptr;
    Tovik::GUI::Label* triesLabel = nullptr;
    QVector<Tovik::GUI::LineEdit*> fields;
    QVector<Tovik::GUI::Label*> labels;
    QVector<int> digits;
    // The first tooltip tells of a wrong code; the second, when there is one, of a mismatch.
    QVector<Tovik::GUI::Button*> tooltips;
    // The row of each tooltip: the label and field it tells about.
    QVector<int> tooltipRows;

protected:
    // One row of the dialog: a field of so many digits under its label, and the name of the error
    // tooltip at the right end of the label row, or null for none.
    struct CodeRow
    {
        const char* editName;
        const char* labelName;
        int digitCount;
        const char* tooltipName;
    };
    // The rows at 79 px steps from y = 71, the tries label at triesY and the buttons at the bottom.
    LntPinForm(QWidget* parent, const QString& id, const char* className, int height,
        std::initializer_list<CodeRow> rows, const char* titleName, int triesY);

private:
    void AddField(const char* editName, const char* labelName, int row, int digitCount);
    void AddTooltip(const char* name, int row);
};

class LntPasswordChangeForm : public LntPinForm
{
    Q_OBJECT
public:
    LntPasswordChangeForm(QWidget* parent, const QString& id);
};

class LntPasswordResetForm : public LntPinForm
{
    Q_OBJECT
public:
    LntPasswordResetForm(QWidget* parent, const QString& id);
};

class LntPasswordProtectionModeForm : public LntPinForm
{
    Q_OBJECT
public:
    LntPasswordProtectionModeForm(QWidget* parent, const QString& id);
};

}

namespace GuiUnits {

// What the three SIM code form units share: the form reset at each opening, OK enabled only with
// every field complete, a mismatch check of new code and confirmation, the wrong-code tooltip
// grown to the left, the tries label, and closing when the SIM state no longer allows the
// operation. The codes live only in the masked fields and are cleared after each use.
class LntPinFormUnit : public LntDialogUnit
{
public:
    void Init() override;
    void updateLocalization() override;

protected:
    // What the unit follows: the events that end an attempt, the properties whose change may close
    // the form, and the one with the tries left.
    struct Wiring
    {
        QStringList failedEvents;
        QStringList succeededEvents;
        QStringList stateProperties;
        QString triesProperty;
    };
    LntPinFormUnit(const QString& id, Wiring wiring);

    void InitWidget() override;
    void Show() override;
    int ShowModal() override;

    GUI::LntPinForm* Form();
    static int IntProperty(const QString& name);
    static Localization::LntLocalizationManager& Texts();

    virtual bool MayStayOpen() const = 0;
    virtual QString TriesText(int tries) const = 0;
    virtual QString WrongCodeText() const = 0;
    virtual QString MismatchText() const { return QString(); }
    // Button captions, field labels and, where the form has a fixed one, the title.
    virtual void Localize() = 0;
    // Runs the client core's action with the fields' codes; false when nothing was sent.
    virtual bool Send() = 0;
    virtual void OnStateProperty(const QString& name);
    virtual void AfterFailure();
    virtual bool FocusAfterSuccess() const { return true; }

    void SetButtonTexts(const QString& ok, const QString& cancel);
    void SetLabelTexts(std::initializer_list<QString> texts);
    void SetTitle(const QString& text);
    // Runs the client core's action with the first `count` fields' codes.
    void SendCodes(const QString& action, int count);
    void ShowTooltip(int index, const QString& text);

private:
    void Reset(bool focus);
    void ClearFields();
    void UpdateOk();
    void Ok();
    void Failed();
    void Refused(QString operation);
    void Succeeded();
    void ShowTries(int tries);
    void OnPropertyChanged(QString name, QVariant value);

    const Wiring wiring_;
};

class LntPasswordChangeFormUnit : public LntPinFormUnit
{
public:
    explicit LntPasswordChangeFormUnit(const QString& id);

protected:
    QWidget* CreateWidget() override;
    bool MayStayOpen() const override;
    QString TriesText(int tries) const override;
    QString WrongCodeText() const override;
    QString MismatchText() const override;
    void Localize() override;
    bool Send() override;
};

class LntPasswordResetFormUnit : public LntPinFormUnit
{
public:
    explicit LntPasswordResetFormUnit(const QString& id);

protected:
    QWidget* CreateWidget() override;
    bool MayStayOpen() const override;
    QString TriesText(int tries) const override;
    QString WrongCodeText() const override;
    QString MismatchText() const override;
    void Localize() override;
    bool Send() override;
    bool FocusAfterSuccess() const override { return false; }
};

class LntPasswordProtectionModeFormUnit : public LntPinFormUnit
{
public:
    explicit LntPasswordProtectionModeFormUnit(const QString& id);

protected:
    QWidget* CreateWidget() override;
    bool MayStayOpen() const override;
    QString TriesText(int tries) const override;
    QString WrongCodeText() const override;
    void Localize() override;
    bool Send() override;
    void OnStateProperty(const QString& name) override;
    void AfterFailure() override;

private:
    void UpdateTitle();
};

}
}
}
