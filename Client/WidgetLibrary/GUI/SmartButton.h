#pragma once

#include "GUI/ButtonBase.h"
#include "GUI/PixmapSource.h"

#include <QColor>
#include <QPixmap>
#include <QPointF>

class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;

namespace Tovik {
namespace GUI {

class Label;

// A button with a left icon, a caption of one or two lines (split at its first line feed) and a
// right icon, each per state.
class SmartButton : public ButtonBase
{
    Q_OBJECT
public:
    static const QColor DEFAULT_COLOR;

    explicit SmartButton(QWidget* parent = nullptr);
    ~SmartButton() override;

    void setText(const QString& text, const QColor& normal, const QColor& hover, const QColor& pressed,
        const QColor& disabled = DEFAULT_COLOR);
    void setTextAlignment(Qt::Alignment alignment);
    void setSpacing(int spacing, int multiLineMargin, int singleLineMargin);
    // Also align the caption to the icon's side.
    void setLeftIcon(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed, const QPixmap& disabled);
    void setRightIcon(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed, const QPixmap& disabled);
    // The same with each picture made when its state is first shown.
    void setLeftIcon(StateSources sources);
    void setRightIcon(StateSources sources);
    void setTextShadow(const QPointF& offset, unsigned int argb);
    void reset();

protected:
    void setState(BUTTON_STATE state) override;
    void setTextColor(const QColor& color);

private:
    enum CONTENT
    {
        CONTENT_LeftIcon = 1,
        CONTENT_Text = 2,
        CONTENT_RightIcon = 4
    };

    struct Ui
    {
        QHBoxLayout* horizontalLayout;
        QLabel* leftLabel;
        QWidget* textLabelsPlaceholder;
        QWidget* textLabelPlaceholder;
        QVBoxLayout* verticalLayout;
        QSpacerItem* topSpacer;
        Label* textLabel;
        QSpacerItem* bottomSpacer;
        QWidget* secondTextLabelPlaceholder;
        QVBoxLayout* verticalLayout2;
        QSpacerItem* secondTopSpacer;
        Label* secondTextLabel;
        QSpacerItem* secondBottomSpacer;
        QLabel* rightLabel;
    };

    bool isMultiline() const { return text_.contains(QLatin1Char('\n')); }
    void showLeftIcon();
    void showRightIcon();
    void updateAlignment();
    void updateSpacing();

    Ui ui_;
    int contentFlags_ = 0;
    StatePictures leftIcons_;
    StatePictures rightIcons_;
    QColor textColors_[4];
    int spacing_ = 8;
    int singleLineMargin_ = 0;
    int multilineMargin_ = 1;
    Qt::Alignment alignment_ = Qt::AlignCenter;
};

}
}
