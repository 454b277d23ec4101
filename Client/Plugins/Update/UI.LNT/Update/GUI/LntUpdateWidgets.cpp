#include "Update/GUI/LntUpdateWidgets.h"

#include "LntPluginSkin.h"

#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GUI/ProgressAnimationLabel.h"
#include "GUI/SmartButton.h"

#include <QProgressBar>
#include <QScrollArea>

namespace Tovik {
namespace Update {
namespace GUI {

using namespace Tovik::GUI;
using LntPluginSkin::Place;
using LntPluginSkin::PlaceButton;
using LntPluginSkin::PlaceTextLabel;

namespace {

const QSize kSize(512, 380);

void BuildView(QWidget& view, const char* objectName, const char* windowTitle)
{
    if (view.objectName().isEmpty())
        view.setObjectName(QLatin1String(objectName));
    view.setWindowTitle(QLatin1String(windowTitle));
    view.resize(kSize);
}

}

LntUpdateForm::LntUpdateForm(const QString& name)
    : VozidForm(nullptr, name, QString())
{
    LntPluginSkin::BuildFrame(*this, "UpdateFormClass", "UpdateForm", kSize);
    // Covers the whole window and is made before the title and the close button, so that these
    // stack above whichever view is later put into it.
    Place<QWidget>(this, "ViewPlaceholder", 0, 0, 512, 380);
    auto* titleLabel = Place<Label>(this, "TitleLabel", 37, 77, 465, 37);
    titleLabel->setStyleSheet(QStringLiteral("QFrame { color: rgb(88,88,88); font: 24px \"SkinNormal\"; }"));
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    titleLabel->setText(QStringLiteral("Firmware update"));
    LntPluginSkin::BuildCloseButton(Place<SmartButton>(this, "CloseButton", 471, 10, 28, 28));
    LntPluginSkin::BuildTitles(*this, 435);
}

LntUpdateFormQuestionView::LntUpdateFormQuestionView(QWidget* parent)
    : QWidget(parent)
{
    BuildView(*this, "UpdateFormQuestionViewClass", "UpdateFormQuestionView");
    // The firmware offer's safety warnings fill the place at the skin's text size: at a larger one
    // the text scrolls above the buttons instead of losing its last lines. Made before the buttons,
    // so that the view's "TextLabel" is found before their captions of that name.
    auto* place = Place<QScrollArea>(this, "TextScrollArea", 39, 121, 434, 191);
    place->setFrameShape(QFrame::NoFrame);
    place->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The label follows the viewport's width and grows in height with its text, so scrolling is
    // vertical only.
    place->setWidgetResizable(true);
    place->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* text = PlaceTextLabel(nullptr, "TextLabel", 0, 0, 434, 191);
    text->setText(QStringLiteral("TextLabel"));
    // The label was made without a parent because setWidget reparents it; from here on the scroll
    // area owns it.
    place->setWidget(text);
    PlaceButton(this, "NoButton", 381, 314, true);
    PlaceButton(this, "YesButton", 265, 314, true);
}

LntUpdateFormProgressView::LntUpdateFormProgressView(QWidget* parent)
    : QWidget(parent)
{
    BuildView(*this, "UpdateFormProgressViewClass", "UpdateFormProgressView");
    PlaceButton(this, "CancelButton", 381, 314, true);
    auto* text = PlaceTextLabel(this, "TextLabel", 39, 121, 434, 100);
    text->setWordWrap(false);
    text->setContextMenuPolicy(Qt::DefaultContextMenu);
    text->setText(QStringLiteral("TextLabel"));
    auto* bar = Place<QProgressBar>(this, "ProgressBar", 39, 237, 434, 24);
    bar->setValue(24);
    bar->setTextVisible(false);
}

LntUpdateFormInformationalView::LntUpdateFormInformationalView(QWidget* parent)
    : QWidget(parent)
{
    BuildView(*this, "UpdateFormInformationalViewClass", "UpdateFormInformationalView");
    QWidget* ok = PlaceButton(this, "OkButton", 381, 314, false);
    PlaceTextLabel(this, "TextLabel", 39, 121, 434, 191)->setText(QStringLiteral("TextLabel"));
    // The button was made before the label and would lie under it; raising it keeps it on top and
    // clickable.
    ok->raise();
}

LntUpdateFormFirmwareUpdatingView::LntUpdateFormFirmwareUpdatingView(QWidget* parent)
    : QWidget(parent)
{
    BuildView(*this, "UpdateFormFirmwareUpdatingViewClass", "UpdateFormFirmwareUpdatingView");
    // Ten pixels taller than in the other message views: with no buttons below, the text runs to
    // 121 + 201 = 322, where the icon starts.
    PlaceTextLabel(this, "TextLabel", 39, 121, 434, 201)->setText(QStringLiteral("TextLabel"));
    auto* icon = Place<ProgressAnimationLabel>(this, "ProgressIcon", 222, 322, 69, 21);
    icon->setPixmap(QPixmap(QStringLiteral(":/Resources/Form_ProgressAnimation1.png")));
}

}
}
}
