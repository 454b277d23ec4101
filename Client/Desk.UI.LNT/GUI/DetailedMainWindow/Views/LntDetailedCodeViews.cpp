/*
 * Builds the 303 × 130 panels that ask for a code in the detailed window. The two entry views
 * share one base class with a masked field, a prompt, a button, a side text and an error tip, and
 * differ only in their class name. The reset view has no field and lays out two texts and a button
 * itself. The code here sets no captions and connects no signals.
 */
#include "GUI/DetailedMainWindow/Views/LntDetailedCodeViews.h"

#include "GUI/Button.h"
#include "GUI/DetailedMainWindow/Views/LntViewParts.h"
#include "GUI/Editors.h"
#include "GUI/Label.h"
#include "Localization/ResourceManagerBase.h"

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Views {

namespace {

// The Russian prompts are longer than the field; nothing else shares their line.
constexpr int kPromptWidth = 240;

}

// className serves as both object name and window title; promptWidth affects only the prompt above
// the field.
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
    const QString sheet = QStringLiteral("background-image: url(:/Resources/PINEdit_Background.png);\nborder: none;");
    // The background picture is primed before the sheet that names it is applied, so the order of
    // these two calls matters.
    Localization::ResourceManagerBase::PrimeStyleSheetPictures(sheet);
    passwordLineEdit->setStyleSheet(sheet);
    passwordLineEdit->setEchoMode(QLineEdit::Password);
    informationalLabel = AddViewText(
        this, "InformationalLabel", QRect(13, 27, promptWidth, 20), 15, kViewGrey, Qt::AlignLeft | Qt::AlignTop);
    // The button ends at x = 74, which leaves 16 pixels before the side text at 90. That text is
    // as wide as kViewVisibleWidth less 90, so its right edge falls exactly on the visible limit.
    enterButton = AddViewButton(this, "EnterButton", QRect(12, 83, 62, 29));
    // Two lines left of the detailed window's group switch, for the longer Russian counts.
    additionalTextLabel = AddViewText(this, "AdditionalTextLabel", QRect(90, 80, kViewVisibleWidth - 90, 36), 13,
        kViewGrey, Qt::AlignLeft | Qt::AlignVCenter);
    additionalTextLabel->setWordWrap(true);
    errorTooltip = AddViewButton(this, "ErrorTooltip", QRect(123, 50, 71, 23),
        "font: 13px \"SkinNormal\";\n\tmargin-left: 15px;\n\tmargin-right: 8px;");
    // Minimum and maximum fix the height at 23, while the width may run from 0 to Qt's limit, so
    // the tip can be sized to its message. It starts 9 pixels right of the field, which ends at
    // 114.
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

// Derives from QWidget directly, since the entry base would bring a password field along.
LntDetailedPasswordResetRequiredView::LntDetailedPasswordResetRequiredView(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    setObjectName(QStringLiteral("DetailedPasswordResetRequiredViewClass"));
    resize(303, 130);
    // Both texts take two lines in Russian when no tries are left: the title sits higher so they
    // do not overlap.
    titleLabel =
        AddViewText(this, "TitleLabel", QRect(13, 16, 281, 46), 15, kViewGrey, Qt::AlignLeft | Qt::AlignVCenter);
    enterButton = AddViewButton(this, "EnterButton", QRect(13, 83, 102, 29));
    enterButton->setLineWidth(0);
    additionalTextLabel = AddViewText(
        this, "AdditionalTextLabel", QRect(13, 65, 281, 46), 15, kViewGrey, Qt::AlignLeft | Qt::AlignVCenter);
    // The second text covers rows 65 to 110 and the button rows 83 to 111, so they overlap at the
    // left. The button is raised last to stay visible and receive its clicks.
    additionalTextLabel->raise();
    titleLabel->raise();
    enterButton->raise();
    setWindowTitle(QStringLiteral("DetailedPasswordResetRequiredViewClass"));
}

}
}
}
}
