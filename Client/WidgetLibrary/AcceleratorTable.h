#pragma once

#include <QMap>
#include <QString>
#include <Qt>

class QKeyEvent;

namespace Tovik {

// Key combinations of a window, each bound to the path of the unit it runs. A value type.
class AcceleratorTable
{
public:
    // Windows virtual-key codes: the keys are compared by these numbers.
    enum KEY_VIRTUAL_CODE
    {
        VK_NONE = 0x00,
        VK_BACK = 0x08,
        VK_TAB = 0x09,
        VK_CLEAR = 0x0C,
        VK_RETURN = 0x0D,
        VK_SHIFT = 0x10,
        VK_CONTROL = 0x11,
        VK_MENU = 0x12,
        VK_PAUSE = 0x13,
        VK_CAPITAL = 0x14,
        VK_ESCAPE = 0x1B,
        VK_SPACE = 0x20,
        VK_PRIOR = 0x21,
        VK_NEXT = 0x22,
        VK_END = 0x23,
        VK_HOME = 0x24,
        VK_LEFT = 0x25,
        VK_UP = 0x26,
        VK_RIGHT = 0x27,
        VK_DOWN = 0x28,
        VK_SELECT = 0x29,
        VK_PRINT = 0x2A,
        VK_EXECUTE = 0x2B,
        VK_SNAPSHOT = 0x2C,
        VK_INSERT = 0x2D,
        VK_DELETE = 0x2E,
        VK_HELP = 0x2F,
        VK_0 = 0x30,
        VK_1,
        VK_2,
        VK_3,
        VK_4,
        VK_5,
        VK_6,
        VK_7,
        VK_8,
        VK_9,
        VK_A = 0x41,
        VK_B,
        VK_C,
        VK_D,
        VK_E,
        VK_F,
        VK_G,
        VK_H,
        VK_I,
        VK_J,
        VK_K,
        VK_L,
        VK_M,
        VK_N,
        VK_O,
        VK_P,
        VK_Q,
        VK_R,
        VK_S,
        VK_T,
        VK_U,
        VK_V,
        VK_W,
        VK_X,
        VK_Y,
        VK_Z,
        VK_LWIN = 0x5B,
        VK_RWIN = 0x5C,
        VK_APPS = 0x5D,
        VK_SLEEP = 0x5F,
        VK_NUMPAD0 = 0x60,
        VK_NUMPAD1,
        VK_NUMPAD2,
        VK_NUMPAD3,
        VK_NUMPAD4,
        VK_NUMPAD5,
        VK_NUMPAD6,
        VK_NUMPAD7,
        VK_NUMPAD8,
        VK_NUMPAD9,
        VK_MULTIPLY = 0x6A,
        VK_ADD = 0x6B,
        VK_SEPARATOR = 0x6C,
        VK_SUBTRACT = 0x6D,
        VK_DECIMAL = 0x6E,
        VK_DIVIDE = 0x6F,
        VK_F1 = 0x70,
        VK_F2,
        VK_F3,
        VK_F4,
        VK_F5,
        VK_F6,
        VK_F7,
        VK_F8,
        VK_F9,
        VK_F10,
        VK_F11,
        VK_F12,
        VK_F13,
        VK_F14,
        VK_F15,
        VK_F16,
        VK_F17,
        VK_F18,
        VK_F19,
        VK_F20,
        VK_F21,
        VK_F22,
        VK_F23,
        VK_F24,
        VK_NUMLOCK = 0x90,
        VK_SCROLL = 0x91,
        VK_OEM_1 = 0xBA,
        VK_OEM_PLUS = 0xBB,
        VK_OEM_COMMA = 0xBC,
        VK_OEM_MINUS = 0xBD,
        VK_OEM_PERIOD = 0xBE,
        VK_OEM_2 = 0xBF,
        VK_OEM_3 = 0xC0,
        VK_OEM_4 = 0xDB,
        VK_OEM_5 = 0xDC,
        VK_OEM_6 = 0xDD,
        VK_OEM_7 = 0xDE
    };

    AcceleratorTable() = default;
    AcceleratorTable(const AcceleratorTable&) = default;
    AcceleratorTable& operator=(const AcceleratorTable&) = default;
    ~AcceleratorTable() = default;

    // The modifiers must match exactly, the keypad flag included.
    void setHandler(KEY_VIRTUAL_CODE virtualKey, Qt::KeyboardModifiers modifiers, const QString& handlerPath);
    void removeHandler(KEY_VIRTUAL_CODE virtualKey, Qt::KeyboardModifiers modifiers);
    // Runs the bound unit with the two texts; true whenever a binding exists, also when its path
    // holds nothing that can run (that is reported).
    bool invokeHandler(
        KEY_VIRTUAL_CODE virtualKey, Qt::KeyboardModifiers modifiers, const QString& first, const QString& second);

    // The virtual-key code of a key event as the Windows keyboard layer would report it. The
    // window systems here report their own key numbers (or none), so it is derived from Qt's key
    // and keypad flag, with the keys of a US layout; keys without a code give VK_NONE.
    static KEY_VIRTUAL_CODE GetVirtualCode(const QKeyEvent* event);

private:
    // Ordered by key code, then by the modifiers' value.
    using Key = QPair<int, int>;

    static Key MakeKey(KEY_VIRTUAL_CODE virtualKey, Qt::KeyboardModifiers modifiers);

    QMap<Key, QString> handlers_;
};

}
