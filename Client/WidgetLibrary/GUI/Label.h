#pragma once

#include <QLabel>
#include <QPointF>

namespace Tovik {
namespace GUI {

// A label that lets mouse presses through to the widget beneath (so a frameless window is dragged
// by its text), except a press that starts on a link, which stays until the button is released,
// and the presses of a label made selectable.
class Label : public QLabel
{
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr);

    void setSelectable(bool on);
    // As if the user had clicked the link.
    void activateLink(const QString& link);
    // No shadow is drawn: accepted for the callers' sake.
    void setTextShadow(const QPointF& offset, unsigned int argb);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private slots:
    void processLinkHover(const QString& link);

private:
    bool passMouseEvents_ = true;
    bool linkHovered_ = false;
};

// A label that shows a growing row of dots; its owner advances it.
class ProgressLabel : public Label
{
    Q_OBJECT
public:
    explicit ProgressLabel(QWidget* parent = nullptr);

    void incrementProgress();
    void reset();

private:
    int progress_ = 0;
};

}
}
