#pragma once

#include <QPointer>
#include <QWidget>

namespace Tovik {
namespace GUI {

// Holds a main widget and an overlay laid over it; the overlay's mouse input reaches the main
// widget as well. The owner positions and sizes both.
class OverlayedWidget : public QWidget
{
    Q_OBJECT
public:
    explicit OverlayedWidget(QWidget* parent = nullptr);
    ~OverlayedWidget() override;

    void init(QWidget* mainWidget, QWidget* overlayWidget);

    QWidget* getMainWidget() const { return mainWidget_.data(); }
    QWidget* getOverlayWidget() const { return overlayWidget_.data(); }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setMainWidget(QWidget* widget);
    void setOverlayWidget(QWidget* widget);

    QPointer<QWidget> mainWidget_;
    QPointer<QWidget> overlayWidget_;
};

}
}
