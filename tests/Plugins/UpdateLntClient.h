#pragma once

// The operator plug-in extensions as the client meets them: the operator GUI library and the
// plug-in's extension loaded by name from the program's folder through the production loaders,
// started in the plug-in core's order, and torn down units first.

#include "GuiTest.h"

#include "GuiExtensionsManager.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiFactoryUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LocalizationManager.h"
#include "Localization/ResourceManager.h"

#include <QFontDatabase>
#include <QLabel>
#include <QMetaObject>
#include <QTextDocument>

template <typename Manager, typename Resources, typename Catalogue> class LntClientTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        Tovik::GuiExtensionsManager::CreateInstance();
        client_ = Tovik::GuiExtensionsManager::GetInstance();
        ASSERT_TRUE(client_->IsLoaded());
        for (const char* font : {"skinnormal.ttf", "skinbold.ttf"})
            QFontDatabase::addApplicationFont(QStringLiteral(":/Resources/") + QLatin1String(font));
        Manager::CreateInstance();
        ASSERT_TRUE(Manager::GetInstance()->IsBound());
    }
    void TearDown() override
    {
        Manager::GetInstance()->DeinitializeExtension();
        client_->DeinitializeVozidExtension();
        // The units are gone before the libraries that hold their code.
        GuiTest::TearDown();
        Manager::DeleteInstance();
        Tovik::GuiExtensionsManager::DeleteInstance();
    }
    void Start(Tovik::Localization::LANGUAGE language)
    {
        Tovik::Localization::ResourceManager::CreateInstance(language);
        Tovik::Localization::LocalizationManager::ResetInstance(language);
        Resources::CreateInstance(language);
        Catalogue::ResetInstance(language);
        Manager::GetInstance()->InitializeExtension();
    }
    // The plug-in core's language change, then the client's refresh of the units with widgets.
    void ChangeLanguage(Tovik::Localization::LANGUAGE language, const char* formPath)
    {
        Tovik::Localization::LocalizationManager::ResetInstance(language);
        Catalogue::ResetInstance(language);
        Resources::GetInstance()->SetLanguage(language);
        Tovik::GuiUnits::GuiUnitsTreeNode& form = Node(formPath);
        Refresh(form);
        for (const auto& view : form[QStringLiteral("Views")].GetChildNodes())
            Refresh(*view);
    }
    static Tovik::GuiUnits::GuiUnitsTreeNode& Node(const QString& path)
    {
        return Tovik::GuiUnits::GuiUnitsTree::Root()[path];
    }
    static Tovik::GuiUnits::GuiUnitsTreeNode& Node(const char* path) { return Node(QLatin1String(path)); }
    template <typename T> static T* Unit(const char* path) { return Node(path).GetUnitAs<T>(); }
    // Records the event under the path in the call log under that path's name.
    void Watch(const QString& eventPath)
    {
        Node(eventPath).AddChildUnit(new Tovik::GuiUnits::GuiActionUnit(QStringLiteral("Probe"), log_.Unit(eventPath)));
    }
    template <typename W> static W* Find(QWidget* parent, const char* name)
    {
        return parent->findChild<W*>(QLatin1String(name));
    }
    static void Click(QWidget* parent, const char* name)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(Find<QWidget>(parent, name), "clicked"));
    }
    // A button's caption: the text of its inner label.
    static QString Caption(QWidget* button)
    {
        for (QLabel* label : button->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                return Plain(label->text());
        return QString();
    }
    static QString Plain(const QString& richText)
    {
        QTextDocument document;
        document.setHtml(richText);
        return document.toPlainText();
    }

    Tovik::GuiExtensionsManager* client_ = nullptr;

private:
    static void Refresh(Tovik::GuiUnits::GuiUnitsTreeNode& node)
    {
        if (auto* unit = dynamic_cast<Tovik::GuiUnits::GuiFactoryUnit*>(node.GetUnit()))
            unit->updateLocalization();
    }
};
