#include "AcceleratorTable.h"

#include "GuiUnits/Executable.h"

#include <QKeyEvent>

namespace Tovik {

namespace {

using T = AcceleratorTable;
using VK = AcceleratorTable::KEY_VIRTUAL_CODE;

struct KeyCode
{
    int qtKey;
    VK code;
    VK keypadCode; // VK_NONE: the same code on the keypad
};

// Keys outside the ranges of letters, digits and function keys. Shifted symbols carry the code of
// their key on a US layout, as Windows reports it.
const KeyCode KeyCodes[] = {
    {Qt::Key_Escape, T::VK_ESCAPE, T::VK_NONE},
    {Qt::Key_Tab, T::VK_TAB, T::VK_NONE},
    {Qt::Key_Backtab, T::VK_TAB, T::VK_NONE},
    {Qt::Key_Backspace, T::VK_BACK, T::VK_NONE},
    {Qt::Key_Return, T::VK_RETURN, T::VK_NONE},
    {Qt::Key_Enter, T::VK_RETURN, T::VK_NONE},
    {Qt::Key_Insert, T::VK_INSERT, T::VK_NONE},
    {Qt::Key_Delete, T::VK_DELETE, T::VK_NONE},
    {Qt::Key_Pause, T::VK_PAUSE, T::VK_NONE},
    {Qt::Key_Print, T::VK_SNAPSHOT, T::VK_NONE},
    {Qt::Key_Clear, T::VK_CLEAR, T::VK_NONE},
    {Qt::Key_Home, T::VK_HOME, T::VK_NONE},
    {Qt::Key_End, T::VK_END, T::VK_NONE},
    {Qt::Key_Left, T::VK_LEFT, T::VK_NONE},
    {Qt::Key_Up, T::VK_UP, T::VK_NONE},
    {Qt::Key_Right, T::VK_RIGHT, T::VK_NONE},
    {Qt::Key_Down, T::VK_DOWN, T::VK_NONE},
    {Qt::Key_PageUp, T::VK_PRIOR, T::VK_NONE},
    {Qt::Key_PageDown, T::VK_NEXT, T::VK_NONE},
    {Qt::Key_Shift, T::VK_SHIFT, T::VK_NONE},
    {Qt::Key_Control, T::VK_CONTROL, T::VK_NONE},
    {Qt::Key_Alt, T::VK_MENU, T::VK_NONE},
    {Qt::Key_AltGr, T::VK_MENU, T::VK_NONE},
    {Qt::Key_Meta, T::VK_LWIN, T::VK_NONE},
    {Qt::Key_Super_L, T::VK_LWIN, T::VK_NONE},
    {Qt::Key_Super_R, T::VK_RWIN, T::VK_NONE},
    {Qt::Key_Menu, T::VK_APPS, T::VK_NONE},
    {Qt::Key_CapsLock, T::VK_CAPITAL, T::VK_NONE},
    {Qt::Key_NumLock, T::VK_NUMLOCK, T::VK_NONE},
    {Qt::Key_ScrollLock, T::VK_SCROLL, T::VK_NONE},
    {Qt::Key_Help, T::VK_HELP, T::VK_NONE},
    {Qt::Key_Select, T::VK_SELECT, T::VK_NONE},
    {Qt::Key_Execute, T::VK_EXECUTE, T::VK_NONE},
    {Qt::Key_Printer, T::VK_PRINT, T::VK_NONE},
    {Qt::Key_Sleep, T::VK_SLEEP, T::VK_NONE},
    {Qt::Key_Space, T::VK_SPACE, T::VK_NONE},
    {Qt::Key_Asterisk, T::VK_8, T::VK_MULTIPLY},
    {Qt::Key_Plus, T::VK_OEM_PLUS, T::VK_ADD},
    {Qt::Key_Minus, T::VK_OEM_MINUS, T::VK_SUBTRACT},
    {Qt::Key_Period, T::VK_OEM_PERIOD, T::VK_DECIMAL},
    {Qt::Key_Comma, T::VK_OEM_COMMA, T::VK_DECIMAL},
    {Qt::Key_Slash, T::VK_OEM_2, T::VK_DIVIDE},
    {Qt::Key_Semicolon, T::VK_OEM_1, T::VK_NONE},
    {Qt::Key_Colon, T::VK_OEM_1, T::VK_NONE},
    {Qt::Key_Equal, T::VK_OEM_PLUS, T::VK_NONE},
    {Qt::Key_Less, T::VK_OEM_COMMA, T::VK_NONE},
    {Qt::Key_Underscore, T::VK_OEM_MINUS, T::VK_NONE},
    {Qt::Key_Greater, T::VK_OEM_PERIOD, T::VK_NONE},
    {Qt::Key_Question, T::VK_OEM_2, T::VK_NONE},
    {Qt::Key_QuoteLeft, T::VK_OEM_3, T::VK_NONE},
    {Qt::Key_AsciiTilde, T::VK_OEM_3, T::VK_NONE},
    {Qt::Key_BracketLeft, T::VK_OEM_4, T::VK_NONE},
    {Qt::Key_BraceLeft, T::VK_OEM_4, T::VK_NONE},
    {Qt::Key_Backslash, T::VK_OEM_5, T::VK_NONE},
    {Qt::Key_Bar, T::VK_OEM_5, T::VK_NONE},
    {Qt::Key_BracketRight, T::VK_OEM_6, T::VK_NONE},
    {Qt::Key_BraceRight, T::VK_OEM_6, T::VK_NONE},
    {Qt::Key_Apostrophe, T::VK_OEM_7, T::VK_NONE},
    {Qt::Key_QuoteDbl, T::VK_OEM_7, T::VK_NONE},
    {Qt::Key_Exclam, T::VK_1, T::VK_NONE},
    {Qt::Key_At, T::VK_2, T::VK_NONE},
    {Qt::Key_NumberSign, T::VK_3, T::VK_NONE},
    {Qt::Key_Dollar, T::VK_4, T::VK_NONE},
    {Qt::Key_Percent, T::VK_5, T::VK_NONE},
    {Qt::Key_AsciiCircum, T::VK_6, T::VK_NONE},
    {Qt::Key_Ampersand, T::VK_7, T::VK_NONE},
    {Qt::Key_ParenLeft, T::VK_9, T::VK_NONE},
    {Qt::Key_ParenRight, T::VK_0, T::VK_NONE},
};

}

AcceleratorTable::Key AcceleratorTable::MakeKey(KEY_VIRTUAL_CODE virtualKey, Qt::KeyboardModifiers modifiers)
{
    return Key(static_cast<int>(virtualKey), static_cast<int>(modifiers));
}

void AcceleratorTable::setHandler(
    KEY_VIRTUAL_CODE virtualKey, Qt::KeyboardModifiers modifiers, const QString& handlerPath)
{
    handlers_.insert(MakeKey(virtualKey, modifiers), handlerPath);
}

void AcceleratorTable::removeHandler(KEY_VIRTUAL_CODE virtualKey, Qt::KeyboardModifiers modifiers)
{
    handlers_.remove(MakeKey(virtualKey, modifiers));
}

bool AcceleratorTable::invokeHandler(
    KEY_VIRTUAL_CODE virtualKey, Qt::KeyboardModifiers modifiers, const QString& first, const QString& second)
{
    const auto it = handlers_.constFind(MakeKey(virtualKey, modifiers));
    if (it == handlers_.constEnd())
        return false;
    // A copy: the handler may change this table.
    const QString handlerPath = it.value();
    GuiUnits::Executable::ExecuteVariant(handlerPath, QList<QVariant>{QVariant(first), QVariant(second)});
    return true;
}

AcceleratorTable::KEY_VIRTUAL_CODE AcceleratorTable::GetVirtualCode(const QKeyEvent* event)
{
    const int key = event->key();
    const bool keypad = event->modifiers().testFlag(Qt::KeypadModifier);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<VK>(VK_A + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<VK>((keypad ? VK_NUMPAD0 : VK_0) + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<VK>(VK_F1 + (key - Qt::Key_F1));
    for (const KeyCode& entry : KeyCodes) {
        if (entry.qtKey == key)
            return keypad && entry.keypadCode != VK_NONE ? entry.keypadCode : entry.code;
    }
    return VK_NONE;
}

}
