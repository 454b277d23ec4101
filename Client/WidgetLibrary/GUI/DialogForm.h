#pragma once

#include "Acceleratorable.h"
#include "GUI/Private/FramelessWindow.h"

#include <QDialog>

namespace Tovik {
namespace GUI {

// The dialog counterpart of Form: frameless, painting and dragged like it, run modally; it does
// not dock and sends no notifications. With rejection disabled, Escape and close requests leave
// it open.
class DialogForm : public QDialog, public Acceleratorable
{
    Q_OBJECT
public:
    DialogForm(QWidget* parent, const QString& first, const QString& second);
    ~DialogForm() override;

    void setRejectDisabled(bool disabled) { rejectDisabled_ = disabled; }
    bool isRejectDisabled() const { return rejectDisabled_; }
    void setBackground(const QPixmap& background, const QColor& active, const QColor& inactive);
    void setBackground(const QString& imagePath, const QColor& active, const QColor& inactive);

    QPixmap background() const { return window_.Background(size()); }
    QPixmap inactiveBackground() const { return window_.InactiveBackground(size()); }

public slots:
    void reject() override;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Private::FramelessWindow window_;
    bool rejectDisabled_ = false;
};

}
}
