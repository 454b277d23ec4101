#include "Support/GUI/LntSummaryWidgets.h"

#include "LntPluginSkin.h"

#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GUI/ProgressAnimationLabel.h"
#include "GUI/SmartButton.h"

#include <QCoreApplication>

namespace Tovik {
namespace Support {
namespace GUI {

using namespace Tovik::GUI;
using LntPluginSkin::Place;
using LntPluginSkin::PlaceButton;
using LntPluginSkin::PlaceTextLabel;

namespace {

const QSize kSize(462, 310);

void BuildView(QWidget& view, const char* objectName, const char* windowTitle)
{
    if (view.objectName().isEmpty())
        view.setObjectName(QLatin1String(objectName));
    view.setWindowTitle(QCoreApplication::translate(objectName, windowTitle));
    view.resize(kSize);
}

// The message label of every view: no frame line, text from the state.
Label* PlaceMessage(QWidget* view, const char* name)
{
    Label* label = PlaceTextLabel(view, name, 39, 121, 384, 121);
    label->setLineWidth(0);
    return label;
}

}

LntSummaryForm::LntSummaryForm(const QString& name)
    : VozidForm(nullptr, name, QString())
{
    LntPluginSkin::BuildFrame(*this, "SummaryFormClass", "SummaryForm", kSize);
    Place<QWidget>(this, "ViewPlaceholder", 0, 0, 462, 310);
    LntPluginSkin::BuildCloseButton(Place<SmartButton>(this, "CloseButton", 421, 10, 28, 28));
    LntPluginSkin::BuildTitles(*this, 385);
    auto* titleLabel = Place<Label>(this, "TitleLabel", 37, 77, 389, 30);
    titleLabel->setStyleSheet(QStringLiteral("QFrame { color: rgb(88,88,88); font: 24px \"SkinNormal\"; }"));
    titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    titleLabel->setText(QCoreApplication::translate("SummaryFormClass", "Diagnostic Summary"));
}

LntSummaryInformationalView::LntSummaryInformationalView(QWidget* parent)
    : QWidget(parent)
{
    BuildView(*this, "SummaryInformationalViewClass", "SummaryInformationalView");
    PlaceMessage(this, "InformationalLabel");
    PlaceButton(this, "ShowSummaryButton", 331, 244, false)->setLineWidth(0);
}

LntSummaryProgressView::LntSummaryProgressView(QWidget* parent)
    : QWidget(parent)
{
    BuildView(*this, "SummaryProgressViewClass", "SummaryProgressView");
    PlaceTextLabel(this, "ProgressTextLabel", 39, 121, 384, 121);
    PlaceButton(this, "CancelButton", 331, 244, true);
    auto* icon = Place<ProgressAnimationLabel>(this, "ProgressIcon", 197, 252, 69, 21);
    icon->setPixmap(QPixmap(QStringLiteral(":/Resources/Form_ProgressAnimation1.png")));
}

LntSummaryResultView::LntSummaryResultView(QWidget* parent)
    : QWidget(parent)
{
    BuildView(*this, "SummaryResultViewClass", "SummaryResultView");
    PlaceMessage(this, "InformationalLabel");
}

}
}
}
