#pragma once

#include "Acceleratorable.h"
#include "GUI/Private/FramelessWindow.h"

#include <QFrame>
#include <QPointer>

#include <cstdint>

namespace Tovik {

namespace System {
class SynchronizeInvoke;
}

namespace GUI {

// The base of the client's top-level windows: frameless and translucent, painting its own
// background, dragged by the left button anywhere on it, snapping to other windows and to screen
// edges while dragged when the dock manager knows it. The window system's commands never act on it
// directly: its close (also Alt+F4) only emits beforeHiding, and minimise and restore go through
// minimizeForm and restoreForm, which announce themselves; the owner decides what happens.
class Form : public QFrame, public Acceleratorable
{
    Q_OBJECT
public:
    Form(QWidget* parent, const QString& first, const QString& second);
    ~Form() override;

    virtual void init();

    void setTopmost(bool on);
    void moveToScreenCenter();
    // Asks the owner to hide the window; hides nothing by itself.
    void hideForm();
    System::SynchronizeInvoke* getGuiInvoker() const;

    QPixmap background() const { return window_.Background(size()); }
    QPixmap inactiveBackground() const { return window_.InactiveBackground(size()); }

signals:
    void beforeHiding();
    void beforeMinimizing();
    void beforeRestoring();
    void beforeActivating();
    void beforeClosing();
    void beforeShowing();

protected slots:
    virtual void closeForm();

protected:
    void setBackground(const QPixmap& background, const QColor& active, const QColor& inactive);
    void setBackground(const QString& imagePath, const QColor& active, const QColor& inactive);
    // The source laid out at the window's size as PixmapHelper::ResizePixmapByTiling does, when
    // painted.
    void setTiledBackground(
        const QPixmap& source, const QMargins& borders, const QColor& active, const QColor& inactive);

    virtual void aboutToMove(QPoint& position);
    virtual void minimizeForm();
    virtual void restoreForm();
    virtual void displayChanged();
    virtual void beforePowerSuspend();
    virtual void afterPowerResume();

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool hasMinimizedAscendant() const;
    void WindowSystem_PowerEvent(uint32_t eventType);

    QPointer<System::SynchronizeInvoke> guiInvoker_;
    Private::FramelessWindow window_;
};

}
}
