/*
 * Leaves a frameless dialog's painting and dragging to its window_ member, which gets the press,
 * is asked on each move for a position to go to, and gets the release. The dialog itself adds two
 * gates: keys are offered to ProcessAccelerator ahead of QDialog, and reject does nothing while
 * rejection is disabled.
 */
#include "GUI/DialogForm.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace Tovik {
namespace GUI {

DialogForm::DialogForm(QWidget* parent, const QString& first, const QString& second)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , Acceleratorable(first, second)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

DialogForm::~DialogForm() = default;

void DialogForm::setBackground(const QPixmap& background, const QColor& active, const QColor& inactive)
{
    window_.SetBackground(background, active, inactive);
    update();
}

void DialogForm::setBackground(const QString& imagePath, const QColor& active, const QColor& inactive)
{
    // A picture that cannot be loaded gives a null pixmap, which is passed on unchecked.
    setBackground(QPixmap(imagePath), active, inactive);
}

void DialogForm::reject()
{
    // QDialog sends both Escape and the closing of a visible dialog through reject, so this one
    // test covers them; accept and done still end the dialog.
    if (rejectDisabled_)
        return;
    QDialog::reject();
}

bool DialogForm::event(QEvent* event)
{
    // ShortcutOverride comes ahead of the key press itself, so an accelerator gets its chance
    // before ordinary key handling.
    if (event->type() == QEvent::ShortcutOverride && ProcessAccelerator(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::event(event);
}

void DialogForm::mousePressEvent(QMouseEvent* event) { window_.Press(this, event); }

void DialogForm::mouseMoveEvent(QMouseEvent* event)
{
    QPoint position;
    if (!window_.DragPosition(event, &position))
        return;
    move(position);
    event->accept();
}

void DialogForm::mouseReleaseEvent(QMouseEvent* event) { window_.Release(event); }

void DialogForm::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    window_.Paint(this);
}

}
}
