#include "GUI/DetailedMainWindow/Views/LntDetailedCodeViews.h"

#include "GUI/Button.h"
#include "GUI/Editors.h"
#include "GUI/Label.h"

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Views {

namespace {

Label* AddLabel(QWidget* parent, const char* name, const QRect& geometry, int px, Qt::Alignment alignment)
{
    auto* label = new Label(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setStyleSheet(
        QStringLiteral("#%1 {\n\tcolor: rgb(113, 113, 113);\n\tfont: %2px \"SkinNormal\";\n\tborder:none;\n}\n")
            .arg(QLatin1String(name))
            .arg(px));
    label->setAlignment(alignment);
    return label;
}

Button* AddButton(QWidget* parent, const char* name, const QRect& geometry, const char* textStyle)
{
    auto* button = new Button(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setStyleSheet(QStringLiteral("Tovik--GUI--Button #TextLabel {\n\t%1\n}\n").arg(QLatin1String(textStyle)));
    button->setFrameShape(QFrame::NoFrame);
    button->setFrameShadow(QFrame::Plain);
    return button;
}

// The Russian prompts are longer than the field; nothing else shares their line.
constexpr int kPromptWidth = 240;

}

LntDetailedCodeEntryView::LntDetailedCodeEntryView(
    const char* className, int promptWidth, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(QLatin1String(className));
    resize(303, 130);
    passwordLineEdit = new LineEdit(this);
    passwordLineEdit->setObjectName(QStringLiteral("PasswordLineEdit"));
    passwordLineEdit->setGeometry(13, 48, 101, 27);
    passwordLineEdit->setContextMenuPolicy(Qt::NoContextMenu);
    passwordLineEdit->setStyleSheet(
        QStringLiteral("background-image: url(:/Resources/PINEdit_Background.png);\nborder: none;"));
    passwordLineEdit->setEchoMode(QLineEdit::Password);
    informationalLabel =
        AddLabel(this, "InformationalLabel", QRect(13, 27, promptWidth, 20), 15, Qt::AlignLeft | Qt::AlignTop);
    enterButton = AddButton(this, "EnterButton", QRect(12, 83, 62, 29), "font: 13px \"SkinNormal\";");
    additionalTextLabel =
        AddLabel(this, "AdditionalTextLabel", QRect(90, 88, 201, 18), 13, Qt::AlignLeft | Qt::AlignVCenter);
    errorTooltip = AddButton(this, "ErrorTooltip", QRect(123, 50, 71, 23),
        "font: 13px \"SkinNormal\";\n\tmargin-left: 15px;\n\tmargin-right: 8px;");
    errorTooltip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    errorTooltip->setMinimumSize(0, 23);
    errorTooltip->setMaximumSize(16777215, 23);
    errorTooltip->raise();
    setWindowTitle(QLatin1String(className));
}

LntDetailedPasswordRequiredView::LntDetailedPasswordRequiredView(QWidget* parent, Qt::WindowFlags flags)
    : LntDetailedCodeEntryView("DetailedPasswordRequiredViewClass", kPromptWidth, parent, flags)
{
}

LntDetailedCardUnlockCodeRequiredView::LntDetailedCardUnlockCodeRequiredView(QWidget* parent, Qt::WindowFlags flags)
    : LntDetailedCodeEntryView("DetailedCardUnlockCodeRequiredViewClass", kPromptWidth, parent, flags)
{
}

LntDetailedPasswordResetRequiredView::LntDetailedPasswordResetRequiredView(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(QStringLiteral("DetailedPasswordResetRequiredViewClass"));
    resize(303, 130);
    // Both texts take two lines in Russian when no tries are left: the title sits higher so they
    // do not overlap.
    titleLabel = AddLabel(this, "TitleLabel", QRect(13, 16, 281, 46), 15, Qt::AlignLeft | Qt::AlignVCenter);
    enterButton = AddButton(this, "EnterButton", QRect(13, 83, 102, 29), "font: 13px \"SkinNormal\";");
    enterButton->setLineWidth(0);
    additionalTextLabel =
        AddLabel(this, "AdditionalTextLabel", QRect(13, 65, 281, 46), 15, Qt::AlignLeft | Qt::AlignVCenter);
    additionalTextLabel->raise();
    titleLabel->raise();
    enterButton->raise();
    setWindowTitle(QStringLiteral("DetailedPasswordResetRequiredViewClass"));
}

}
}
}
}
