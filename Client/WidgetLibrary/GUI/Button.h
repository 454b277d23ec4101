#pragma once

#include "GUI/ButtonBase.h"
#include "GUI/PixmapSource.h"

#include <QColor>
#include <QPixmap>
#include <QPointF>

class QHBoxLayout;
class QLabel;
class QSpacerItem;

namespace Tovik {
namespace GUI {

class Label;

// A button that shows a background picture stretched to its size, an optional icon and a one-line
// caption, each per state.
class Button : public ButtonBase
{
    Q_OBJECT
public:
    static const QColor DEFAULT_COLOR;

    explicit Button(QWidget* parent = nullptr);
    // Named and styled before its parts are made.
    Button(QWidget* parent, const QString& name, const QString& styleSheet);
    ~Button() override;

    void setBorders(int left, int right, int top, int bottom);
    // The disabled colour left at DEFAULT_COLOR (that very object) means the normal colour; any
    // colour passed, white included, stays.
    void setText(const QString& text, const QColor& normal, const QColor& hover, const QColor& pressed,
        const QColor& disabled = DEFAULT_COLOR);
    void setText(const QString& text);
    void setTextAlignment(Qt::Alignment alignment);
    void setTextIndent(int indent);
    void setIconIndent(int indent);
    // A null disabled picture means the normal one.
    void setImage(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed, const QPixmap& disabled);
    void setIcon(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed, const QPixmap& disabled);
    // The same with each picture made when its state is first shown.
    void setImage(StateSources sources);
    void setIcon(StateSources sources);
    void setTextShadow(const QPointF& offset, unsigned int argb);
    // Hides what is shown; the stored caption, colours and pictures stay.
    void reset();

protected:
    void setState(BUTTON_STATE state) override;
    void setTextColor(const QColor& color);
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    enum CONTENT
    {
        CONTENT_Text = 1,
        CONTENT_Image = 2,
        CONTENT_Icon = 4
    };

    struct Ui
    {
        QLabel* imageLabel;
        QWidget* textPlaceholder;
        QHBoxLayout* horizontalLayout;
        QSpacerItem* leftSpacer;
        QLabel* imageIcon;
        QSpacerItem* iconIndentSpacer;
        Label* textLabel;
        QSpacerItem* rightSpacer;
    };

    void showImages();
    void showIcons();
    const QPixmap& scaledImage(int state);
    void showPendingImage();
    void updateSpacers();

    Ui ui_;
    int contentFlags_ = 0;
    QColor textColors_[4];
    StatePictures images_;
    QPixmap scaledImages_[4];
    bool imagePending_ = false;
    BUTTON_STATE imageState_ = BUTTON_STATE_Normal;
    StatePictures icons_;
    int borders_[4] = {0, 0, 0, 0};
};

}
}
