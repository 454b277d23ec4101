/*
 * Builds the reports of finished edits on a flag in LineEdit: textEdited, which Qt emits for
 * typing but not for setText, raises it, and editingFinished lowers it and emits textModified.
 * ComboBox passes its editor's report on and adds entries chosen from the list. SpinBox brings its
 * own LineEdit, turns the reported text into a number, and reports steps separately.
 */
#include "GUI/Editors.h"

#include "GuiUnits/Private/AdapterCalls.h"
#include "System/Assert.h"

#include <QKeyEvent>
#include <QMetaMethod>

namespace Tovik {
namespace GUI {

using GuiUnits::Private::CheckConnected;

LineEdit::LineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    CheckConnected(connect(this, SIGNAL(editingFinished()), this, SLOT(this_editingFinished())),
        "connect(this, SIGNAL(editingFinished()), this, SLOT(this_editingFinished()))", __FILE__, __LINE__);
    CheckConnected(connect(this, SIGNAL(textEdited(const QString&)), this, SLOT(this_textEdited(const QString&))),
        "connect(this, SIGNAL(textEdited(const QString&)), this, SLOT(this_textEdited(const QString&)))", __FILE__,
        __LINE__);
}

void LineEdit::this_textEdited(const QString& text)
{
    Q_UNUSED(text);
    textModified_ = true;
}

void LineEdit::this_editingFinished()
{
    // Qt can emit editingFinished for Return and again when the focus leaves; the second time the
    // flag is down and nothing is reported.
    if (!textModified_)
        return;
    // Lowered before the signal, so a receiver that asks isTextModified no longer sees a pending
    // edit.
    textModified_ = false;
    emit textModified(text());
}

void LineEdit::keyPressEvent(QKeyEvent* event)
{
    if (!undoRedoEnabled_ && (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))) {
        // Accepted without reaching QLineEdit, so the key neither changes the text nor travels on
        // to the parent.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

ComboBox::ComboBox(QWidget* parent)
    : QComboBox(parent)
{
    CheckConnected(connect(this, SIGNAL(activated(const QString&)), this, SLOT(this_activated(const QString&))),
        "connect(this, SIGNAL(activated(const QString&)), this, SLOT(this_activated(const QString&)))", __FILE__,
        __LINE__);
}

void ComboBox::setLineEdit(LineEdit* lineEdit)
{
    // The box takes ownership of the editor.
    QComboBox::setLineEdit(lineEdit);
    CheckConnected(connect(lineEdit, SIGNAL(textModified(const QString&)), this, SIGNAL(textModified(const QString&))),
        "connect(lineEdit, SIGNAL(textModified(const QString&)), this, SIGNAL(textModified(const QString&)))", __FILE__,
        __LINE__);
    connect(lineEdit, &LineEdit::textModified, this, [this](const QString& text) { justReported_ = text; });
    // A null string stands for nothing reported; this_activated tests for it before comparing.
    connect(lineEdit, &QLineEdit::textEdited, this, [this] { justReported_ = QString(); });
}

void ComboBox::connectNotify(const QMetaMethod& signal)
{
    // Runs whenever something connects to textModified, so the box must be editable and have its
    // LineEdit before that. Testing isEditable first keeps a null lineEdit from being used.
    if (signal == QMetaMethod::fromSignal(&ComboBox::textModified)) {
        TOVIK_ALARM_IF_NOT_EQUAL(isEditable() && lineEdit()->inherits("Tovik::GUI::LineEdit"), true);
    }
    QComboBox::connectNotify(signal);
}

void ComboBox::this_activated(const QString& text)
{
    // A pending user edit wins: the editor reports it when the edit is finished.
    auto* edit = qobject_cast<LineEdit*>(lineEdit());
    if (edit != nullptr && edit->isTextModified())
        return;
    // After typing abc and pressing Return, the editor has already reported abc, and the
    // activation of abc that follows ends here.
    if (!justReported_.isNull() && text == justReported_)
        return;
    emit textModified(text);
}

SpinBox::SpinBox(QWidget* parent)
    : QSpinBox(parent)
{
    auto* lineEdit = new LineEdit(this);
    CheckConnected(
        connect(lineEdit, SIGNAL(textModified(const QString&)), this, SLOT(lineEdit_textModified(const QString&))),
        "connect(lineEdit, SIGNAL(textModified(const QString&)), this, SLOT(lineEdit_textModified(const QString&)))",
        __FILE__, __LINE__);
    setLineEdit(lineEdit);
}

void SpinBox::stepBy(int steps)
{
    QSpinBox::stepBy(steps);
    // A step sets the text by code, which raises no flag in the editor, so it is reported here.
    // The value is read after the step and is within the range: a step up at the maximum reports
    // the maximum again.
    if (steps != 0)
        emit valueModified(value());
}

// The number is taken from the reported text, from which valueFromText strips prefix and suffix.
void SpinBox::lineEdit_textModified(const QString& text) { emit valueModified(valueFromText(text)); }

}
}
