#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

namespace Tovik {
namespace GUI {

// Editors that tell a user's change apart from one made by code: each reports once, when the user
// has finished an edit; code that sets a text, index or value reports nothing.

class LineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit LineEdit(QWidget* parent = nullptr);

    bool isTextModified() const { return textModified_; }
    bool isUndoRedoEnabled() const { return undoRedoEnabled_; }
    void setUndoRedoEnabled(bool enabled) { undoRedoEnabled_ = enabled; }

signals:
    void textModified(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void this_editingFinished();
    void this_textEdited(const QString& text);

private:
    bool textModified_ = false;
    bool undoRedoEnabled_ = true;
};

// textModified is meant for an editable box whose editor is a LineEdit (setLineEdit).
class ComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboBox(QWidget* parent = nullptr);

    void setLineEdit(LineEdit* lineEdit);

signals:
    void textModified(const QString& text);

protected:
    void connectNotify(const QMetaMethod& signal) override;

private slots:
    void this_activated(const QString& text);

private:
    // What the editor reported last, until the user types again: the box activates that entry
    // itself (more than once) as the same edit finishes, which is no further change.
    QString justReported_;
};

class SpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit SpinBox(QWidget* parent = nullptr);

    void stepBy(int steps) override;

signals:
    void valueModified(int value);

private slots:
    void lineEdit_textModified(const QString& text);
};

}
}
