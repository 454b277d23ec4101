#include "GuiTest.h"
#include "KeyCodes.h"

#include "AcceleratorTable.h"
#include "Acceleratorable.h"
#include "GuiUnits/GuiAcceleratorUnit.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"

#include <QKeyEvent>
#include <QTest>
#include <QWidget>

using namespace Tovik::GuiUnits;
using Tovik::AcceleratorTable;

namespace {

GuiUnitsTreeNode& Root() { return GuiUnitsTree::Root(); }

// A window that offers its shortcut-override events to its accelerators, as the client's forms do.
class AcceleratedWidget : public QWidget, public Tovik::Acceleratorable
{
public:
    explicit AcceleratedWidget(const QString& first, const QString& second = QString())
        : Acceleratorable(first, second)
    {
    }

    QList<int> overrideCodes;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            overrideCodes.append(VirtualKeyOf(key));
            if (ProcessAccelerator(key)) {
                event->accept();
                return true;
            }
        }
        return QWidget::event(event);
    }
};

class AcceleratorTest : public GuiTest
{
protected:
    void AddAccelerator(const QString& parentPath, const QString& id, AcceleratorTable::KEY_VIRTUAL_CODE code,
        Qt::KeyboardModifiers modifiers)
    {
        Root()[parentPath].AddChildUnit(new GuiAcceleratorUnit(id, code, modifiers, log_.Unit(id)));
    }
};

struct KeyCase
{
    int key;
    Qt::KeyboardModifiers modifiers;
    int expected;
};

}

TEST_F(AcceleratorTest, VirtualKeyOfGivesTheWindowsCodeOfTheKeyAndKeypad)
{
    const KeyCase cases[] = {
        {Qt::Key_F8, Qt::NoModifier, 0x77},
        {Qt::Key_F8, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, 0x77},
        {Qt::Key_F1, Qt::NoModifier, 0x70},
        {Qt::Key_F24, Qt::NoModifier, 0x87},
        {Qt::Key_Escape, Qt::NoModifier, 0x1B},
        {Qt::Key_G, Qt::ControlModifier, 0x47},
        {Qt::Key_R, Qt::NoModifier, 0x52},
        {Qt::Key_8, Qt::NoModifier, 0x38},
        {Qt::Key_8, Qt::KeypadModifier, 0x68},
        {Qt::Key_0, Qt::KeypadModifier, 0x60},
        {Qt::Key_Asterisk, Qt::ShiftModifier, 0x38},
        {Qt::Key_Asterisk, Qt::KeypadModifier, 0x6A},
        {Qt::Key_Plus, Qt::KeypadModifier, 0x6B},
        {Qt::Key_Minus, Qt::NoModifier, 0xBD},
        {Qt::Key_Slash, Qt::KeypadModifier, 0x6F},
        {Qt::Key_Enter, Qt::KeypadModifier, 0x0D},
        {Qt::Key_Return, Qt::NoModifier, 0x0D},
        {Qt::Key_Home, Qt::KeypadModifier, 0x24},
        {Qt::Key_PageDown, Qt::NoModifier, 0x22},
        {Qt::Key_Backtab, Qt::ShiftModifier, 0x09},
        {Qt::Key_Exclam, Qt::ShiftModifier, 0x31},
        {Qt::Key_Semicolon, Qt::NoModifier, 0xBA},
        {Qt::Key_BraceRight, Qt::ShiftModifier, 0xDD},
        {Qt::Key_MediaPlay, Qt::NoModifier, 0},
    };
    for (const KeyCase& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(c.expected, VirtualKeyOf(&event)) << "Qt key 0x" << std::hex << c.key;
    }
}

