#pragma once

#include "GUI/Button.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LntMessagesResourceManager.h"

#include <QVariant>

namespace Tovik {
namespace GuiUnits {
namespace LntMessages {

// A property of "App.Properties"; invalid while that unit is not in the tree.
inline QVariant AppProperty(const QString& name)
{
    auto* properties = GuiUnitsTree::Root()[QStringLiteral("App.Properties")].GetUnitAs<GuiPropertiesUnit>();
    return properties != nullptr ? properties->GetPropertyVariant(name) : QVariant();
}

// Whether the service may be asked to send: the client is connected ("AppState" 3) and the main
// state is none of no device, hardware off, no SIM, a PIN, PUK or unlock code wanted, no permission.
inline bool ServiceCanSend()
{
    if (AppProperty(QStringLiteral("AppState")).toInt() != 3)
        return false;
    const int mainState = AppProperty(QStringLiteral("MainState")).toInt();
    for (int blocked : {0, 13, 14, 15, 16, 17, 19})
        if (mainState == blocked)
            return false;
    return true;
}

// The skin's big grey button, whose pictures the messages Send buttons and the tab's buttons show.
inline void StyleGreyButton(GUI::Button* button)
{
    button->setBorders(4, 4, 4, 4);
    if (Localization::LntMessagesResourceManager* resources = Localization::LntMessagesResourceManager::GetInstance())
        button->setImage(resources->NewSmsForm_SendButtonPixmap_Normal(),
            resources->NewSmsForm_SendButtonPixmap_Hover(), resources->NewSmsForm_SendButtonPixmap_Pressed(),
            resources->NewSmsForm_SendButtonPixmap_Disabled());
    button->setCursor(Qt::PointingHandCursor);
}

// The caption in the grey button's colours (normal, hover, pressed, disabled).
inline void SetGreyButtonText(GUI::Button* button, const QString& text)
{
    Localization::LntMessagesResourceManager* resources = Localization::LntMessagesResourceManager::GetInstance();
    if (resources == nullptr) {
        button->setText(text);
        return;
    }
    button->setText(text, QColor::fromRgba(resources->NewSmsForm_SendButtonTextColorNormal()),
        QColor::fromRgba(resources->NewSmsForm_SendButtonTextColorHover()),
        QColor::fromRgba(resources->NewSmsForm_SendButtonTextColorPressed()),
        QColor::fromRgba(resources->NewSmsForm_SendButtonTextColorDisabled()));
}

// USSD is not carried over WiMAX (1) or LTE (2).
inline bool NetworkCarriesUssd()
{
    const int technology = AppProperty(QStringLiteral("NetworkTechnology")).toInt();
    return technology != 1 && technology != 2;
}

}
}
}
