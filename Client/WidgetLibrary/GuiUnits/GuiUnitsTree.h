#pragma once

#include "Localization/Localizable.h"

#include <QScopedPointer>
#include <QString>

class QScriptEngine;

namespace Tovik {
namespace GuiUnits {

class GuiUnitsTreeNode;

// The process-wide tree of named units, used on the GUI thread only. Paths from the root begin
// with "App".
class GuiUnitsTree : public Localization::Localizable
{
public:
    // Makes the tree unless one exists (that is reported); a new tree is not being disposed.
    static void CreateInstance();
    static GuiUnitsTree* GetInstance() { return instance_; }
    // The tree must exist.
    static GuiUnitsTreeNode& Root();
    // Raises the disposing flag, then deletes the tree with every node and unit.
    static void DeleteInstance();
    // Late callbacks (adapters, destructors) test this and leave the tree alone.
    static bool IsDisposing() { return isDisposing_; }

    // Every Localizable unit, a node's unit before its children, children in id order.
    void updateLocalization() override;

    // Publishes the root node as the engine's global of that name; scripts reach every node as its
    // properties ("ApplicationTree.App.Actions").
    void RegisterForScripting(const QString& name, QScriptEngine* engine);

    static GuiUnitsTree* instance_;
    static bool isDisposing_;

private:
    GuiUnitsTree();
    ~GuiUnitsTree() override;

    void TryLocalizeNode(GuiUnitsTreeNode* node);

    QScopedPointer<GuiUnitsTreeNode> root_;
};

}
}