TEST_F(AcceleratorTest, ModifiersMustMatchExactlyIncludingTheKeypad)
{
    AddAccelerator(QStringLiteral("App.Accelerators"), QStringLiteral("Diagnose"), AcceleratorTable::VK_F8,
        Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    AddAccelerator(
        QStringLiteral("App.Accelerators"), QStringLiteral("Keypad"), AcceleratorTable::VK_NUMPAD8, Qt::KeypadModifier);
    AddAccelerator(QStringLiteral("App.Accelerators"), QStringLiteral("Eight"), AcceleratorTable::VK_8, Qt::NoModifier);
    AcceleratedWidget window(QStringLiteral("App.CompactForm"), QStringLiteral("second"));
    AddAccelerators(QStringLiteral("App"), &window);

    QTest::keyClick(&window, Qt::Key_F8, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    ASSERT_EQ(QStringList{"Diagnose"}, log_.Names());
    EXPECT_EQ((QVariantList{"App.CompactForm", "second"}), log_.Calls()[0].args);
    log_.Clear();
    QTest::keyClick(&window, Qt::Key_F8, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(&window, Qt::Key_F8);
    EXPECT_TRUE(log_.Names().isEmpty());
    // QTest presses Shift, Control and Alt before the key.
    EXPECT_EQ((QList<int>{0x10, 0x11, 0x12, 0x77, 0x11, 0x12, 0x77, 0x77}), window.overrideCodes);

    QTest::keyClick(&window, Qt::Key_8, Qt::KeypadModifier);
    EXPECT_EQ(QStringList{"Keypad"}, log_.Names());
    log_.Clear();
    QTest::keyClick(&window, Qt::Key_8);
    EXPECT_EQ(QStringList{"Eight"}, log_.Names());
}

TEST_F(AcceleratorTest, TablesKeepOnePathPerCombinationAndCopyAsValues)
{
    AddAccelerator(QStringLiteral("App"), QStringLiteral("First"), AcceleratorTable::VK_G, Qt::ControlModifier);
    AddAccelerator(QStringLiteral("App"), QStringLiteral("Second"), AcceleratorTable::VK_G, Qt::ControlModifier);
    AcceleratorTable table;
    table.setHandler(AcceleratorTable::VK_G, Qt::ControlModifier, QStringLiteral("App.First"));
    const AcceleratorTable before = table;
    table.setHandler(AcceleratorTable::VK_G, Qt::ControlModifier, QStringLiteral("App.Second"));
    table.setHandler(AcceleratorTable::VK_H, Qt::ControlModifier, QStringLiteral("App.Second"));

    EXPECT_TRUE(table.invokeHandler(AcceleratorTable::VK_G, Qt::ControlModifier, "a", "b"));
    AcceleratorTable copy = before;
    EXPECT_TRUE(copy.invokeHandler(AcceleratorTable::VK_G, Qt::ControlModifier, "c", "d"));
    EXPECT_FALSE(copy.invokeHandler(AcceleratorTable::VK_H, Qt::ControlModifier, "c", "d"));
    ASSERT_EQ((QStringList{"Second", "First"}), log_.Names());
    EXPECT_EQ((QVariantList{"a", "b"}), log_.Calls()[0].args);

    log_.Clear();
    table.removeHandler(AcceleratorTable::VK_F1, Qt::NoModifier);
    table.removeHandler(AcceleratorTable::VK_G, Qt::ControlModifier);
    EXPECT_FALSE(table.invokeHandler(AcceleratorTable::VK_G, Qt::ControlModifier, "a", "b"));
    EXPECT_TRUE(table.invokeHandler(AcceleratorTable::VK_H, Qt::ControlModifier, "a", "b"));
    EXPECT_EQ(QStringList{"Second"}, log_.Names());
}

TEST_F(AcceleratorTest, ABindingWithoutARunnableUnitIsReportedAndStillHandled)
{
    AcceleratorTable table;
    table.setHandler(AcceleratorTable::VK_ESCAPE, Qt::NoModifier, QStringLiteral("App.Nothing"));
    EXPECT_TRUE(table.invokeHandler(AcceleratorTable::VK_ESCAPE, Qt::NoModifier, QString(), QString()));
    EXPECT_EQ(
        1, asserts_.Count(QStringLiteral("TryExecuteVariant(GuiUnitsTree::Root()[path].GetUnit(), args, &result)")));
    asserts_.Take();
}

TEST_F(AcceleratorTest, AddAcceleratorsCopiesTheAcceleratorUnitsOfEachPathOnce)
{
    AddAccelerator(QStringLiteral("App.Accelerators"), QStringLiteral("Hide"), AcceleratorTable::VK_ESCAPE, {});
    AddAccelerator(QStringLiteral("App.Accelerators"), QStringLiteral("RestartService"), AcceleratorTable::VK_G,
        Qt::ControlModifier);
    Root()["App.Accelerators"].AddChildUnit(
        new GuiActionUnit(QStringLiteral("NotAnAccelerator"), log_.Unit(QStringLiteral("NotAnAccelerator"))));
    AddAccelerator(
        QStringLiteral("App.PasswordResetForm.Accelerators"), QStringLiteral("Close"), AcceleratorTable::VK_ESCAPE, {});

    AcceleratedWidget dialog(QStringLiteral("App.PasswordResetForm"));
    AddAccelerators(QStringLiteral("App"), &dialog);
    AddAccelerators(QStringLiteral("App.PasswordResetForm"), &dialog);
    AddAccelerators(QStringLiteral("App.Nowhere"), &dialog);
    EXPECT_TRUE(Root()["App.Nowhere"].ContainsChildUnit(QStringLiteral("Accelerators")));
    AddAccelerator(QStringLiteral("App.Accelerators"), QStringLiteral("Late"), AcceleratorTable::VK_F5, {});

    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTest::keyClick(&dialog, Qt::Key_G, Qt::ControlModifier);
    QTest::keyClick(&dialog, Qt::Key_F5);
    ASSERT_EQ((QStringList{"Close", "RestartService"}), log_.Names());
    EXPECT_EQ((QVariantList{"App.PasswordResetForm", QString()}), log_.Calls()[1].args);
}
