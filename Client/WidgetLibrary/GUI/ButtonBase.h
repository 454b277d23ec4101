#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>

namespace Tovik {
namespace GUI {

// A button drawn from pictures: the state machine (normal, hover, pressed, disabled), the click
// signal and the reaction to the application being activated or deactivated. Derived buttons show
// a state in setState. It is reached with Tab (a click leaves the focus where it was), shows a frame
// while it has the focus, and Space or Return click it; a form's default button also takes the
// Return that a field of its window lets through.
class ButtonBase : public QFrame
{
    Q_OBJECT
public:
    enum BUTTON_STATE
    {
        BUTTON_STATE_Normal = 0,
        BUTTON_STATE_Hover = 1,
        BUTTON_STATE_Pressed = 2,
        BUTTON_STATE_Disabled = 3
    };

    explicit ButtonBase(QWidget* parent = nullptr);
    ~ButtonBase() override;

    QString getText() const { return text_; }
    BUTTON_STATE getState() const { return state_; }
    void click();

    // Return pressed anywhere in the button's window, and not taken by the focused widget, clicks
    // the default button.
    void setDefault(bool isDefault);
    bool isDefault() const { return default_; }

    void onApplicationActivated();
    void onApplicationDeactivated();
    // The client calls these when the application as a whole becomes active or inactive.
    static void processApplicationActivation();
    static void processApplicationDeactivation();

signals:
    void clicked();

protected:
    // The style of the buttons' picture labels, one for all of them while the application lives:
    // a style of its own per label would make each label's style sheet rules anew.
    static QStyle* pictureLabelStyle();

    void updateState();
    virtual void setState(BUTTON_STATE state);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QString text_;

private:
    void changeState(BUTTON_STATE state);
    void showFocusFrame(bool shown);

    bool applicationActive_ = true;
    bool default_ = false;
    bool spacePressed_ = false;
    QWidget* focusFrame_ = nullptr;
    QPointer<QWidget> defaultWindow_;
    BUTTON_STATE state_ = BUTTON_STATE_Normal;

    static QList<QPointer<ButtonBase>> instances_;
};

}
}
